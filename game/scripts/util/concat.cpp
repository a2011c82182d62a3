// The texts of all arguments joined without a separator.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(concat)

KSL_SCRIPT(concat)
{
    Value text = "";
    for (int i = 0; i < c.argc(); ++i) text = text + ksl::string(c, c.arg(i));
    return text;
}

KSL_GLOBAL_SCRIPT(concat)
{
    c.global()[v::concat] = c.method(ksl_Script_concat, c.self().get());
    return {};
}
