// Cancels every verb state until the next Begin Step, so the press that changed the screen does
// not act again on the new one. The halves' own states stay: a key or button still down then
// gives no new press.
#include "game/scripts/input/input.h"

KSL_VAR(zero_input)

KSL_SCRIPT(zero_input)
{
    for (auto _ : ksl::With(c, obj::input_obj)) {
        for (int verb = 0; verb < input::kVerbCount; ++verb)
            for (const ksl::Var* state : {&v::check, &v::pressed, &v::released, &v::gp_check, &v::gp_pressed,
                                          &v::gp_released, &v::hold})
                c.self()[*state][verb] = false;
    }
    return {};
}

KSL_GLOBAL_SCRIPT(zero_input)
{
    c.global()[v::zero_input] = c.method(ksl_Script_zero_input, c.self().get());
    return {};
}
