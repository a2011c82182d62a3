// Hexadecimal text of either case as a number; any other character is a 0 digit.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(hex)

KSL_SCRIPT(hex)
{
    const Value text = c.arg(0);
    Value result = 0;
    const int length = ksl::string_length(c, text).i32();
    const Value upper = ksl::string_upper(c, text);
    for (int i = 1; i <= length; ++i) {
        const Value code = ksl::ord(c, ksl::string_char_at(c, upper, i));
        result = Value::Int64(result.i64() << 4);
        if (code >= 48 && code <= 57)
            result += code - 48;
        else if (code >= 65 && code <= 70)
            result += code - 65 + 10;
    }
    return result;
}

KSL_GLOBAL_SCRIPT(hex)
{
    c.global()[v::hex] = c.method(ksl_Script_hex, c.self().get());
    return {};
}
