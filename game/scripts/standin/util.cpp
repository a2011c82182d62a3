// Stand-ins of script utilities built beside the persistence scripts: each binds its global
// only where the real function has not (their global scripts run first, in code-name order),
// so the stand-ins stay harmless once the real ones land.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(hex_string_byte)
KSL_VAR(format_number_string)
KSL_VAR(format_time_string)

namespace {
// A lower-case hexadecimal digit's value; anything else counts as 0.
int64_t DigitValue(const Value& character)
{
    const int64_t code = character.i64();
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'a' && code <= 'f') return code - 'a' + 10;
    return 0;
}
}  // namespace

// (text, position): the byte of the position-th pair of digits.
KSL_SCRIPT(standin_hex_string_byte)
{
    const Value text = c.arg(0), position = c.arg(1);
    const Value high = ksl::ord(c, ksl::string_char_at(c, text, position * 2 + 1));
    const Value low = ksl::ord(c, ksl::string_char_at(c, text, position * 2 + 2));
    return DigitValue(high) * 16 + DigitValue(low);
}

KSL_SCRIPT(standin_format_number_string)
{
    VM_Error("not implemented: %s", "format_number_string");
    return {};
}

KSL_SCRIPT(standin_format_time_string)
{
    VM_Error("not implemented: %s", "format_time_string");
    return {};
}

KSL_GLOBAL_SCRIPT(standin_util)
{
    const struct {
        const char* name;
        const ksl::Var& global;
        ScriptRoutine routine;
    } standins[] = {
        {"hex_string_byte", v::hex_string_byte, ksl_Script_standin_hex_string_byte},
        {"format_number_string", v::format_number_string, ksl_Script_standin_format_number_string},
        {"format_time_string", v::format_time_string, ksl_Script_standin_format_time_string},
    };
    for (const auto& s : standins)
        if (!ksl::variable_global_exists(c, s.name)) c.global()[s.global] = c.method(s.routine, c.self().get());
    return {};
}
