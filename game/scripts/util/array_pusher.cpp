// Appends values to the array itself: every variable holding that array sees them.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(array_pusher)

KSL_SCRIPT(array_pusher)
{
    const Value target = c.arg(0);
    const int n = c.argc() - 1;
    // The length is taken once, before anything is written.
    const Value length = ksl::array_length(c, target);
    for (int i = 0; i < n; ++i) ksl::array_set(c, target, length + i, c.arg(i + 1));
    return {};
}

KSL_GLOBAL_SCRIPT(array_pusher)
{
    c.global()[v::array_pusher] = c.method(ksl_Script_array_pusher, c.self().get());
    return {};
}
