// A count or score with its digits grouped in threes: 1234567 gives "1,234,567".
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(format_number_string)

KSL_SCRIPT(format_number_string)
{
    Value text = ksl::string(c, c.arg(0));
    const Value length = ksl::string_length(c, text);
    const int64_t groups = (length.i64() - 1) / 3;
    // Separators go in from the right, so positions counted on the plain digits stay right.
    const Value separator = ",";
    Value offset = 2;
    for (int64_t i = 0; i < groups; ++i) {
        text = ksl::string_insert(c, separator, text, length - offset);
        offset += 3;
    }
    return text;
}

KSL_GLOBAL_SCRIPT(format_number_string)
{
    c.global()[v::format_number_string] = c.method(ksl_Script_format_number_string, c.self().get());
    return {};
}
