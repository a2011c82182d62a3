// A one-level copy: a new array whose elements are the source's values (arrays and structs
// among them shared, not copied).
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(array_clone)

KSL_SCRIPT(array_clone)
{
    const Value source = c.arg(0);
    Value copy = ksl::CallNamed<"@@NewKSLArray@@">(c);
    const Value length = ksl::array_length(c, source);
    ksl::array_copy(c, copy, 0, source, 0, length);
    return copy;
}

KSL_GLOBAL_SCRIPT(array_clone)
{
    c.global()[v::array_clone] = c.method(ksl_Script_array_clone, c.self().get());
    return {};
}
