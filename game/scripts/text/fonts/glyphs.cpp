// Per-glyph data of a registered font for game code: one property of one glyph, a change to one
// glyph or to all of them, and the character codes a font covers as ranges. The space glyph's
// width and advance are kept equal whenever either changes.
#include <cstdio>

#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

KSL_VAR(lettering_glyph_get)
KSL_VAR(lettering_glyph_set)
KSL_VAR(lettering_font_get_glyph_ranges)

namespace {

constexpr int kSpace = 32;

// The other of the space glyph's width and advance, when the property is one of them.
int LinkedSpaceProperty(int property)
{
    if (property == glyph::separation) return glyph::width;
    if (property == glyph::width) return glyph::separation;
    return -1;
}

// Eight upper-case hexadecimal digits of the code's low 32 bits.
Value HexCode(const Value& code)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code.i64() & 0xFFFFFFFF));
    return text;
}

Value Range(ksl::Frame& c, const Value& first, const Value& last, bool hex)
{
    Value range = ksl::array_create(c, 2);
    range[0] = hex ? HexCode(first) : first;
    range[1] = hex ? HexCode(last) : last;
    return range;
}

}  // namespace

// The name is not checked: an unknown font stops at reading its grid.
KSL_SCRIPT(lettering_glyph_get)
{
    const Value font = c.arg(0), character = c.arg(1), property = c.arg(2);
    const Value record = ksl::ds_map_find_value(c, c.global()[v::__lettering_font_data], font);
    const Value grid = ksl::at(record, v::__glyph_data_grid);
    const Value index = ksl::ds_map_find_value(c, ksl::at(record, v::__glyphs_map), ksl::ord(c, character));
    if (index == Value()) {
        __lettering_error(c, "Character \"", character, "\" not found for font \"", font, "\"");
        return {};
    }
    return ksl::ds_grid_get(c, grid, index, property);
}

// "all" or -3 (anything equal to it) changes every glyph and answers undefined; otherwise the
// one glyph's new value.
KSL_SCRIPT(lettering_glyph_set)
{
    const Value font = c.arg(0), character = c.arg(1), property = c.arg(2), value = c.arg(3);
    const bool relative = c.arg(4) == Value() ? false : bool(c.arg(4));
    const Value fonts = c.global()[v::__lettering_font_data];
    if (!ksl::ds_map_exists(c, fonts, font)) {
        __lettering_error(c, "Font \"", font, "\" not found");
        return {};
    }
    const Value record = ksl::ds_map_find_value(c, fonts, font);
    const Value grid = ksl::at(record, v::__glyph_data_grid);
    const Value map = ksl::at(record, v::__glyphs_map);
    const int linked = LinkedSpaceProperty(property.i32());

    if (character == -3 || character == "all") {
        const Value last = ksl::ds_grid_width(c, grid) - 1;
        if (relative) ksl::ds_grid_add_region(c, grid, 0, property, last, property, value);
        else ksl::ds_grid_set_region(c, grid, 0, property, last, property, value);
        const Value space = ksl::ds_map_find_value(c, map, kSpace);
        if (space == Value()) {
            __lettering_error(c, "Space character not found for font \"", font, "\"");
            return {};
        }
        if (linked >= 0) ksl::ds_grid_set(c, grid, space, linked, ksl::ds_grid_get(c, grid, space, property));
        return {};
    }

    const Value code = ksl::ord(c, character);
    const Value index = ksl::ds_map_find_value(c, map, code);
    if (index == Value()) {
        __lettering_error(c, "Character \"", character, "\" not found for font \"", font, "\"");
        return {};
    }
    const Value stored = relative ? ksl::ds_grid_get(c, grid, index, property) + value : value;
    ksl::ds_grid_set(c, grid, index, property, stored);
    if (code == kSpace && linked >= 0) ksl::ds_grid_set(c, grid, index, linked, stored);
    return stored;
}

KSL_SCRIPT(lettering_font_get_glyph_ranges)
{
    const Value font = c.arg(0);
    const bool hex = c.arg(1) == Value() ? false : bool(c.arg(1));
    const Value record = ksl::ds_map_find_value(c, c.global()[v::__lettering_font_data], font);
    if (record == Value()) {
        __lettering_error(c, "Font \"", font, "\" not found");
        return ksl::array_create(c, 0);
    }
    // Into an array of our own: an empty map leaves the one-argument form without an array.
    const Value codes = ksl::ds_map_keys_to_array(c, ksl::at(record, v::__glyphs_map), ksl::array_create(c, 0));
    ksl::array_sort(c, codes, true);
    Value start = codes[0], end = codes[0];
    Value ranges = ksl::array_create(c, 0);
    const int count = codes.length();
    for (int i = 1; i < count; ++i) {
        const Value code = codes[i];
        if (code > end + 1) {
            ksl::array_push(c, ranges, Range(c, start, end, hex));
            start = code;
        }
        end = code;
    }
    ksl::array_push(c, ranges, Range(c, start, end, hex));
    return ranges;
}

KSL_GLOBAL_SCRIPT(lettering_glyphs)
{
    c.global()[v::lettering_glyph_get] = c.method(ksl_Script_lettering_glyph_get, c.self().get());
    c.global()[v::lettering_glyph_set] = c.method(ksl_Script_lettering_glyph_set, c.self().get());
    c.global()[v::lettering_font_get_glyph_ranges] = c.method(ksl_Script_lettering_font_get_glyph_ranges, c.self().get());
    return {};
}
