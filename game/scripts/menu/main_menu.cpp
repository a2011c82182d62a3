// The main menu (page 9): the way into the game modes, settings, palette editor, statistics,
// leaderboards, credits, the community page, quitting and the profile selection, whose entry
// names the current profile. Its input is the plain list's; it draws the main menu's list.
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu_screens.h"
#include "game/scripts/util/web_address.h"

using ksl::Value;

KSL_VAR(create_main_menu)
KSL_VAR(mainmenu_page_layout)
KSL_VAR(add_button_page_turn)
KSL_VAR(add_button_script)
KSL_VAR(draw_main_menu_list)
KSL_VAR(go_to_settings)
KSL_VAR(start_color_editor)
KSL_VAR(quit_game)
KSL_VAR(current_player)

KSL_DECLARE_SCRIPT(escape_markup)
KSL_DECLARE_SCRIPT(standard_list_page_layout)

namespace {

void PageTurn(ksl::Frame& c, const Value& label, int target)
{
    ksl::call(c, c.global()[v::add_button_page_turn], page::main_menu, label, target);
}

template <class... A>
void Script(ksl::Frame& c, const Value& label, const Value& script, const A&... arguments)
{
    ksl::call(c, c.global()[v::add_button_script], page::main_menu, label, script, arguments...);
}

}  // namespace

// Built with the menu object and again whenever the current profile changes.
KSL_SCRIPT(create_main_menu)
{
    create_menu_page(c, page::main_menu, Value(c.global()[v::mainmenu_page_layout]), page::title);
    auto text = [&](const char* key) { return menu::Text(c, key); };
    auto global = [&](const ksl::Var& name) { return Value(c.global()[name]); };
    PageTurn(c, text("mainmenu_start"), page::game_mode);
    Script(c, text("menu_settings"), global(v::go_to_settings));
    Script(c, text("menu_color_editor"), global(v::start_color_editor));
    PageTurn(c, text("mainmenu_scores_stats"), page::stats);
    PageTurn(c, text("mainmenu_leaderboards"), page::leaderboard);
    PageTurn(c, text("menu_credits"), page::credits);
    // The built-in by its function index, which a button's script may be.
    Script(c, text("menu_discord"), Value(ksl::BuiltinSlotFor<"url_open_ext">::slot.entry.id), game::kWebAddress, "_blank");
    Script(c, text("menu_quit_game"), global(v::quit_game));
    // A profile's name is the player's own text: escaped, so that it shows as typed.
    const Value player = game::Controller(v::current_player);
    PageTurn(c, bool(ksl::is_string(c, player)) ? escape_markup(c, player) : player, page::player_select);
    return {};
}

// Run by the menu object: the plain list's input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(mainmenu_page_layout)
{
    if (bool(Value(c.self()[v::input_step]))) {
        standard_list_page_layout(c);
        return {};
    }
    const int w = Value(game::Controller(v::width)).i32(), h = Value(game::Controller(v::height)).i32();
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::call(c, c.global()[v::draw_main_menu_list], menu::CurrentPage(c)[menu::kButtons], w / 2, h / 2, Value());
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], menu::kConfirmPrompt, 1);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], menu::kBackPrompt, 1);
    return {};
}

KSL_GLOBAL_SCRIPT(main_menu)
{
    // Unbound: the builder addresses the menu object itself; the page script runs on it.
    c.global()[v::create_main_menu] = c.method(ksl_Script_create_main_menu);
    c.global()[v::mainmenu_page_layout] = c.method(ksl_Script_mainmenu_page_layout);
    return {};
}
