// Rebinding keys and buttons: the keyboard and gamepad remapping pages (20 and 21), whose remap
// buttons hold edited copies of the verbs' bindings; the clashes among those copies within a
// verb group; and apply and reset, the only ways edits reach the live tables and the binding
// files.
#include <initializer_list>
#include <span>
#include <utility>

#include "game/data/InputVerbs.h"
#include "game/data/MenuPages.h"
#include "game/scripts/input/remapping.h"

using ksl::Value;

KSL_VAR(check_remapping_conflicts)
KSL_VAR(check_remap_group_overlap)
KSL_VAR(get_key_conflict_status)
KSL_VAR(apply_remapping)
KSL_VAR(reset_remapping)
KSL_VAR(create_remap_kb_menu)
KSL_VAR(create_remap_gp_menu)
KSL_VAR(remap_page_layout)
KSL_VAR(add_button_page_turn_ext)
KSL_VAR(add_button_script_ext)
KSL_VAR(add_remap_button)
KSL_VAR(create_notification)
KSL_VAR(save_control_bindings)
KSL_VAR(input_set_key_defaults)
KSL_VAR(input_set_gamepad_defaults)
KSL_VAR(zero_input)

namespace {

using remapping::IsMarker;

// Verbs that may not share a binding; pause lies in both groups.
constexpr int kMenuGroup[] = {verb::up, verb::down, verb::left, verb::right, verb::cancel, verb::confirm, verb::pause};
constexpr int kGameplayGroup[] = {verb::move_left, verb::move_right, verb::hard_drop, verb::spin_left,
                                  verb::spin_right, verb::pause};

// The remap buttons by caption and description keys and verb, after back, apply and reset.
struct Row {
    const char* caption;
    const char* description;
    int verb;
};
constexpr Row kRows[] = {
    {"mapping_up", "mapping_direction_description", verb::up},
    {"mapping_down", "mapping_direction_description", verb::down},
    {"mapping_left", "mapping_direction_description", verb::left},
    {"mapping_right", "mapping_direction_description", verb::right},
    {"mapping_back_cancel", "mapping_direction_description", verb::cancel},
    {"mapping_ok_confirm", "mapping_direction_description", verb::confirm},
    {"mapping_move_left", "mapping_move_left_description", verb::move_left},
    {"mapping_move_right", "mapping_move_right_description", verb::move_right},
    {"mapping_drop", "mapping_drop_description", verb::hard_drop},
    {"mapping_spin_left", "mapping_spin_left_description", verb::spin_left},
    {"mapping_spin_right", "mapping_spin_right_description", verb::spin_right},
    {"mapping_pause", "mapping_pause_description", verb::pause},
};

Value Menu(const ksl::Var& name) { return ksl::at(Value(obj::menu_obj), name); }

Value Conflicts() { return Menu(v::remap_conflicts); }

Value Buttons(int page) { return Value(Value(Menu(v::pages))[page])[menu::kButtons]; }

bool IsRemap(const Value& button) { return remapping::Is(button, menu::ButtonKind::remap); }

bool Overlap(const Value& a, const Value& b)
{
    for (const std::span<const int> group : {std::span<const int>(kMenuGroup), std::span<const int>(kGameplayGroup)}) {
        int count = 0;
        for (const int verb : group) {
            if (a == Value(verb)) ++count;
            if (b == Value(verb)) ++count;
            if (count > 1) return true;
        }
    }
    return false;
}

// Whether binding (i, j) equals another slot's of a verb sharing a group with button i's.
bool Clashes(ksl::Frame& c, const Value& buttons, int n, int i, int j)
{
    const Value button = buttons[i];
    const Value binding = Value(button[menu::kBindings])[j];
    for (int k = 0; k < n; ++k) {
        const Value other = buttons[k];
        if (!IsRemap(other)) continue;
        const Value bindings = other[menu::kBindings];
        const int slots = ksl::array_length(c, bindings).i32();
        for (int l = 0; l < slots; ++l) {
            if (k == i && l == j) continue;
            if (Overlap(button[menu::kVerb], other[menu::kVerb]) && binding == Value(bindings[l])) return true;
        }
    }
    return false;
}

void Notify(ksl::Frame& c) { ksl::call(c, c.global()[v::create_notification], remapping::Text(c, "notification_controls_updated")); }

void Build(ksl::Frame& c, int page, bool gamepad)
{
    const Value notice = Value("\n") + remapping::Text(c, "mapping_affects_all_profiles");
    create_menu_page(c, page, Value(c.global()[v::remap_page_layout]), page::controls);
    ksl::call(c, c.global()[v::add_button_page_turn_ext], page, remapping::Text(c, "settings_back"),
              remapping::Text(c, "settings_back_description"), page::controls);
    ksl::call(c, c.global()[v::add_button_script_ext], page, remapping::Text(c, "settings_apply"),
              remapping::Text(c, "settings_apply_description") + notice, Value(c.global()[v::apply_remapping]), gamepad);
    ksl::call(c, c.global()[v::add_button_script_ext], page, remapping::Text(c, "settings_reset"),
              remapping::Text(c, "settings_reset_description") + notice, Value(c.global()[v::reset_remapping]), gamepad);
    for (const Row& row : kRows)
        ksl::call(c, c.global()[v::add_remap_button], page, remapping::Text(c, row.caption), remapping::Text(c, row.description), row.verb,
                  gamepad);
}

}  // namespace

// (gamepad flag = false): the clashing slots of page 21 or 20, each once, by button then slot.
KSL_SCRIPT(check_remapping_conflicts)
{
    const Value conflicts = Conflicts();
    ksl::ds_list_clear(c, conflicts);
    const Value buttons = Buttons(bool(c.arg(0)) ? page::remap_gamepad : page::remap_keyboard);
    const int n = ksl::array_length(c, buttons).i32();
    for (int i = 0; i < n; ++i) {
        const Value button = buttons[i];
        if (!IsRemap(button)) continue;
        const Value bindings = button[menu::kBindings];
        const int slots = ksl::array_length(c, bindings).i32();
        for (int j = 0; j < slots; ++j) {
            if (!bool(ksl::is_numeric(c, bindings[j])) || !Clashes(c, buttons, n, i, j)) continue;
            Value entry = ksl::array_create(c, 0);
            entry[0] = i;
            entry[1] = j;
            ksl::ds_list_add(c, conflicts, entry);
        }
    }
    return {};
}

// (verb, verb): whether both lie in one verb group.
KSL_SCRIPT(check_remap_group_overlap) { return Overlap(c.arg(0), c.arg(1)); }

// (button index, slot index)
KSL_SCRIPT(get_key_conflict_status)
{
    const Value conflicts = Conflicts();
    const int size = ksl::ds_list_size(c, conflicts).i32();
    for (int e = 0; e < size; ++e) {
        const Value entry = ksl::ds_list_find_value(c, conflicts, e);
        if (Value(entry[0]) == c.arg(0) && Value(entry[1]) == c.arg(1)) return true;
    }
    return false;
}

// (gamepad flag = false): the shown page's bindings, markers left out, become that side's live
// bindings, saved; nothing at all while a clash is marked.
KSL_SCRIPT(apply_remapping)
{
    if (ksl::ds_list_size(c, Conflicts()) > 0) return {};
    const Value gamepad = bool(c.arg(0));
    const Value buttons = Buttons(Value(Menu(v::page)).i32());
    for (int i = 0; i < ksl::array_length(c, buttons).i32(); ++i) {
        const Value button = buttons[i];
        if (!IsRemap(button)) continue;
        const Value verb = button[menu::kVerb], bindings = button[menu::kBindings];
        input_clear_verb(c, verb, gamepad);
        for (int j = 0; j < ksl::array_length(c, bindings).i32(); ++j) {
            const Value binding = bindings[j];
            if (IsMarker(binding)) break;
            if (bool(gamepad)) input_set_gamepad_button(c, binding, verb, j);
            else input_set_key(c, binding, verb, j);
        }
    }
    Notify(c);
    ksl::call(c, c.global()[v::save_control_bindings], gamepad);
    ksl::call(c, c.global()[v::zero_input]);
    return {};
}

// (gamepad flag = false): that side's factory bindings, its page rebuilt from them, saved.
KSL_SCRIPT(reset_remapping)
{
    const bool gamepad = bool(c.arg(0));
    ksl::at(Value(obj::input_obj), gamepad ? v::gp_button : v::key) = ksl::array_create(c, 0);
    ksl::call(c, c.global()[gamepad ? v::input_set_gamepad_defaults : v::input_set_key_defaults]);
    ksl::call(c, c.global()[gamepad ? v::create_remap_gp_menu : v::create_remap_kb_menu]);
    Notify(c);
    ksl::call(c, c.global()[v::save_control_bindings], gamepad);
    return {};
}

KSL_SCRIPT(create_remap_kb_menu)
{
    Build(c, page::remap_keyboard, false);
    return {};
}

KSL_SCRIPT(create_remap_gp_menu)
{
    Build(c, page::remap_gamepad, true);
    return {};
}

KSL_GLOBAL_SCRIPT(remapping)
{
    // Unbound: they run on the menu object, as its buttons and builders do.
    for (const auto& [global, routine] : {
             std::pair{&v::check_remapping_conflicts, &ksl_Script_check_remapping_conflicts},
             std::pair{&v::check_remap_group_overlap, &ksl_Script_check_remap_group_overlap},
             std::pair{&v::get_key_conflict_status, &ksl_Script_get_key_conflict_status},
             std::pair{&v::apply_remapping, &ksl_Script_apply_remapping},
             std::pair{&v::reset_remapping, &ksl_Script_reset_remapping},
             std::pair{&v::create_remap_kb_menu, &ksl_Script_create_remap_kb_menu},
             std::pair{&v::create_remap_gp_menu, &ksl_Script_create_remap_gp_menu},
         })
        c.global()[*global] = c.method(routine);
    return {};
}
