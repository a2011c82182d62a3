// Outside text (names the player typed or downloaded) made safe to draw as markup: every "[" is
// doubled, which the text parser writes as one literal bracket, so no tag in it takes effect;
// and a backslash before "n", which the parser reads as a line break whatever precedes the
// backslash, gets a control character between the two, which the parser draws as nothing.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(escape_markup)

KSL_SCRIPT(escape_markup)
{
    const Value bracketed = ksl::string_replace_all(c, c.arg(0), "[", "[[");
    return ksl::string_replace_all(c, bracketed, "\\n", "\\\x1Fn");
}

KSL_GLOBAL_SCRIPT(escape_markup)
{
    c.global()[v::escape_markup] = c.method(ksl_Script_escape_markup, c.self().get());
    return {};
}
