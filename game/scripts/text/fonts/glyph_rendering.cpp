// Two settings that change how glyphs look when drawn, not where they go: the MSDF shader's
// thickness offset, which stays in the shader until set again, and a font's texture filtering.
#include "game/data/Resources.h"
#include "game/ksl/Graphics.h"
#include "game/scripts/text/fonts/font_record.h"
#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(__lettering_msdf_thickness_offset)
KSL_VAR(__lettering_msdf_u_fMSDFThicknessOffset)
KSL_VAR(lettering_msdf_thickness_offset)
KSL_VAR(lettering_font_force_bilinear_filtering)

// Uploaded on every call: the drawing code never sets this uniform itself.
KSL_SCRIPT(lettering_msdf_thickness_offset)
{
    const Value offset = c.arg(0);
    c.global()[v::__lettering_msdf_thickness_offset] = offset;
    // A game made without the shader's slot has nothing to upload to.
    if (shd::text_msdf >= Shader_Count()) return {};
    ksl::shader_set(c, shd::text_msdf);
    ksl::shader_set_uniform_f(c, Value(c.global()[v::__lettering_msdf_u_fMSDFThicknessOffset]), offset);
    ksl::shader_reset(c, Value());
    return {};
}

// Every glyph index of the grid: a super-font's glyphs start at 1 and a font may hold more
// indices than codes.
KSL_SCRIPT(lettering_font_force_bilinear_filtering)
{
    const Value name = c.arg(0), state = c.arg(1);
    const Value fonts = c.global()[v::__lettering_font_data];
    if (!ksl::ds_map_exists(c, fonts, name)) {
        __lettering_error(c, "Font \"", name, "\" not found");
        return {};
    }
    const Value grid = ksl::at(ksl::ds_map_find_value(c, fonts, name), v::__glyph_data_grid);
    const int glyphs = ksl::ds_grid_width(c, grid).i32();
    if (glyphs > 0) ksl::ds_grid_set_region(c, grid, 0, glyph::bilinear, glyphs - 1, glyph::bilinear, state);
    return {};
}

KSL_GLOBAL_SCRIPT(lettering_glyph_rendering)
{
    c.global()[v::lettering_msdf_thickness_offset] = c.method(ksl_Script_lettering_msdf_thickness_offset, c.self().get());
    c.global()[v::lettering_font_force_bilinear_filtering] =
        c.method(ksl_Script_lettering_font_force_bilinear_filtering, c.self().get());
    return {};
}
