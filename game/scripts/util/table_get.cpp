// The element of nested arrays that a list of indices reaches, one level per index; the
// runtime's element reads raise for a value that is no array and an index out of range.
#include <utility>

#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(table_get)

KSL_SCRIPT(table_get)
{
    Value current = c.arg(0);
    for (int i = 1; i < c.argc(); ++i) {
        const int32_t index = c.arg(i).i32();
        current = std::as_const(current)[index];
    }
    return current;
}

KSL_GLOBAL_SCRIPT(table_get)
{
    c.global()[v::table_get] = c.method(ksl_Script_table_get, c.self().get());
    return {};
}
