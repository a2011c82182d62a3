// The two halves of the verb states: the keyboard half takes the engine's own key edges, the
// gamepad half makes its edges against its previous refresh, so a stick push standing for a
// d-pad button goes down and up like a button.
#include <algorithm>

#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(update_input_keyboard)
KSL_VAR(update_input_gamepad_buttons)

namespace {

// Self's binding table, made an empty array when it is anything else; answers how many verbs
// of it are read.
int BindingTable(ksl::Frame& c, const ksl::Var& table, Value* out)
{
    *out = c.self()[table];
    if (!out->isArray()) {
        *out = ksl::array_create(c, 0);
        c.self()[table] = *out;
    }
    return std::min(input::kVerbCount, ksl::array_length(c, *out).i32());
}

}  // namespace

KSL_SCRIPT_DECLARED(update_input_keyboard)
{
    for (auto _ : ksl::With(c, obj::input_obj)) {
        Value keys;
        const int n = BindingTable(c, v::key, &keys);
        for (int verb = 0; verb < n; ++verb) {
            bool down = false, went = false, left = false;
            const Value slots = keys[verb];
            if (slots.isArray()) {
                const int count = ksl::array_length(c, slots).i32();
                for (int s = 0; s < count; ++s) {
                    const Value k = slots[s];
                    if (k.isUndefined()) continue;
                    down = bool(ksl::keyboard_check(c, k.i32())) || down;
                    went = bool(ksl::keyboard_check_pressed(c, k)) || went;
                    left = bool(ksl::keyboard_check_released(c, k)) || left;
                }
            }
            c.self()[v::key_check][verb] = down ? 1 : 0;
            c.self()[v::key_pressed][verb] = went ? 1 : 0;
            c.self()[v::key_released][verb] = left ? 1 : 0;
        }
    }
    return {};
}

KSL_SCRIPT_DECLARED(update_input_gamepad_buttons)
{
    for (auto _ : ksl::With(c, obj::input_obj)) {
        const Value pad = c.self()[v::gamepad_num];
        // Compared as scripts compare: within the epsilon of the threshold is not past it.
        const Value t = input::kStickThreshold, minusT = -input::kStickThreshold;
        const Value x = ksl::gamepad_axis_value(c, pad, input::kStickX);
        const Value y = ksl::gamepad_axis_value(c, pad, input::kStickY);
        Value buttons;
        const int n = BindingTable(c, v::gp_button, &buttons);
        for (int verb = 0; verb < n; ++verb) {
            bool down = false;
            const Value slots = buttons[verb];
            if (slots.isArray()) {
                const int count = ksl::array_length(c, slots).i32();
                for (int s = 0; s < count; ++s) {
                    const Value b = slots[s];
                    if (b.isUndefined()) continue;
                    if (b == input::kPadUp) down = y < minusT || down;
                    else if (b == input::kPadDown) down = y > t || down;
                    else if (b == input::kPadLeft) down = x < minusT || down;
                    else if (b == input::kPadRight) down = x > t || down;
                    down = bool(ksl::gamepad_button_check(c, pad, b)) || down;
                }
            }
            const bool before = bool(Value(c.self()[v::gp_check_prev][verb]));
            c.self()[v::gp_check][verb] = down ? 1 : 0;
            c.self()[v::gp_pressed][verb] = down && !before ? 1 : 0;
            c.self()[v::gp_released][verb] = before && !down ? 1 : 0;
            c.self()[v::gp_check_prev][verb] = down ? 1 : 0;
        }
    }
    return {};
}

KSL_GLOBAL_SCRIPT(update_input)
{
    c.global()[v::update_input_keyboard] = c.method(ksl_Script_update_input_keyboard, c.self().get());
    c.global()[v::update_input_gamepad_buttons] = c.method(ksl_Script_update_input_gamepad_buttons, c.self().get());
    return {};
}
