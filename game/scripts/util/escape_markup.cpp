// Outside text (names the player typed or downloaded) made safe to draw as markup: every "[" is
// doubled, which the text parser writes as one literal bracket, so no tag in it takes effect.
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(escape_markup)

KSL_SCRIPT(escape_markup)
{
    return ksl::string_replace_all(c, c.arg(0), "[", "[[");
}

KSL_GLOBAL_SCRIPT(escape_markup)
{
    c.global()[v::escape_markup] = c.method(ksl_Script_escape_markup, c.self().get());
    return {};
}
