// The plain menu list: up and down move the highlight round the list, confirm runs a script
// button or turns to a page-turn button's page, the back verbs go to the parent page. Drawn in
// the middle of the screen with the confirm and back prompts.
#include "game/data/InputVerbs.h"
#include "game/scripts/menu/menu.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(standard_list_page_layout)
KSL_VAR(pressed)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(play_menu_sfx)
KSL_VAR(draw_menu_diamond)
KSL_VAR(draw_menu_list)
KSL_VAR(draw_menu_btn_prompt)

namespace {

constexpr int kBackPrompt = 0, kConfirmPrompt = 1;

bool Pressed(const Value& verbs, int verb) { return bool(Value(verbs[verb])); }

void Sound(ksl::Frame& c, const char* name) { ksl::call(c, c.global()[v::play_menu_sfx], name); }

void Show(ksl::Frame& c, const Value& page)
{
    c.self()[v::page] = page;
    menu::ResetSelected(c);
}

void Input(ksl::Frame& c, const Value& record)
{
    const Value buttons = record[menu::kButtons];
    const int n = ksl::array_length(c, buttons).i32();
    const Value verbs = ksl::at(Value(obj::input_obj), v::pressed);
    // An empty list keeps the row at 0 rather than −1.
    const int last = n > 0 ? n - 1 : 0;
    if (Pressed(verbs, verb::up)) {
        Sound(c, "move");
        const int row = Value(c.self()[v::selected][1]).i32() - 1;
        c.self()[v::selected][1] = row < 0 ? last : row;
    } else if (Pressed(verbs, verb::down)) {
        Sound(c, "move");
        const int row = Value(c.self()[v::selected][1]).i32() + 1;
        c.self()[v::selected][1] = row > last ? 0 : row;
    }

    if (Pressed(verbs, verb::confirm)) {
        Sound(c, "select");
        if (n == 0) return;
        const Value button = buttons[Value(c.self()[v::selected][1]).i32()];
        const Value kind = button[menu::kKind];
        if (kind == Value(int(menu::ButtonKind::script))) execute_button_script(c, button);
        else if (kind == Value(int(menu::ButtonKind::page_turn))) Show(c, button[menu::kTargetPage]);
    } else if (Pressed(verbs, verb::cancel) || Pressed(verbs, verb::esc)) {
        Sound(c, "back");
        const Value parent = record[menu::kParentPage];
        if (!(parent == Value(menu::kNoParent))) Show(c, parent);
    }
}

void Draw(ksl::Frame& c, const Value& record)
{
    const int width = Value(game::Controller(v::width)).i32(), height = Value(game::Controller(v::height)).i32();
    ksl::call(c, c.global()[v::draw_menu_diamond], 1);
    ksl::call(c, c.global()[v::draw_menu_list], record[menu::kButtons], width / 2, height / 2);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kBackPrompt, 1);
}

}  // namespace

// Run by the menu object: input while `input_step` is true, drawing otherwise.
KSL_SCRIPT(standard_list_page_layout)
{
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    if (bool(Value(c.self()[v::input_step]))) Input(c, record);
    else Draw(c, record);
    return {};
}

KSL_GLOBAL_SCRIPT(standard_list_page_layout)
{
    // Unbound: it runs on the menu object, whose page and row it writes.
    c.global()[v::standard_list_page_layout] = c.method(ksl_Script_standard_list_page_layout);
    return {};
}
