// One verb's state of the first input object, for scripts that do not name the object; undefined
// when there is none.
#include "game/scripts/input/input.h"

using ksl::Value;

KSL_VAR(input_check)
KSL_VAR(input_pressed)
KSL_VAR(input_released)
KSL_VAR(input_hold)

namespace {
Value VerbState(ksl::Frame& c, const ksl::Var& states)
{
    for (auto _ : ksl::With(c, obj::input_obj)) return Value(c.self()[states])[c.arg(0).i32()];
    return {};
}
}  // namespace

KSL_SCRIPT(input_check) { return VerbState(c, v::check); }
KSL_SCRIPT(input_pressed) { return VerbState(c, v::pressed); }
KSL_SCRIPT(input_released) { return VerbState(c, v::released); }
KSL_SCRIPT(input_hold) { return VerbState(c, v::hold); }

KSL_GLOBAL_SCRIPT(input_queries)
{
    c.global()[v::input_check] = c.method(ksl_Script_input_check, c.self().get());
    c.global()[v::input_pressed] = c.method(ksl_Script_input_pressed, c.self().get());
    c.global()[v::input_released] = c.method(ksl_Script_input_released, c.self().get());
    c.global()[v::input_hold] = c.method(ksl_Script_input_hold, c.self().get());
    return {};
}
