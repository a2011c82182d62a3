// Stand-in of the input object: its verb arrays, all up, and the keyboard as the device.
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
