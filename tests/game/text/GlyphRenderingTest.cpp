// The text library's vertex formats and forced texture filtering.
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "runner/Graphics/VertexFormat.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::InFrame;
using texttest::MakeFont;

// Two independent checks. One looks up the vertex formats through the ids held in the library's
// globals and compares stride, offsets and usages with a table. The other makes fonts inside a
// frame, runs the filtering script on them by name and reads the result from each font's own glyph
// grid, through the record kept from its making.
KSL_DECLARE_SCRIPT(lettering_font_force_bilinear_filtering)

namespace {

class LetteringGlyphRendering : public texttest::TextGame {
protected:
    // The grid's first coordinate is the glyph and its second the property. The record must be an
    // object that has the grid member, since the lookup is dereferenced at once.
    static Value Cell(const Value& record, int glyph, int property)
    {
        return Builtin("ds_grid_get", {Value::Copy(*record.object()->FindMemberByName("__glyph_data_grid")), glyph,
                                       property});
    }
};

// The semantic index tells apart elements of the same usage, such as the two colours at offsets 24
// and 36.
struct Element {
    int offset;
    int usage;
    unsigned semanticIndex;
};

TEST_F(LetteringGlyphRendering, TheGlyphAndPassThroughFormatsLayTheirElementsOut)
{
    struct Case {
        const char* global;
        int stride;
        std::vector<Element> elements;
    };
    // Each offset is the sum of the sizes before it: 12 for a position of three floats, 12 for the
    // normal, 4 for a colour, 8 for the texture coordinates and 4 for the second colour make 44.
    // The pass-through position has two floats, so 8 + 4 + 8 = 20.
    const Case cases[] = {
        {"__lettering_vertex_format",
         44,
         {{0, VERTEX_USAGE_POSITION, 0},
          {12, VERTEX_USAGE_NORMAL, 0},
          {24, VERTEX_USAGE_COLOUR, 0},
          {28, VERTEX_USAGE_TEXCOORD, 0},
          {36, VERTEX_USAGE_COLOUR, 1}}},
        {"__lettering_passthrough_vertex_format",
         20,
         {{0, VERTEX_USAGE_POSITION, 0}, {8, VERTEX_USAGE_COLOUR, 0}, {12, VERTEX_USAGE_TEXCOORD, 0}}},
    };
    for (const Case& test : cases) {
        const VertexFormat* format = VertexFormat_Find(Global(test.global).i32());
        ASSERT_NE(format, nullptr) << test.global;
        EXPECT_EQ(format->byteSize, test.stride) << test.global;
        // Stops the test on a different count, as the loop indexes both lists by the expected one.
        ASSERT_EQ(format->elements.size(), test.elements.size()) << test.global;
        for (size_t i = 0; i < test.elements.size(); ++i) {
            EXPECT_EQ(format->elements[i].offset, test.elements[i].offset) << test.global << " " << i;
            EXPECT_EQ(format->elements[i].usage, test.elements[i].usage) << test.global << " " << i;
            EXPECT_EQ(format->inputElements[i].semanticIndex, test.elements[i].semanticIndex) << test.global << " " << i;
        }
    }
}

TEST_F(LetteringGlyphRendering, ForcedFilteringSetsEveryGlyphIndexOfTheFont)
{
    Value plain, msdf, super;
    InFrame([&](ksl::Frame& c) {
        plain = MakeFont(c, {"plain", texttest::GlyphRun(32, 34)});
        msdf = MakeFont(c, {"msdf", texttest::GlyphRun(32, 33), 16, true, 4});
        // A super-font's glyphs start at index 1; index 0 is never used.
        super = MakeFont(c, {"super", {{0}, {32}, {65}, {66}}});
        // Drops the entry of code 0 and maps the others by hand: 32 to index 1, 65 to 2 and 66 to
        // 3.
        ksl::ds_map_delete(c, ksl::at(super, v::__glyphs_map), 0);
        for (int index = 1; index <= 3; ++index)
            ksl::ds_map_set(c, ksl::at(super, v::__glyphs_map), index == 1 ? 32 : 64 + index - 1, index);
    });

    Run(ksl_Script_lettering_font_force_bilinear_filtering, nullptr, "plain", true);
    Run(ksl_Script_lettering_font_force_bilinear_filtering, nullptr, "msdf", false);
    Run(ksl_Script_lettering_font_force_bilinear_filtering, nullptr, "super", true);
    for (int index = 0; index < 3; ++index) EXPECT_EQ(Cell(plain, index, glyph::bilinear).str(), "1") << index;
    // Runs include their last code, so 32 to 33 is two glyphs and 32 to 34 above is three.
    for (int index = 0; index < 2; ++index) EXPECT_EQ(Cell(msdf, index, glyph::bilinear).str(), "0") << index;
    for (int index = 1; index <= 3; ++index) EXPECT_EQ(Cell(super, index, glyph::bilinear).str(), "1") << index;

    // Leaving the argument out clears the setting to undefined, which is not the same as false.
    Run(ksl_Script_lettering_font_force_bilinear_filtering, nullptr, "plain");
    for (int index = 0; index < 3; ++index) EXPECT_TRUE(Cell(plain, index, glyph::bilinear).isUndefined()) << index;
    EXPECT_EQ(Cell(plain, 0, glyph::unicode).real(), 32) << "only the filtering row";

    // An unknown font name raises an error.
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_force_bilinear_filtering, nullptr, "x", true); }),
              "Lettering:\nFont \"x\" not found\n ");
}

}  // namespace
