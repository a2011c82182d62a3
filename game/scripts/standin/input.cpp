// Stand-in of the input object: its verb arrays, all up, and the keyboard as the device; and
// zero_input, which puts every verb up again.
#include "game/data/Resources.h"
#include "game/scripts/standin/standin.h"

KSL_VAR(pressed)
KSL_VAR(check)
KSL_VAR(hold)
KSL_VAR(mode)
KSL_VAR(gamepad_lost)

KSL_OBJECT_EVENT(standin_input_obj, Create, 0)
{
    constexpr int kVerbCount = 14;
    c.self()[v::pressed] = ksl::array_create(c, kVerbCount, false);
    c.self()[v::check] = ksl::array_create(c, kVerbCount, false);
    c.self()[v::hold] = ksl::array_create(c, kVerbCount, 0);
    c.self()[v::mode] = 0;
    c.self()[v::gamepad_lost] = false;
}

KSL_VAR(zero_input)

KSL_SCRIPT(standin_zero_input)
{
    for (auto _ : ksl::With(c, obj::input_obj)) {
        const int verbs = ksl::array_length(c, c.self()[v::pressed]).i32();
        for (int i = 0; i < verbs; ++i) {
            c.self()[v::pressed][i] = false;
            c.self()[v::check][i] = false;
            c.self()[v::hold][i] = 0;
        }
    }
    return {};
}

KSL_GLOBAL_SCRIPT(standin_input)
{
    STANDIN_BIND(zero_input);
    return {};
}
