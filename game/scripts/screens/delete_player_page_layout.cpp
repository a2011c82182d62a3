// The page script of the two profile pick pages: a centred list whose highlight stops at its
// ends, confirm running the highlighted button, the back verbs going to the parent page.
#include <algorithm>

#include "game/scripts/screens/screens.h"

using ksl::Value;

KSL_VAR(delete_player_page_layout)

namespace {

void Input(ksl::Frame& c, const Value& record)
{
    const Value buttons = record[menu::kButtons];
    const int n = ksl::array_length(c, buttons).i32();
    const int row = Value(c.self()[v::selected][1]).i32();
    if (screens::Pressed(verb::up)) {
        screens::Sound(c, "move");
        c.self()[v::selected][1] = std::max(0, row - 1);
    } else if (screens::Pressed(verb::down)) {
        screens::Sound(c, "move");
        c.self()[v::selected][1] = std::min(n - 1, row + 1);
    }

    if (screens::Pressed(verb::confirm)) {
        screens::Sound(c, "select");
        const Value button = buttons[Value(c.self()[v::selected][1]).i32()];
        const Value kind = button[menu::kKind];
        if (kind == Value(int(menu::ButtonKind::script))) execute_button_script(c, button);
        else if (kind == Value(int(menu::ButtonKind::page_turn))) screens::Show(c, button[menu::kTargetPage]);
    } else if (screens::Pressed(verb::cancel) || screens::Pressed(verb::esc)) {
        const Value parent = record[menu::kParentPage];
        if (parent == Value(menu::kNoParent)) return;
        screens::Sound(c, "back");
        screens::Show(c, parent);
    }
}

void Draw(ksl::Frame& c, const Value& record)
{
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::call(c, c.global()[v::draw_menu_list], record[menu::kButtons], screens::HalfWidth(), screens::HalfHeight());
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], screens::kConfirmPrompt, 1);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], screens::kBackPrompt, 1);
}

}  // namespace

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(delete_player_page_layout)
{
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    if (bool(Value(c.self()[v::input_step]))) Input(c, record);
    else Draw(c, record);
    return {};
}

KSL_GLOBAL_SCRIPT(delete_player_page_layout)
{
    // Unbound: it runs on the menu object, whose page and row it writes.
    c.global()[v::delete_player_page_layout] = c.method(ksl_Script_delete_player_page_layout);
    return {};
}
