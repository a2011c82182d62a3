// Font functions the library no longer offers: each stops at once with what to use instead.
#include "game/scripts/text/lettering.h"

// Keeps six former font functions callable by name, so that a script still using one gets a
// message saying what to do instead. The macro gives each the same body, which ignores its
// arguments, passes its fixed text to __lettering_error and returns an empty value. No font record
// is read or changed on the way. The functions can be reached from scripts once the global script
// at the end has run and stored them under their names.
KSL_VAR(lettering_font_bake_outline)
KSL_VAR(lettering_font_combine)
KSL_VAR(lettering_font_add_from_sprite)
KSL_VAR(lettering_font_add_all)
KSL_VAR(lettering_font_add_msdf)
KSL_VAR(lettering_font_add)

#define LETTERING_RETIRED(name, message) \
    KSL_SCRIPT(name)                     \
    {                                    \
        __lettering_error(c, message);   \
        return {};                       \
    }

LETTERING_RETIRED(lettering_font_bake_outline,
                  "This function has been deprecated\nPlease use lettering_font_bake_outline_4dir() or "
                  "lettering_font_bake_outline_8dir()")
LETTERING_RETIRED(lettering_font_combine,
                  "lettering_font_combine() has been removed. Please use the font collaging functions "
                  "instead:\nlettering_super_create()\nlettering_super_copy_all()\netc.")
LETTERING_RETIRED(lettering_font_add_from_sprite,
                  "lettering_font_add_from_sprite() has been fully deprecated\nPlease use CL's native "
                  "font_add_sprite_ext()\nSpace width can be customised with lettering_glyph_set() if required")
LETTERING_RETIRED(lettering_font_add_all,
                  "lettering_font_add_all() has been fully deprecated - all standard fonts are automatically "
                  "loaded on boot\nAdditionally, you can delete all .qb files from Included Files")
LETTERING_RETIRED(lettering_font_add_msdf,
                  "lettering_font_add_msdf() has been fully deprecated\nPlease tag MSDF sprites with \"lettering "
                  "msdf\" and rename your source JSON files to match the sprite's name")
LETTERING_RETIRED(lettering_font_add,
                  "lettering_font_add() has been fully deprecated - all standard fonts are automatically loaded "
                  "on boot\nAdditionally, you can delete all .qb files from Included Files")

#undef LETTERING_RETIRED

KSL_GLOBAL_SCRIPT(lettering_retired_fonts)
{
    // A retired name needs three matching entries: KSL_VAR for the v:: key, LETTERING_RETIRED for
    // the ksl_Script_ function, and an assignment here. The second argument binds the method to
    // the self this script runs with, though the bodies never read self.
    c.global()[v::lettering_font_bake_outline] = c.method(ksl_Script_lettering_font_bake_outline, c.self().get());
    c.global()[v::lettering_font_combine] = c.method(ksl_Script_lettering_font_combine, c.self().get());
    c.global()[v::lettering_font_add_from_sprite] = c.method(ksl_Script_lettering_font_add_from_sprite, c.self().get());
    c.global()[v::lettering_font_add_all] = c.method(ksl_Script_lettering_font_add_all, c.self().get());
    c.global()[v::lettering_font_add_msdf] = c.method(ksl_Script_lettering_font_add_msdf, c.self().get());
    // Each assignment writes a different global, so their order does not matter.
    c.global()[v::lettering_font_add] = c.method(ksl_Script_lettering_font_add, c.self().get());
    return {};
}
