// Rumble: queued effects [left, right, seconds left, fade per second], folded each step into
// one strength per motor of the active pad, aged by the frame time and dropped once spent.
#include <algorithm>

#include "game/data/SettingSlots.h"
#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(set_rumble)
KSL_VAR(do_rumble)

// (left, right, seconds, fade per second = 0)
KSL_SCRIPT(set_rumble)
{
    const Value fade = c.argc() > 3 ? c.arg(3) : Value(0);
    for (auto _ : ksl::With(c, obj::input_obj)) {
        Value effect = ksl::array_create(c, 0);
        effect[0] = c.arg(0);
        effect[1] = c.arg(1);
        effect[2] = c.arg(2);
        effect[3] = fade;
        ksl::ds_list_add(c, c.self()[v::rumble], effect);
    }
    return {};
}

KSL_SCRIPT_DECLARED(do_rumble)
{
    const Value settings = game::Controller(v::user_settings);
    if (!bool(settings[setting::rumble])) {
        for (auto _ : ksl::With(c, obj::input_obj)) {
            const Value queue = c.self()[v::rumble];
            if (ksl::ds_list_size(c, queue) > 0) ksl::ds_list_clear(c, queue);
        }
        ksl::gamepad_set_vibration(c, c.self()[v::gamepad_num], 0, 0);
        return {};
    }
    const double dt = Value(game::Controller(v::delta_t)).real();
    for (auto _ : ksl::With(c, obj::input_obj)) {
        const Value queue = c.self()[v::rumble];
        // Strengths before this step's fade: a new effect starts at full strength, and one
        // still counts in the step it runs out.
        double left = 0, right = 0;
        for (int i = ksl::ds_list_size(c, queue).i32() - 1; i >= 0; --i) {
            const Value effect = ksl::ds_list_find_value(c, queue, i);
            const double l = Value(effect[0]).real(), r = Value(effect[1]).real();
            const double fade = Value(effect[3]).real();
            left = std::max(left, l);
            right = std::max(right, r);
            const double seconds = Value(effect[2]).real() - dt;
            if (Value(seconds) <= 0) {
                ksl::ds_list_delete(c, queue, i);
                continue;
            }
            Value aged = ksl::array_create(c, 0);
            aged[0] = l - fade * dt;
            aged[1] = r - fade * dt;
            aged[2] = seconds;
            aged[3] = fade;
            ksl::ds_list_replace(c, queue, i, aged);
        }
        const Value active = c.self()[v::gamepad_num];
        for (int pad = 0; pad < input::kPadSlots; ++pad)
            if (Value(pad) != active && ksl::gamepad_is_connected(c, pad)) ksl::gamepad_set_vibration(c, pad, 0, 0);
        ksl::gamepad_set_vibration(c, active, std::clamp(left, 0.0, 1.0), std::clamp(right, 0.0, 1.0));
    }
    return {};
}

KSL_GLOBAL_SCRIPT(rumble)
{
    c.global()[v::set_rumble] = c.method(ksl_Script_set_rumble, c.self().get());
    c.global()[v::do_rumble] = c.method(ksl_Script_do_rumble, c.self().get());
    return {};
}
