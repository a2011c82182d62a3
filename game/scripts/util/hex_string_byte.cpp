// One byte of a text of lower-case hexadecimal digit pairs; upper-case letters and anything
// else, a missing character included, count as 0.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(hex_string_byte)

namespace {
// The value of a lower-case hexadecimal digit's character code, or nothing.
bool DigitValue(const Value& code, Value* out)
{
    if (code >= 48 && code <= 57) {
        *out = code - 48;
        return true;
    }
    if (code >= 97 && code <= 102) {
        *out = code - 87;
        return true;
    }
    return false;
}
}  // namespace

KSL_SCRIPT(hex_string_byte)
{
    const Value text = c.arg(0), position = c.arg(1);
    const Value hi = ksl::ord(c, ksl::string_char_at(c, text, 2 * position + 1));
    const Value lo = ksl::ord(c, ksl::string_char_at(c, text, 2 * position + 2));
    Value value = 0, digit;
    if (DigitValue(lo, &digit)) value += digit;
    if (DigitValue(hi, &digit)) value += Value::Int64(digit.i64() << 4);
    return value;
}

KSL_GLOBAL_SCRIPT(hex_string_byte)
{
    c.global()[v::hex_string_byte] = c.method(ksl_Script_hex_string_byte, c.self().get());
    return {};
}
