// Fonts made in code for the text tests.
#include "tests/game/text/SyntheticFont.h"

#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;


namespace {
// Builds font records directly from glyph lists and gives tests a script frame to do it in. The
// body to run is handed over through this pointer and not as a script argument: InFrame stores the
// address, the script below calls the body with its frame, and InFrame clears the pointer
// afterwards.
const std::function<void(ksl::Frame&)>* s_body = nullptr;
}  // namespace

KSL_SCRIPT(texttest_in_frame)
{
    (*s_body)(c);
    return {};
}

namespace texttest {

double FakeTexture(int page) { return 7000 + page; }

std::vector<SyntheticGlyph> GlyphRun(int first, int last)
{
    std::vector<SyntheticGlyph> glyphs;
    for (int code = first; code <= last; ++code) glyphs.push_back({code});
    return glyphs;
}

Value MakeFont(ksl::Frame& c, const SyntheticFont& font)
{
    const Value record = __lettering_class_font(c, font.name, int(font.glyphs.size()), font.msdf);
    ksl::at(record, v::__msdf_pxrange) = font.pxrange;
    const Value grid = ksl::at(record, v::__glyph_data_grid);
    const Value map = ksl::at(record, v::__glyphs_map);
    const Value bidi = ksl::at(c.global()[v::__lettering_glyph_data], v::__bidi_map);
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const SyntheticGlyph& g = font.glyphs[i];
        const Value classed = ksl::ds_map_find_value(c, bidi, g.code);
        // In property order, so entry p goes to grid row p. A code without an entry in the bidi
        // map, such as 'A', is stored as left to right.
        const Value cells[glyph::kPropertyCount] = {
            ksl::chr(c, g.code), g.code, classed == Value() ? Value::Int64(BIDI_L2R) : classed, 0, 0, g.width,
            g.height, font.fontHeight, g.separation, 0, 1, FakeTexture(g.page), 0, 0.5, 0, 0.5,
            font.msdf ? font.pxrange : Value(), Value()};
        for (int p = 0; p < glyph::kPropertyCount; ++p) ksl::ds_grid_set(c, grid, int(i), p, cells[p]);
        ksl::ds_map_set(c, map, g.code, int(i));
    }
    // Measured only when code 32 is present; otherwise the record keeps the height its constructor
    // gave it, whatever fontHeight says.
    if (ksl::ds_map_exists(c, map, 32)) ksl::callMember(c, record, v::__calculate_font_height);
    return record;
}

void InFrame(const std::function<void(ksl::Frame& c)>& body)
{
    s_body = &body;
    Value result;
    ksl_Script_texttest_in_frame(nullptr, nullptr, &result.v, 0, nullptr);
    s_body = nullptr;
}

}  // namespace texttest
