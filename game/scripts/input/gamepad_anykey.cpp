// The pad in use this step and the control used on it: the lowest connected slot whose left
// stick is pushed past the dead zone (horizontal first) or on which a button went down (lowest
// code first). A stick push answers as the d-pad button of its direction, so the remapping page
// can bind stick directions.
#include <cmath>

#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(gamepad_anykey)

namespace {
// |axis| past the dead zone by more than the epsilon, compared as scripts compare.
bool PastDeadZone(const Value& axis, const Value& epsilon)
{
    return Value(std::abs(axis.real()) - input::kStickThreshold) > epsilon;
}
}  // namespace

// (button wanted = false): the slot, or with a button wanted its code; -1 for nothing.
KSL_SCRIPT_DECLARED(gamepad_anykey)
{
    const bool button = c.argc() > 0 && !c.arg(0).isUndefined() && bool(c.arg(0));
    const Value epsilon = ksl::math_get_epsilon(c);
    for (int pad = 0; pad < input::kPadSlots; ++pad) {
        if (!ksl::gamepad_is_connected(c, pad)) continue;
        const Value h = ksl::gamepad_axis_value(c, pad, input::kStickX);
        const Value vert = ksl::gamepad_axis_value(c, pad, input::kStickY);
        if (PastDeadZone(h, epsilon)) return button ? (h < 0 ? input::kPadLeft : input::kPadRight) : pad;
        if (PastDeadZone(vert, epsilon)) return button ? (vert > 0 ? input::kPadDown : input::kPadUp) : pad;
        for (int code = input::kFirstButton; code <= input::kLastButton; ++code)
            if (ksl::gamepad_button_check_pressed(c, pad, code)) return button ? code : pad;
    }
    return -1;
}

KSL_GLOBAL_SCRIPT(gamepad_anykey)
{
    c.global()[v::gamepad_anykey] = c.method(ksl_Script_gamepad_anykey, c.self().get());
    return {};
}
