// The page builders every menu screen builds its page with: a page record stored in the menu
// object's `pages`, then its buttons appended top to bottom. They only store data; whichever
// instance calls them, they address the menu object.
#include <utility>

#include "game/scripts/menu/menu.h"
#include "game/scripts/save/save.h"
#include "game/scripts/util/controller.h"

using ksl::Value;
using menu::ButtonKind;

KSL_VAR(create_menu_page)
KSL_VAR(add_button_description)
KSL_VAR(add_button_page_turn)
KSL_VAR(add_button_page_turn_ext)
KSL_VAR(add_button_script)
KSL_VAR(add_button_script_ext)
KSL_VAR(add_button_toggle)
KSL_VAR(add_button_toggle_ext)
KSL_VAR(add_button_select)
KSL_VAR(add_button_select_ext)
KSL_VAR(add_button_slider)
KSL_VAR(add_button_slider_ext)
KSL_VAR(add_remap_button)
// game_obj's texts and input_obj's binding tables.
KSL_VAR(localized)
KSL_VAR(settings_off)
KSL_VAR(settings_on)
KSL_VAR(key)
KSL_VAR(gp_button)

namespace {

Value Or(const Value& given, const Value& otherwise) { return given.isUndefined() ? otherwise : given; }

// One of the lists of a page's record (its buttons or its descriptions), shared, not copied.
Value PageList(const Value& page, int list)
{
    return Value(ksl::at(Value(obj::menu_obj), v::pages)[page.i32()])[list];
}

// A new button [label, kind], the label "" when absent.
Value Button(ksl::Frame& c, const Value& label, ButtonKind kind)
{
    Value button = ksl::array_create(c, 0);
    button[menu::kLabel] = Or(label, "");
    button[menu::kKind] = Value::Int64(int64_t(kind));
    return button;
}

void Append(ksl::Frame& c, const Value& page, const Value& button)
{
    ksl::array_push(c, PageList(page, menu::kButtons), button);
}

// The builders' own arguments begin at `from`: 2 for the plain builders (page, label, ...),
// 3 for the _ext forms, whose description comes third.
void PageTurn(ksl::Frame& c, int from)
{
    Value button = Button(c, c.arg(1), ButtonKind::page_turn);
    button[menu::kTargetPage] = c.arg(from);
    Append(c, c.arg(0), button);
}

void Script(ksl::Frame& c, int from)
{
    Value button = Button(c, c.arg(1), ButtonKind::script);
    button[menu::kScript] = c.arg(from);
    for (int i = from + 1; i < c.argc(); ++i) button[menu::kArguments + i - from - 1] = c.arg(i);
    Append(c, c.arg(0), button);
}

// A setting's button: its slot and the slot's value now.
Value Setting(ksl::Frame& c, ButtonKind kind, int from)
{
    Value button = Button(c, c.arg(1), kind);
    const Value setting = c.arg(from);
    button[menu::kSetting] = setting;
    button[menu::kSettingValue] = get_set_setting(c, setting);
    return button;
}

void Toggle(ksl::Frame& c, int from)
{
    Value button = Setting(c, ButtonKind::toggle, from);
    const Value texts = game::Controller(v::localized);
    Value choices = ksl::array_create(c, 0);
    choices[0] = Or(c.arg(from + 1), ksl::at(texts, v::settings_off));
    choices[1] = Or(c.arg(from + 2), ksl::at(texts, v::settings_on));
    button[menu::kChoices] = choices;
    Append(c, c.arg(0), button);
}

void Select(ksl::Frame& c, int from)
{
    Value button = Setting(c, ButtonKind::select, from);
    button[menu::kChoices] = c.arg(from + 1);
    Append(c, c.arg(0), button);
}

void Slider(ksl::Frame& c, int from)
{
    Value button = Setting(c, ButtonKind::slider, from);
    button[menu::kMinValue] = Or(c.arg(from + 1), 0);
    button[menu::kMaxValue] = Or(c.arg(from + 2), 1);
    Append(c, c.arg(0), button);
}

void Describe(ksl::Frame& c) { add_button_description(c, c.arg(0), c.arg(2)); }

}  // namespace

// (page, page script, parent page = -4)
KSL_SCRIPT_DECLARED(create_menu_page)
{
    Value record = ksl::array_create(c, 0);
    record[menu::kPageScript] = c.arg(1);
    record[menu::kParentPage] = Or(c.arg(2), menu::kNoParent);
    record[menu::kButtons] = ksl::array_create(c, 0);
    record[menu::kDescriptions] = ksl::array_create(c, 0);
    ksl::at(Value(obj::menu_obj), v::pages)[c.arg(0).i32()] = record;
    return {};
}

// (page, description = "")
KSL_SCRIPT_DECLARED(add_button_description)
{
    ksl::array_push(c, PageList(c.arg(0), menu::kDescriptions), Or(c.arg(1), ""));
    return {};
}

// (page, label, target page)
KSL_SCRIPT(add_button_page_turn)
{
    PageTurn(c, 2);
    return {};
}

// (page, label, description, target page)
KSL_SCRIPT(add_button_page_turn_ext)
{
    PageTurn(c, 3);
    Describe(c);
    return {};
}

// (page, label, script, arguments...)
KSL_SCRIPT(add_button_script)
{
    Script(c, 2);
    return {};
}

// (page, label, description, script, arguments...)
KSL_SCRIPT(add_button_script_ext)
{
    Script(c, 3);
    Describe(c);
    return {};
}

// (page, label, setting, off text, on text)
KSL_SCRIPT(add_button_toggle)
{
    Toggle(c, 2);
    return {};
}

// (page, label, description, setting, off text, on text)
KSL_SCRIPT(add_button_toggle_ext)
{
    Toggle(c, 3);
    Describe(c);
    return {};
}

// (page, label, setting, choices)
KSL_SCRIPT(add_button_select)
{
    Select(c, 2);
    return {};
}

// (page, label, description, setting, choices)
KSL_SCRIPT(add_button_select_ext)
{
    Select(c, 3);
    Describe(c);
    return {};
}

// (page, label, setting, minimum = 0, maximum = 1)
KSL_SCRIPT(add_button_slider)
{
    Slider(c, 2);
    return {};
}

// (page, label, description, setting, minimum, maximum)
KSL_SCRIPT(add_button_slider_ext)
{
    Slider(c, 3);
    Describe(c);
    return {};
}

// (page, label, description, verb, gamepad = false): the verb's bindings copied, then the add
// entry while fewer than three are bound and the remove entry once two or more are.
KSL_SCRIPT(add_remap_button)
{
    const Value page = c.arg(0), verb = c.arg(3);
    const bool gamepad = bool(Or(c.arg(4), false));
    const Value bound = Value(ksl::at(Value(obj::input_obj), gamepad ? v::gp_button : v::key))[verb.i32()];
    const int count = ksl::array_length(c, bound).i32();
    Value bindings = ksl::array_create(c, 0);
    for (int i = 0; i < count; ++i) bindings[i] = bound[i];
    int n = count;
    if (n < 3) bindings[n++] = "[plus_spr]";
    if (n > 2) bindings[n++] = "[trash_spr]";

    Value button = ksl::array_create(c, 0);
    button[menu::kLabel] = c.arg(1);
    button[menu::kKind] = Value::Int64(int64_t(ButtonKind::remap));
    button[menu::kVerb] = verb;
    button[menu::kBindings] = bindings;
    Append(c, page, button);
    add_button_description(c, page, c.arg(2));
    return {};
}

KSL_GLOBAL_SCRIPT(menu_builders)
{
    // Unbound: a builder runs on its caller and addresses the menu object itself.
    for (const auto& [global, routine] : {
             std::pair{&v::create_menu_page, &ksl_Script_create_menu_page},
             std::pair{&v::add_button_description, &ksl_Script_add_button_description},
             std::pair{&v::add_button_page_turn, &ksl_Script_add_button_page_turn},
             std::pair{&v::add_button_page_turn_ext, &ksl_Script_add_button_page_turn_ext},
             std::pair{&v::add_button_script, &ksl_Script_add_button_script},
             std::pair{&v::add_button_script_ext, &ksl_Script_add_button_script_ext},
             std::pair{&v::add_button_toggle, &ksl_Script_add_button_toggle},
             std::pair{&v::add_button_toggle_ext, &ksl_Script_add_button_toggle_ext},
             std::pair{&v::add_button_select, &ksl_Script_add_button_select},
             std::pair{&v::add_button_select_ext, &ksl_Script_add_button_select_ext},
             std::pair{&v::add_button_slider, &ksl_Script_add_button_slider},
             std::pair{&v::add_button_slider_ext, &ksl_Script_add_button_slider_ext},
             std::pair{&v::add_remap_button, &ksl_Script_add_remap_button},
         })
        c.global()[*global] = c.method(routine);
    return {};
}
