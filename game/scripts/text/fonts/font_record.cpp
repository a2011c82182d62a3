// The font record and what every record can do with itself: copy into another, measure its
// height from the space glyph, empty itself when it is a super-font, free its tables.
#include <cmath>

#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

namespace {

bool IsStyleMember(const Value& name)
{
    for (const char* style : {"__style_regular", "__style_bold", "__style_italic", "__style_bold_italic"})
        if (name == style) return true;
    return false;
}

}  // namespace

// Registered before its tables exist, replacing (not destroying) a record of the same name.
KSL_CONSTRUCTOR(__lettering_class_font)
{
    const Value name = c.arg(0);
    const Value glyphs = std::trunc(c.arg(1).real());
    const Value self = c.self();
    c.self()[v::__name] = name;
    ksl::ds_map_set(c, c.global()[v::__lettering_font_data], name, self);
    c.self()[v::__glyph_data_grid] = ksl::ds_grid_create(c, glyphs, glyph::kPropertyCount);
    c.self()[v::__glyphs_map] = ksl::ds_map_create(c);
    c.self()[v::__is_krutidev] = false;
    c.self()[v::__msdf] = c.arg(2);
    c.self()[v::__msdf_pxrange] = Value();
    c.self()[v::__superfont] = false;
    c.self()[v::__scale] = 1;
    c.self()[v::__height] = 0;
    c.self()[v::__style_regular] = Value();
    c.self()[v::__style_bold] = Value();
    c.self()[v::__style_italic] = Value();
    c.self()[v::__style_bold_italic] = Value();
    return {};
}

// Everything but the name, and the style family only when asked; the target keeps its own grid
// and map, which take this record's size and entries.
KSL_METHOD(__lettering_class_font, __copy_to)
{
    const Value target = c.arg(0);
    const bool styles = bool(c.arg(1));
    const Value self = c.self();
    const Value names = ksl::variable_struct_get_names(c, self);
    const int count = ksl::array_length(c, names).i32();
    for (int i = 0; i < count; ++i) {
        const Value name = names[i];
        if (name == "__glyphs_map")
            ksl::ds_map_copy(c, ksl::at(target, v::__glyphs_map), c.self()[v::__glyphs_map]);
        else if (name == "__glyph_data_grid")
            ksl::ds_grid_copy(c, ksl::at(target, v::__glyph_data_grid), c.self()[v::__glyph_data_grid]);
        else if (!(name == "__name") && (styles || !IsStyleMember(name)))
            ksl::variable_struct_set(c, target, name, ksl::variable_struct_get(c, self, name));
    }
    return {};
}

// The space glyph's quad height; a font without a space stops at the look-up.
KSL_METHOD(__lettering_class_font, __calculate_font_height)
{
    const int space = Value(ksl::ds_map_find_value(c, c.self()[v::__glyphs_map], 32)).i32();
    const Value height = ksl::ds_grid_get(c, c.self()[v::__glyph_data_grid], space, glyph::height);
    c.self()[v::__height] = height;
    return height;
}

KSL_METHOD(__lettering_class_font, __clear)
{
    if (!(Value(c.self()[v::__superfont]) == true)) __lettering_error(c, "Cannot clear non-superfont fonts");
    ksl::ds_map_clear(c, c.self()[v::__glyphs_map]);
    c.self()[v::__msdf_pxrange] = Value();
    c.self()[v::__msdf] = Value();
    c.self()[v::__height] = 0;
    return {};
}

KSL_METHOD(__lettering_class_font, __destroy)
{
    ksl::ds_map_destroy(c, c.self()[v::__glyphs_map]);
    ksl::ds_grid_destroy(c, c.self()[v::__glyph_data_grid]);
    return {};
}

KSL_VAR(__lettering_class_font)

KSL_GLOBAL_SCRIPT(__lettering_class_font)
{
    c.global()[v::__lettering_class_font] = c.method(__lettering_class_font.routine(), c.self().get());
    return {};
}
