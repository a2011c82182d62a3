// Step 3 of a text model's build: Devanagari text is laid out as the parser wrote it, one glyph
// row per code point, so the step leaves every row and count as it finds them.
#include "game/scripts/text/lettering.h"

KSL_VAR(__lettering_gen_3_devanagari)

KSL_SCRIPT(__lettering_gen_3_devanagari) { return {}; }

KSL_GLOBAL_SCRIPT(__lettering_gen_3_devanagari)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_3_devanagari] = c.method(ksl_Script___lettering_gen_3_devanagari);
    return {};
}
