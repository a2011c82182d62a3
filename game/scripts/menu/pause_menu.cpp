// The pause page (2): resume, settings, restart and end, over the diamond; the pause verb resumes
// as well. The start-menu builder of the same family builds nothing.
#include <algorithm>
#include <utility>

#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu_screens.h"

using ksl::Value;

KSL_VAR(create_pause_menu)
KSL_VAR(pause_page_layout)
KSL_VAR(create_start_menu)
KSL_VAR(add_button_script)
KSL_VAR(draw_menu_list)
KSL_VAR(unpause_gameplay)
KSL_VAR(go_to_settings)
KSL_VAR(restart_gameplay)
KSL_VAR(quit_to_menu)

namespace {

void Input(ksl::Frame& c, const Value& record)
{
    const Value buttons = record[menu::kButtons];
    const int last = std::max(ksl::array_length(c, buttons).i32() - 1, 0);
    // The list stops at both ends.
    const int row = Value(c.self()[v::selected][1]).i32();
    if (menu::Pressed(verb::up)) {
        menu::Sound(c, "move");
        c.self()[v::selected][1] = std::max(0, row - 1);
    } else if (menu::Pressed(verb::down)) {
        menu::Sound(c, "move");
        c.self()[v::selected][1] = std::min(last, row + 1);
    }
    if (menu::Pressed(verb::confirm)) {
        menu::Sound(c, "select");
        const Value button = buttons[Value(c.self()[v::selected][1]).i32()];
        const Value kind = button[menu::kKind];
        if (kind == Value(int(menu::ButtonKind::script))) {
            execute_button_script(c, button);
        } else if (kind == Value(int(menu::ButtonKind::page_turn))) {
            c.self()[v::page] = button[menu::kTargetPage];
            menu::ResetSelected(c);
        }
    }
    // Only while the page is still shown: an entry confirmed in this step may have left it (the
    // end entry ends the game, and a resume then would restart play on a board that is gone).
    if (menu::Pressed(verb::pause) && !bool(Value(c.self()[v::remapping])) && Value(c.self()[v::page]) == page::pause)
        ksl::call(c, c.global()[v::unpause_gameplay]);
}

void Draw(ksl::Frame& c, const Value& record)
{
    const int w = Value(game::Controller(v::width)).i32(), h = Value(game::Controller(v::height)).i32();
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::call(c, c.global()[v::draw_menu_list], record[menu::kButtons], w / 2, h / 2, Value());
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], menu::kConfirmPrompt, 1);
}

}  // namespace

KSL_SCRIPT(create_pause_menu)
{
    create_menu_page(c, page::pause, Value(c.global()[v::pause_page_layout]), Value());
    const std::pair<const char*, const ksl::Var*> entries[] = {
        {"pausemenu_resume", &v::unpause_gameplay},
        {"menu_settings", &v::go_to_settings},
        {"pausemenu_restart", &v::restart_gameplay},
        {"pausemenu_end", &v::quit_to_menu},
    };
    for (const auto& [label, script] : entries)
        ksl::call(c, c.global()[v::add_button_script], page::pause, menu::Text(c, label), Value(c.global()[*script]));
    return {};
}

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(pause_page_layout)
{
    const Value record = menu::CurrentPage(c);
    if (bool(Value(c.self()[v::input_step]))) Input(c, record);
    else Draw(c, record);
    return {};
}

KSL_SCRIPT(create_start_menu) { return {}; }

KSL_GLOBAL_SCRIPT(pause_menu)
{
    // Unbound: the builders address the menu object themselves; the page script runs on it.
    c.global()[v::create_pause_menu] = c.method(ksl_Script_create_pause_menu);
    c.global()[v::pause_page_layout] = c.method(ksl_Script_pause_page_layout);
    c.global()[v::create_start_menu] = c.method(ksl_Script_create_start_menu);
    return {};
}
