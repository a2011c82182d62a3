// Binding edits: one slot of a verb's keys or buttons, or a verb's list emptied, on every input
// object (made first when there is none). Codes are stored as given; uniqueness is the
// remapping pages' concern.
#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(input_set_key)
KSL_VAR(input_set_gamepad_button)
KSL_VAR(input_clear_verb)

namespace {

// Self's table, or an array of verb + 1 entries of -1 in place of one that is not an array.
Value Table(ksl::Frame& c, const ksl::Var& table, int verb)
{
    const Value current = c.self()[table];
    return current.isArray() ? current : ksl::array_create(c, verb + 1, -1);
}

// The verb's list of the table; growing the table fills the gap with the number 0, and an
// element that is not a list starts a new one.
Value VerbList(ksl::Frame& c, const Value& table, int verb)
{
    if (verb < ksl::array_length(c, table).i32()) {
        const Value list = table[verb];
        if (list.isArray()) return list;
    }
    return ksl::array_create(c, 0);
}

Value SetSlot(ksl::Frame& c, const ksl::Var& table)
{
    const Value code = c.arg(0);
    const int verb = c.arg(1).i32();
    const int slot = c.argc() > 2 ? c.arg(2).i32() : 0;
    if (verb < 0 || slot < 0) return {};
    input::EnsureInputObject(c);
    for (auto _ : ksl::With(c, obj::input_obj)) {
        Value bindings = Table(c, table, verb);
        Value list = VerbList(c, bindings, verb);
        list[slot] = code;
        bindings[verb] = list;
        c.self()[table] = bindings;
    }
    return {};
}

}  // namespace

// (key code, verb, slot = 0)
KSL_SCRIPT_DECLARED(input_set_key) { return SetSlot(c, v::key); }

// (button code, verb, slot = 0)
KSL_SCRIPT_DECLARED(input_set_gamepad_button) { return SetSlot(c, v::gp_button); }

// (verb, gamepad flag = false)
KSL_SCRIPT_DECLARED(input_clear_verb)
{
    const int verb = c.arg(0).i32();
    const Value gamepad = c.argc() > 1 ? c.arg(1) : Value(false);
    if (verb < 0) return {};
    input::EnsureInputObject(c);
    for (auto _ : ksl::With(c, obj::input_obj)) {
        const ksl::Var& table = bool(gamepad) ? v::gp_button : v::key;
        Value bindings = Table(c, table, verb);
        bindings[verb] = ksl::array_create(c, 0);
        c.self()[table] = bindings;
    }
    return {};
}

KSL_GLOBAL_SCRIPT(input_edits)
{
    c.global()[v::input_set_key] = c.method(ksl_Script_input_set_key, c.self().get());
    c.global()[v::input_set_gamepad_button] = c.method(ksl_Script_input_set_gamepad_button, c.self().get());
    c.global()[v::input_clear_verb] = c.method(ksl_Script_input_clear_verb, c.self().get());
    return {};
}
