// A number as upper-case hexadecimal digits, at least the given count of them. A negative
// number comes out as its two's complement in as many digits as hold it.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(dec_to_hex)

KSL_SCRIPT(dec_to_hex)
{
    Value number = c.arg(0);
    Value digits = c.arg(1);
    if (digits == Value()) digits = 1;
    Value text = "";
    if (number < 0) digits = ksl::max(c, digits, ksl::ceil(c, ksl::logn(c, 16, ksl::abs(c, number) * 2)));
    const Value table = "0123456789ABCDEF";
    for (;;) {
        // digits-- || number: the count is lowered on every test, the failing one included,
        // and the number is tested only when the count is false.
        const bool more = static_cast<bool>(digits);
        --digits;
        if (!more && !number) break;
        const int64_t d = number.i64();
        text = ksl::string_char_at(c, table, Value::Int64((d & 15) + 1)) + text;
        number = Value::Int64(d >> 4);
    }
    return text;
}

KSL_GLOBAL_SCRIPT(dec_to_hex)
{
    c.global()[v::dec_to_hex] = c.method(ksl_Script_dec_to_hex, c.self().get());
    return {};
}
