// Stand-ins of the text library's font operations: no glyphs are made or copied; a sprite font
// is known by its sprite.
#include <utility>

#include "game/scripts/standin/standin.h"

KSL_VAR(__lettering_font_add_sprite)
KSL_VAR(__lettering_font_add_sprite_ext)
KSL_VAR(lettering_super_create)
KSL_VAR(lettering_super_glyph_copy_all)
KSL_VAR(lettering_font_set_default)

KSL_SCRIPT(standin_lettering_font_add_sprite) { return c.arg(0); }
KSL_SCRIPT(standin_lettering_nothing) { return {}; }

KSL_GLOBAL_SCRIPT(standin_text)
{
    standin::BindUnlessBound(c, "__lettering_font_add_sprite", v::__lettering_font_add_sprite,
                             ksl_Script_standin_lettering_font_add_sprite);
    standin::BindUnlessBound(c, "__lettering_font_add_sprite_ext", v::__lettering_font_add_sprite_ext,
                             ksl_Script_standin_lettering_font_add_sprite);
    for (const auto& [name, global] : {std::pair{"lettering_super_create", &v::lettering_super_create},
                                       std::pair{"lettering_super_glyph_copy_all", &v::lettering_super_glyph_copy_all},
                                       std::pair{"lettering_font_set_default", &v::lettering_font_set_default}})
        standin::BindUnlessBound(c, name, *global, ksl_Script_standin_lettering_nothing);
    return {};
}
