// Any number of values joined by ", " as one line of the debug log.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(trace)

KSL_SCRIPT(trace)
{
    Value text = ksl::string(c, c.arg(0));
    for (int i = 1; i < c.argc(); ++i) text = text + ", " + ksl::string(c, c.arg(i));
    ksl::show_debug_message(c, text);
    return {};
}

KSL_GLOBAL_SCRIPT(trace)
{
    c.global()[v::trace] = c.method(ksl_Script_trace, c.self().get());
    return {};
}
