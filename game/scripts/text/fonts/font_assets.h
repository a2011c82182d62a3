#pragma once
// What the readers of the game's font assets share: the members of the engine's font and sprite
// descriptions, and the bidirectional class a glyph of theirs gets.
#include <string>

#include "game/scripts/text/fonts/font_record.h"

KSL_DECLARE_SCRIPT(__lettering_font_add_msdf_from_project)

KSL_VAR(glyphs)
namespace v {
inline ::ksl::Var glyph_char{"char"};
}

namespace lettering {

// U+4E00 to U+9FFF are isolated without a look-up; a code the map lacks reads left to right.
inline ksl::Value BidiClass(ksl::Frame& c, const ksl::Value& bidiMap, const ksl::Value& code)
{
    if (code >= 19968 && code <= 40959) return ksl::Value::Int64(BIDI_ISOLATED);
    ksl::Value found = ksl::ds_map_find_value(c, bidiMap, code);
    return found.isUndefined() ? ksl::Value::Int64(BIDI_L2R) : found;
}

// Room for a font of the name: a record registered under it is destroyed after the warning that
// names the kind of font ("A" "font", "An" "MSDF font") and answered (undefined when there was
// none); the name becomes the default font while there is none.
inline ksl::Value MakeRoomFor(ksl::Frame& c, const ksl::Value& name, const char* article, const char* kind)
{
    const ksl::Value fonts = c.global()[v::__lettering_font_data];
    ksl::Value old;
    if (ksl::ds_map_exists(c, fonts, name)) {
        const std::string what = kind;
        __lettering_trace(c, std::string("Warning! ") + article + " " + what + " for \"", name,
                          "\" has already been added. Destroying the old " + what + " and creating a new one");
        old = ksl::ds_map_find_value(c, fonts, name);
        ksl::callMember(c, old, v::__destroy);
    }
    if (ksl::Value(c.global()[v::__lettering_default_font]).isUndefined()) c.global()[v::__lettering_default_font] = name;
    return old;
}

// The 18 properties of one glyph, in property order, into its column of the grid.
inline void WriteGlyph(ksl::Frame& c, const ksl::Value& grid, int index, const ksl::Value (&cells)[glyph::kPropertyCount])
{
    for (int p = 0; p < glyph::kPropertyCount; ++p) ksl::ds_grid_set(c, grid, index, p, cells[p]);
}

}  // namespace lettering
