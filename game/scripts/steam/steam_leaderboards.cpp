// The leaderboard page (page 14): its state object, which lives while the page shows and asks
// for the chosen board, filter and page of ten entries; up and down change the focused choice or
// page through the list, left and right move the focus, the back verbs leave. Drawn: the title,
// the loading or failure text or the rows, the navigation bar and the back prompt.
#include "game/data/InputVerbs.h"
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/steam/steam.h"

using ksl::Value;

KSL_VAR(create_steam_leaderboard_menu)
KSL_VAR(steam_leaderboards_layout)
KSL_VAR(check_leaderboard_pagination)
KSL_VAR(refresh_leaderboard)
KSL_VAR(draw_leaderboard_nav)
KSL_VAR(steam_get_scores)
KSL_VAR(status)
KSL_VAR(board_names)
KSL_VAR(board_display_names)
KSL_VAR(board_names_len)
KSL_VAR(selected_board)
KSL_VAR(filter_names)
KSL_VAR(filter_names_len)
KSL_VAR(selected_filter)
KSL_VAR(scroll)
KSL_VAR(menu_len)
KSL_VAR(leaderboard_list)
KSL_VAR(mode_marathon)
KSL_VAR(mode_endless)
KSL_VAR(mode_intense)
KSL_VAR(mode_rush)
KSL_VAR(mode_impossible)
KSL_VAR(leaderboard_name_marathon_speedrun)
KSL_VAR(leaderboard_name_impossible_speedrun)
KSL_VAR(leaderboard_filter_top_scores)
KSL_VAR(leaderboard_filter_my_score)
KSL_VAR(leaderboard_filter_friends)
KSL_VAR(steam_loading)
KSL_VAR(steam_connection_failed)
KSL_VAR(pressed)
KSL_VAR(width)
KSL_VAR(color)
KSL_VAR(font)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(align)
KSL_VAR(draw)
KSL_VAR(play_menu_sfx)
KSL_VAR(escape_markup)
KSL_VAR(draw_menu_btn_prompt)

namespace {

// Request states.
constexpr int kPending = 0, kArrived = 1, kUnavailable = 2, kWanted = 3;
// Navigation items.
constexpr int kFilterItem = 0, kBoardItem = 1;
constexpr int kPageSize = 10;
constexpr int kBackPrompt = 0;
constexpr int kWhite = 16777215;
// The navigation icons: the arrow, the list, then the filters and the boards in order.
constexpr int kArrowFrame = 0, kListFrame = 1, kFirstFilterFrame = 2, kFirstBoardFrame = 5;

const Value kState = obj::steam_leaderboards_obj;
ksl::MemberRef State(const ksl::Var& name) { return ksl::at(kState, name); }
int StateInt(const ksl::Var& name) { return Value(State(name)).i32(); }

Value Texts() { return game::Controller(v::localized); }
Value Palette(int k) { return menu::Whole(Value(game::Controller(v::color))[k]); }

bool Pressed(const Value& verbs, int verb) { return bool(Value(verbs[verb])); }
void Sound(ksl::Frame& c, const char* name) { steamgame::CallGlobal(c, v::play_menu_sfx, name); }

// The state object, made on the "Instances" layer when none exists; false when there is none.
bool StateExists(ksl::Frame& c)
{
    if (!bool(ksl::instance_exists(c, obj::steam_leaderboards_obj)))
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_leaderboards_obj);
    return bool(ksl::instance_exists(c, obj::steam_leaderboards_obj));
}

// A choice stepped by one, wrapping at both ends; a changed choice starts on its first page and
// asks again.
void Step(ksl::Frame& c, const ksl::Var& choice, const ksl::Var& count, int by)
{
    const int n = StateInt(count);
    int value = StateInt(choice) + by;
    if (value < 0) value = n - 1;
    else if (value >= n) value = 0;
    State(choice) = value;
    State(v::scroll) = 0;
    Sound(c, "move");
    State(v::status) = Value::Int64(kWanted);
}

// The list's page moved by one when the pagination allows it; nothing otherwise.
void Scroll(ksl::Frame& c, bool allowed, int by)
{
    if (!allowed) return;
    State(v::scroll) = StateInt(v::scroll) + by;
    Sound(c, "move");
    State(v::status) = Value::Int64(kWanted);
}

void Input(ksl::Frame& c)
{
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    const Value more = steamgame::CallGlobal(c, v::check_leaderboard_pagination);
    const Value verbs = ksl::at(Value(obj::input_obj), v::pressed);
    const int focus = StateInt(v::selected);
    if (Pressed(verbs, verb::up) || Pressed(verbs, verb::down)) {
        const int by = Pressed(verbs, verb::up) ? -1 : 1;
        if (focus == kFilterItem) Step(c, v::selected_filter, v::filter_names_len, by);
        else if (focus == kBoardItem) Step(c, v::selected_board, v::board_names_len, by);
        else Scroll(c, bool(Value(more[by < 0 ? 0 : 1])), by);
    } else if (Pressed(verbs, verb::left) || Pressed(verbs, verb::right)) {
        Sound(c, "move");
        const int n = StateInt(v::menu_len);
        const int item = focus + (Pressed(verbs, verb::left) ? -1 : 1);
        State(v::selected) = item < 0 ? n - 1 : item >= n ? 0 : item;
    }

    if (Value(State(v::status)) == Value(kWanted)) {
        if (bool(ksl::steam_initialised(c))) {
            State(v::status) = Value::Int64(kPending);
            steamgame::CallGlobal(c, v::steam_get_scores);
        } else {
            State(v::status) = Value::Int64(kUnavailable);
        }
    }

    if (Pressed(verbs, verb::cancel) || Pressed(verbs, verb::esc)) {
        ksl::instance_destroy(c, obj::steam_leaderboards_obj);
        const Value back = record[menu::kParentPage];
        if (back == Value(menu::kNoParent)) return;
        Sound(c, "back");
        c.self()[v::page] = back;
        c.self()[v::selected][1] = 0;
        c.self()[v::selected][0] = 0;
    }
}

Value Element(ksl::Frame& c, const Value& text) { return steamgame::CallGlobal(c, v::lettering, text, Value()); }

// Names and scores come from other players: shown as written, never read as markup.
Value Plain(ksl::Frame& c, const Value& text) { return steamgame::CallGlobal(c, v::escape_markup, text); }

void Rows(ksl::Frame& c, const Value& width)
{
    const Value list = State(v::leaderboard_list);
    const int n = ksl::ds_list_size(c, list).i32();
    const Value left = 16, right = width - 16;
    Value y = 56;
    bool shade = false;
    for (int i = 0; i < kPageSize; ++i, y += 10, shade = !shade) {
        if (i >= n) continue;
        const Value entry = ksl::ds_list_find_value(c, list, i);
        if (shade)
            ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, left - 2, y + 3, right - left + 4, 10, 0, Palette(1), 0.5);
        const Value name = Element(
            c, Value("[superfont_small]") + ksl::string(c, Value(entry[0])) + ". " + Plain(c, Value(entry[1])));
        ksl::callMember(c, name, v::blend, Palette(2), 1);
        ksl::callMember(c, name, v::draw, left, y);
        const Value score = Element(c, Value("[superfont_small]") + Plain(c, Value(entry[2])));
        ksl::callMember(c, score, v::align, 2);
        ksl::callMember(c, score, v::blend, Palette(2), 1);
        ksl::callMember(c, score, v::draw, right, y);
    }
}

// A centred line of the page's own texts at (x, y).
void Line(ksl::Frame& c, const Value& text, const Value& x, int y, const Value& colour, bool alpha)
{
    const Value element = Element(c, text);
    if (alpha) ksl::callMember(c, element, v::blend, colour, 1);
    else ksl::callMember(c, element, v::blend, colour);
    ksl::callMember(c, element, v::align, 1);
    ksl::callMember(c, element, v::draw, x, y);
}

void Draw(ksl::Frame& c)
{
    const Value width = game::Controller(v::width);
    const Value cx = menu::Half(width);
    ksl::draw_set_halign(c, 1);
    const Value filters = State(v::filter_names), boards = State(v::board_display_names);
    const Value title = Value(filters[StateInt(v::selected_filter)]) + " - " + Value(boards[StateInt(v::selected_board)]);
    Line(c, title, cx, 43, Palette(3), true);
    const Value status = State(v::status);
    if (status == Value(kPending)) {
        Line(c, Value("[superfont_small]") + Value(ksl::at(Texts(), v::steam_loading)), cx, 96, Palette(2), true);
    } else if (status == Value(kArrived)) {
        Rows(c, width);
    } else if (status == Value(kUnavailable)) {
        Line(c, Value("[superfont_small]") + Value(ksl::at(Texts(), v::steam_connection_failed)), cx, 96, Palette(2),
             false);
    }
    steamgame::CallGlobal(c, v::draw_leaderboard_nav);
    steamgame::CallGlobal(c, v::draw_menu_btn_prompt, kBackPrompt, 1);
    ksl::draw_set_colour(c, kWhite);
}

}  // namespace

// Not asked yet (unavailable without Steam); the lasting boards, and the impossible ones while
// the mode is unlocked; the board focused on its first page of top scores.
KSL_OBJECT_EVENT(steam_leaderboards_obj, Create, 0)
{
    c.self()[v::status] = Value::Int64(bool(ksl::steam_initialised(c)) ? kWanted : kUnavailable);
    const Value texts = Texts();
    Value names = ksl::array_create(c, 0), shown = ksl::array_create(c, 0);
    const struct {
        const char* name;
        const ksl::Var* shown;
    } kBoards[] = {{"Marathon", &v::mode_marathon},
                   {"Endless", &v::mode_endless},
                   {"Intense", &v::mode_intense},
                   {"Rush", &v::mode_rush},
                   {"Marathon Speedrun", &v::leaderboard_name_marathon_speedrun},
                   {"Impossible", &v::mode_impossible},
                   {"Impossible Speedrun", &v::leaderboard_name_impossible_speedrun}};
    constexpr int kLasting = 5;
    const int boards = bool(Value(game::Controller(v::impossible))) ? int(std::size(kBoards)) : kLasting;
    for (int k = 0; k < boards; ++k) {
        ksl::array_push(c, names, kBoards[k].name);
        ksl::array_push(c, shown, Value(ksl::at(texts, *kBoards[k].shown)));
    }
    c.self()[v::board_names] = names;
    c.self()[v::board_display_names] = shown;
    c.self()[v::selected_board] = 0;
    c.self()[v::board_names_len] = boards;
    Value filters = ksl::array_create(c, 0);
    for (const ksl::Var* key :
         {&v::leaderboard_filter_top_scores, &v::leaderboard_filter_my_score, &v::leaderboard_filter_friends})
        ksl::array_push(c, filters, Value(ksl::at(texts, *key)));
    c.self()[v::filter_names] = filters;
    c.self()[v::selected_filter] = 0;
    c.self()[v::filter_names_len] = ksl::array_length(c, filters);
    c.self()[v::scroll] = 0;
    c.self()[v::selected] = kBoardItem;
    c.self()[v::menu_len] = 3;
    c.self()[v::leaderboard_list] = ksl::ds_list_create(c);
}

KSL_OBJECT_EVENT(steam_leaderboards_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(steam_leaderboards_obj, CleanUp, 0)
{
    const Value list = c.self()[v::leaderboard_list];
    if (bool(ksl::ds_exists(c, list, 2))) ksl::ds_list_destroy(c, list);
}

KSL_SCRIPT(create_steam_leaderboard_menu)
{
    create_menu_page(c, page::leaderboard, Value(c.global()[v::steam_leaderboards_layout]), page::main_menu);
    return {};
}

// [more above, more below]: whether the list can page up or down from what arrived.
KSL_SCRIPT(check_leaderboard_pagination)
{
    bool above = false, below = false;
    if (Value(State(v::status)) == Value(kArrived)) {
        above = below = true;
        const Value list = State(v::leaderboard_list);
        const int n = ksl::ds_list_size(c, list).i32();
        const bool firstPage = !(Value(State(v::scroll)) > Value(0));
        if (n <= 0 && firstPage) {
            above = below = false;
        } else if (n <= 0) {
            below = false;
        } else {
            if (Value(Value(ksl::ds_list_find_value(c, list, 0))[0]) == Value(1)) above = false;
            if (n < kPageSize) below = false;
        }
    }
    Value out = ksl::array_create(c, 0);
    out[0] = above;
    out[1] = below;
    return out;
}

KSL_SCRIPT(refresh_leaderboard)
{
    State(v::status) = Value::Int64(kWanted);
    return {};
}

// The bar across the top of view 0 with the filter, the board and the list; the focused one in
// the highlight colour between its arrows.
KSL_SCRIPT(draw_leaderboard_nav)
{
    const Value cx = menu::Half(game::Controller(v::width));
    constexpr int kIconY = 20, kItemGap = 48;
    const Value more = steamgame::CallGlobal(c, v::check_leaderboard_pagination);
    const Value camera = game::BuiltinVariable(c, "view_camera", 0);
    const Value vx = ksl::camera_get_view_x(c, camera), vw = ksl::camera_get_view_width(c, camera);
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, vx, 0, vw, 42, 0, Palette(0), 0.5);
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, vx, 0, vw, 40, 0, Palette(1), 1);
    ksl::draw_set_colour(c, Palette(2));
    ksl::draw_set_font(c, Value(Value(game::Controller(v::font))[2]));
    ksl::draw_set_halign(c, 1);
    const int focus = StateInt(v::selected);
    const struct {
        Value x;
        int frame;
        bool list;
    } items[] = {
        {cx - kItemGap, StateInt(v::selected_filter) + kFirstFilterFrame, false},
        {cx, StateInt(v::selected_board) + kFirstBoardFrame, false},
        {cx + kItemGap, kListFrame, true},
    };
    for (int i = 0; i < int(std::size(items)); ++i) {
        const auto& item = items[i];
        const bool focused = focus == i;
        const Value colour = Palette(focused ? 3 : 2);
        if (focused) {
            const Value up = item.list && !bool(Value(more[0])) ? Palette(0) : Palette(2);
            const Value down = item.list && !bool(Value(more[1])) ? Palette(0) : Palette(2);
            ksl::draw_sprite_ext(c, spr::leaderboard_icons_spr, kArrowFrame, item.x, kIconY, 1, 1, 0, up, 1);
            ksl::draw_sprite_ext(c, spr::leaderboard_icons_spr, kArrowFrame, item.x, kIconY, 1, -1, 0, down, 1);
        }
        ksl::draw_set_colour(c, colour);
        ksl::draw_sprite_ext(c, spr::leaderboard_icons_spr, item.frame, item.x, kIconY, 1, 1, 0, colour, 1);
    }
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing otherwise; nothing while no
// state object can be made.
KSL_SCRIPT(steam_leaderboards_layout)
{
    if (!StateExists(c)) return {};
    if (bool(Value(c.self()[v::input_step]))) Input(c);
    else Draw(c);
    return {};
}

KSL_GLOBAL_SCRIPT(steam_leaderboards)
{
    // Unbound: the builder addresses the menu object; the layout and the bar run on it.
    c.global()[v::create_steam_leaderboard_menu] = c.method(ksl_Script_create_steam_leaderboard_menu);
    c.global()[v::steam_leaderboards_layout] = c.method(ksl_Script_steam_leaderboards_layout);
    c.global()[v::draw_leaderboard_nav] = c.method(ksl_Script_draw_leaderboard_nav);
    c.global()[v::check_leaderboard_pagination] = c.method(ksl_Script_check_leaderboard_pagination);
    c.global()[v::refresh_leaderboard] = c.method(ksl_Script_refresh_leaderboard);
    return {};
}
