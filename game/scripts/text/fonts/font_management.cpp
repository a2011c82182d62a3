// Work on registered fonts: the default font, renaming, duplicating, scaling and asking for a
// character.
#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

// Fonts live in the global map __lettering_font_data under their names, and the default font is
// kept as a name, not as a record. Renaming moves a map entry, while duplicating builds a second
// record and has the source copy itself into it. Scaling rewrites the glyph grid in place and then
// has the record measure its height again.
KSL_VAR(lettering_font_set_default)
KSL_VAR(lettering_font_rename)
KSL_VAR(lettering_font_duplicate)
KSL_VAR(lettering_font_scale)
KSL_VAR(lettering_font_has_character)

// Whether a font of the name exists plays no part.
KSL_SCRIPT(lettering_font_set_default)
{
    __lettering_system(c);
    const Value name = c.arg(0);
    if (!ksl::is_string(c, name)) {
        __lettering_error(c, "The default font should be defined using its name as a string.\n(Input was an invalid "
                             "datatype)");
        return {};
    }
    // Traced only while no default is stored, so replacing one is silent.
    if (LETTERING_VERBOSE && Value(c.global()[v::__lettering_default_font]) == Value())
        __lettering_trace(c, Value("Setting default font to \"") + ksl::string(c, name) + "\"");
    c.global()[v::__lettering_default_font] = name;
    return {};
}

// Checks nothing; a font renamed to its own name stays registered.
KSL_SCRIPT(lettering_font_rename)
{
    const Value from = c.arg(0), to = c.arg(1);
    const Value fonts = c.global()[v::__lettering_font_data];
    // The record is read through the old key, so this has to come before the delete.
    ksl::ds_map_set(c, fonts, to, ksl::ds_map_find_value(c, fonts, from));
    if (!(from == to)) ksl::ds_map_delete(c, fonts, from);
    // The default is stored by name and would otherwise still point at the removed key.
    if (Value(c.global()[v::__lettering_default_font]) == from) c.global()[v::__lettering_default_font] = to;
    return {};
}

KSL_SCRIPT(lettering_font_duplicate)
{
    const Value from = c.arg(0), to = c.arg(1);
    const Value fonts = c.global()[v::__lettering_font_data];
    const Value source = ksl::ds_map_find_value(c, fonts, from);
    // An unknown name yields undefined, which is not a struct, so this test covers missing fonts
    // too.
    if (!ksl::is_struct(c, source)) {
        __lettering_error(c, "Font \"", from, "\" not found");
        return {};
    }
    // Must precede the constructor, which registers itself at once and would replace the existing
    // record without freeing its tables.
    if (ksl::ds_map_exists(c, fonts, to)) {
        __lettering_error(c, "Font \"", to, "\" already exists");
        return {};
    }
    const Value copy = __lettering_class_font(c, to, ksl::ds_grid_width(c, ksl::at(source, v::__glyph_data_grid)),
                                              ksl::at(source, v::__msdf));
    // True includes the four style members; the name is not copied, so the copy stays registered
    // as its own.
    ksl::callMember(c, source, v::__copy_to, copy, true);
    return {};
}

// Every glyph index of the grid is scaled: a super-font's glyphs start at 1 and a font may hold
// more indices than codes.
KSL_SCRIPT(lettering_font_scale)
{
    const Value name = c.arg(0), factor = c.arg(1);
    const Value fonts = c.global()[v::__lettering_font_data];
    if (!ksl::ds_map_exists(c, fonts, name)) {
        __lettering_error(c, "Font \"", name, "\" not found");
        return {};
    }
    const Value record = ksl::ds_map_find_value(c, fonts, name);
    // Factors accumulate: scaling by 2 and then by 1.5 leaves 3 here.
    ksl::at(record, v::__scale) = ksl::at(record, v::__scale) * factor;
    const Value grid = ksl::at(record, v::__glyph_data_grid);
    const int glyphs = ksl::ds_grid_width(c, grid).i32();
    // Multiplies each property row from x_offset through scale, so the order of the glyph
    // properties matters: one placed between them gets scaled as well. Both ends are inclusive,
    // hence glyphs - 1.
    if (glyphs > 0 && ksl::ds_map_size(c, ksl::at(record, v::__glyphs_map)) > 0)
        ksl::ds_grid_multiply_region(c, grid, 0, glyph::x_offset, glyphs - 1, glyph::scale, factor);
    // Reads the space glyph's height from the grid, so it has to follow the multiplication.
    ksl::callMember(c, record, v::__calculate_font_height);
    return {};
}

KSL_SCRIPT(lettering_font_has_character)
{
    const Value record = __lettering_get_font_data(c, c.arg(0));
    return ksl::ds_map_exists(c, ksl::at(record, v::__glyphs_map), ksl::ord(c, c.arg(1)));
}

KSL_GLOBAL_SCRIPT(lettering_font_management)
{
    c.global()[v::lettering_font_set_default] = c.method(ksl_Script_lettering_font_set_default, c.self().get());
    c.global()[v::lettering_font_rename] = c.method(ksl_Script_lettering_font_rename, c.self().get());
    c.global()[v::lettering_font_duplicate] = c.method(ksl_Script_lettering_font_duplicate, c.self().get());
    c.global()[v::lettering_font_scale] = c.method(ksl_Script_lettering_font_scale, c.self().get());
    c.global()[v::lettering_font_has_character] = c.method(ksl_Script_lettering_font_has_character, c.self().get());
    return {};
}
