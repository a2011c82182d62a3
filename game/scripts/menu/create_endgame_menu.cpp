// The end-of-game page: restart, settings, change of track and back to the menus, under the
// game's score, the mode's best and the player's own leaderboard entry. The page owns the
// leaderboard state object while it shows: it makes one, asks it once for the player's entry,
// and destroys it before any entry runs, so each showing asks afresh.
#include <algorithm>

#include "game/data/GameStats.h"
#include "game/data/InputVerbs.h"
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

// Builds the end-of-game page and runs it. The builder makes the page with endgame_page_layout as
// its layout and adds four script buttons; the layout then runs on the menu object, fetches the
// current page's buttons, makes sure a leaderboard object exists, and hands over to Input or Draw.
// The two halves meet in shared state: Input moves the second element of the menu object's
// selected array and advances the leaderboard object's status, which Draw turns into a line of
// text through EntryLine.
KSL_VAR(create_endgame_menu)
KSL_VAR(endgame_page_layout)
KSL_VAR(add_button_script)
KSL_VAR(restart_gameplay)
KSL_VAR(go_to_settings)
KSL_VAR(quit_to_menu)
KSL_VAR(localized)
KSL_VAR(pausemenu_restart)
KSL_VAR(menu_settings)
KSL_VAR(endmenu_change_track)
KSL_VAR(endmenu_back_to_menu)
KSL_VAR(endgame_score)
KSL_VAR(endgame_high_score)
KSL_VAR(steam_loading)
KSL_VAR(steam_connection_failed)
KSL_VAR(pressed)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(color)
KSL_VAR(font)
KSL_VAR(game_stats)
KSL_VAR(game_mode)
KSL_VAR(game_mode_save_names)
KSL_VAR(player_data)
KSL_VAR(status)
KSL_VAR(selected_board)
KSL_VAR(board_display_names)
KSL_VAR(leaderboard_list)
KSL_VAR(steam_get_my_score)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(play_menu_sfx)
KSL_VAR(format_number_string)
KSL_VAR(escape_markup)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_list)
KSL_VAR(draw_menu_btn_prompt)

namespace {

constexpr int kConfirmPrompt = 1;
// Leaderboard request states.
constexpr int kPending = 0, kArrived = 1, kUnavailable = 2, kNotAsked = 3;

bool Pressed(const Value& verbs, int verb) { return bool(Value(verbs[verb])); }

void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

Value Palette(int k) { return Value(game::Controller(v::color))[k]; }

Value Text(const ksl::Var& key) { return ksl::at(game::Controller(v::localized), key); }

Value Global(ksl::Frame& c, const ksl::Var& name, const Value& argument)
{
    return ksl::call(c, c.global()[name], argument);
}

// The result is an element that takes blend, align and draw as member calls; bracketed tags at the
// front of the text choose its font.
Value Element(ksl::Frame& c, const Value& text) { return ksl::call(c, c.global()[v::lettering], text, Value()); }

// Starts the leaderboard request if none was made, then moves the selection, then acts on confirm.
// The selection moves first, so a step with both down and confirm runs the entry moved to.
void Input(ksl::Frame& c, const Value& buttons, int n, const Value& board)
{
    if (Value(ksl::at(board, v::status)) == Value(kNotAsked)) {
        if (bool(ksl::steam_initialised(c))) {
            // Pending is stored before the request script runs: the next input step then does not
            // ask again, and a status the script itself sets is not overwritten.
            ksl::at(board, v::status) = Value::Int64(kPending);
            ksl::call(c, c.global()[v::steam_get_my_score]);
        } else {
            // This state lasts as long as this leaderboard object does, since the branch above
            // needs kNotAsked; EntryLine shows the connection text meanwhile.
            ksl::at(board, v::status) = Value::Int64(kUnavailable);
        }
    }

    const Value verbs = ksl::at(Value(obj::input_obj), v::pressed);
    const int row = Value(c.self()[v::selected][1]).i32();
    if (Pressed(verbs, verb::up)) {
        Sound(c, "move");
        // The selection stops at both ends instead of wrapping: with four entries, down on row 3
        // gives min(3, 4) = 3. The sound plays even then, and up wins when both are pressed.
        c.self()[v::selected][1] = std::max(0, row - 1);
    } else if (Pressed(verbs, verb::down)) {
        Sound(c, "move");
        c.self()[v::selected][1] = std::min(n - 1, row + 1);
    }

    if (Pressed(verbs, verb::confirm)) {
        Sound(c, "select");
        // Read again from selected, because row still holds the value from before the move.
        const Value button = buttons[Value(c.self()[v::selected][1]).i32()];
        if (Value(button[menu::kKind]) == Value(int(menu::ButtonKind::script))) {
            if (bool(ksl::instance_exists(c, obj::steam_leaderboards_obj)))
                ksl::instance_destroy(c, obj::steam_leaderboards_obj);
            execute_button_script(c, button);
        }
    }
}

// The player's own entry as the request stands; a name and score from the service are shown as
// plain text, never as markup.
Value EntryLine(ksl::Frame& c, const Value& board)
{
    const Value status = ksl::at(board, v::status);
    if (status == Value(kPending)) return Text(v::steam_loading);
    if (status == Value(kUnavailable)) return Text(v::steam_connection_failed);
    if (!(status == Value(kArrived))) return "";
    const Value list = ksl::at(board, v::leaderboard_list);
    // A request can arrive with an empty list, which reads as a blank line rather than an error
    // text.
    if (ksl::ds_list_size(c, list) < Value(1)) return "";
    const Value entry = ksl::ds_list_find_value(c, list, 0);
    // An entry of 12, abc and 3400 reads "12. abc", four spaces, then "3400".
    return ksl::string(c, Value(entry[0])) + ". " + Global(c, v::escape_markup, Value(entry[1])) + "    " +
           Global(c, v::escape_markup, Value(entry[2]));
}

void Draw(ksl::Frame& c, const Value& buttons, const Value& board)
{
    const Value width = game::Controller(v::width), height = game::Controller(v::height);
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::call(c, c.global()[v::draw_menu_list], buttons, menu::Half(width) - 32, menu::Half(height) - 14, Value());

    // The game's score, already entered in the mode's list of bests.
    const Value score = Value(game::Controller(v::game_stats))[stats::score];
    const Value mode = game::Controller(v::game_mode);
    const Value saveName = Value(game::Controller(v::game_mode_save_names))[mode.i32()];
    const Value lists = ksl::ds_map_find_value(c, game::Controller(v::player_data), "high_scores");
    // The mode number gives a save name, which picks the mode's list; its first element is taken
    // as the best.
    const Value best = ksl::ds_list_find_value(c, ksl::ds_map_find_value(c, lists, saveName), 0);
    const Value fonts = game::Controller(v::font);
    const Value block =
        ksl::font_get_size(c, Value(fonts[2])) * 2 + ksl::font_get_size(c, Value(fonts[0])) * 2 + 28 + 16;
    // Centres the score block vertically, 2 lower. With font sizes 8 and 10 the block is 16 + 20 +
    // 44 = 80, so the first row starts 38 above the middle.
    Value y = menu::Half(height) - menu::Half(block) + 2;
    const Value x = menu::Half(width) + 32;
    // The score is already in the list, so a new best equals the first element and gets colour 3;
    // so does a score that ties it.
    const Value colour = score == best ? Palette(3) : Palette(2);
    const struct {
        Value text;
        // Distance down to the next row. The last is 0 because the leaderboard part adds its own
        // gap of 26.
        int advance;
    } rows[] = {
        {Value("[superfont_small]") + Text(v::endgame_score), 14},
        {Value("[thin_numbers_spr]") + Global(c, v::format_number_string, score), 15},
        {Value("[superfont_small]") + Text(v::endgame_high_score), 14},
        {Value("[thin_numbers_spr]") + Global(c, v::format_number_string, best), 0},
    };
    for (const auto& row : rows) {
        const Value element = Element(c, row.text);
        ksl::callMember(c, element, v::blend, colour, 1);
        ksl::callMember(c, element, v::draw, x, y);
        y += row.advance;
    }

    if (bool(ksl::instance_exists(c, obj::steam_leaderboards_obj))) {
        const Value line = EntryLine(c, board);
        const Value names = ksl::at(board, v::board_display_names);
        const Value name = ksl::string_lower(c, Value(names[Value(ksl::at(board, v::selected_board)).i32()]));
        // These lines centre on the page, unlike the score rows, which start 32 right of the
        // middle.
        const Value centre = menu::Half(width);
        y += 26;
        for (const Value& text : {name, line}) {
            const Value element = Element(c, Value("[superfont_small]") + text);
            ksl::callMember(c, element, v::align, 1);
            ksl::callMember(c, element, v::blend, Palette(2));
            ksl::callMember(c, element, v::draw, centre, y);
            y += 10;
        }
        // The divider's height is fixed, while the texts follow the page height and font sizes;
        // changing those calls for checking this number too.
        constexpr int kDividerWidth = 160, kDividerY = 113;
        ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, centre - kDividerWidth / 2, kDividerY, kDividerWidth, 1, 0,
                             menu::Whole(Palette(1)), 1);
    }
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1);
}

}  // namespace

// Page 22 with its four entries; the labels are those of the language at building time.
KSL_SCRIPT(create_endgame_menu)
{
    // The page has to exist before the buttons are added to it.
    create_menu_page(c, page::endgame, Value(c.global()[v::endgame_page_layout]));
    const auto add = [&](const ksl::Var& label, const ksl::Var& script) {
        return ksl::call(c, c.global()[v::add_button_script], page::endgame, Text(label), Value(c.global()[script]));
    };
    add(v::pausemenu_restart, v::restart_gameplay);
    add(v::menu_settings, v::go_to_settings);
    // Shares quit_to_menu with the entry below; besides the label, the extra true is what tells
    // the two apart.
    ksl::call(c, c.global()[v::add_button_script], page::endgame, Text(v::endmenu_change_track),
              Value(c.global()[v::quit_to_menu]), true);
    add(v::endmenu_back_to_menu, v::quit_to_menu);
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(endgame_page_layout)
{
    const Value buttons = Value(Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()])[menu::kButtons];
    const int n = ksl::array_length(c, buttons).i32();
    if (!bool(ksl::instance_exists(c, obj::steam_leaderboards_obj)))
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_leaderboards_obj);
    // If creation left no instance, this step neither handles input nor draws, and the next run
    // tries again.
    if (!bool(ksl::instance_exists(c, obj::steam_leaderboards_obj))) return {};
    const Value board = obj::steam_leaderboards_obj;
    // Input may destroy the leaderboard object and run a button's script, so nothing after it here
    // may rely on board.
    if (bool(Value(c.self()[v::input_step]))) Input(c, buttons, n, board);
    else Draw(c, buttons, board);
    return {};
}

// Has to run before the page is built, since the builder reads endgame_page_layout from its global
// slot.
KSL_GLOBAL_SCRIPT(create_endgame_menu)
{
    // Unbound: the builder addresses the menu object, the layout runs on it.
    c.global()[v::create_endgame_menu] = c.method(ksl_Script_create_endgame_menu);
    c.global()[v::endgame_page_layout] = c.method(ksl_Script_endgame_page_layout);
    return {};
}
