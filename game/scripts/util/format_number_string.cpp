// A count or score with its digits grouped in threes: 1234567 gives "1,234,567".
#include <algorithm>
#include <string>

#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(format_number_string)

KSL_SCRIPT(format_number_string)
{
    const Value text = ksl::string(c, c.arg(0));
    std::string grouped = text.text();
    // Positions are counted in characters; other texts than plain ASCII take the built-in's way.
    if (std::any_of(grouped.begin(), grouped.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
        Value out = text;
        const Value length = ksl::string_length(c, text);
        const Value separator = ",";
        Value offset = 2;
        for (int64_t i = 0, groups = (length.i64() - 1) / 3; i < groups; ++i) {
            out = ksl::string_insert(c, separator, out, length - offset);
            offset += 3;
        }
        return out;
    }
    // Separators go in from the right, so positions counted on the plain digits stay right; a
    // position before the first character inserts at the start, as string_insert does.
    const int64_t length = static_cast<int64_t>(grouped.size());
    for (int64_t i = 0, groups = (length - 1) / 3, offset = 2; i < groups; ++i, offset += 3) {
        const int64_t at = std::clamp<int64_t>(length - offset, 1, static_cast<int64_t>(grouped.size()) + 1);
        grouped.insert(static_cast<size_t>(at - 1), 1, ',');
    }
    return Value(grouped);
}

KSL_GLOBAL_SCRIPT(format_number_string)
{
    c.global()[v::format_number_string] = c.method(ksl_Script_format_number_string, c.self().get());
    return {};
}
