// Hexadecimal text of either case as a number; any other character is a 0 digit.
#include "game/scripts/util/hex.h"

#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(hex)

KSL_SCRIPT(hex)
{
    const Value text = ksl::string(c, c.arg(0));
    if (*text.text() == 0) return 0;
    return Value::Int64(game::HexNumber(text.text()));
}

KSL_GLOBAL_SCRIPT(hex)
{
    c.global()[v::hex] = c.method(ksl_Script_hex, c.self().get());
    return {};
}
