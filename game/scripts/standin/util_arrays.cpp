// Stand-in of the array helper array_clone, which the language lists are copied with.
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(array_clone)

// A one-level copy of the array.
KSL_SCRIPT(standin_array_clone)
{
    const Value source = c.arg(0);
    Value copy = ksl::CallNamed<"@@NewKSLArray@@">(c);
    ksl::array_copy(c, copy, 0, source, 0, ksl::array_length(c, source));
    return copy;
}

KSL_GLOBAL_SCRIPT(standin_util_arrays)
{
    standin::BindUnlessBound(c, "array_clone", v::array_clone, ksl_Script_standin_array_clone);
    return {};
}
