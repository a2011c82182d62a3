// The project's fonts as the text library reads them at start-up: glyph properties and classes,
// Krutidev tags, replacement, the scale-back of fonts rasterised below their size, and a font
// without a space.
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/FontAssets.h"

using ksl::Value;
using texttest::FixtureFont;
using texttest::GlyphProperty;

KSL_DECLARE_SCRIPT(__lettering_font_add_from_project)
KSL_VAR(message)

namespace {

using datawriter::GlyphDesc;

// A space of the height, and "A" drawn 3 to the right of the pen.
std::vector<GlyphDesc> SpaceAndA(int16_t spaceHeight)
{
    // In each entry the fourth and fifth numbers are width and height, the sixth is the advance
    // and the seventh the offset from the pen. Only the space's height varies, because that height
    // is what the scaling tests turn on.
    return {{' ', 0, 0, 4, spaceHeight, 4, 0, {}}, {'A', 2, 3, 6, 12, 6, 3, {}}};
}

// Each enumerator is passed to the engine as a font index, so the order here must match the order
// of kFonts. Inserting a font in one list alone would make later tests read the wrong font.
enum Font { kFontA, kKrutidev, kCapitals, kMixed, kCapital, kScaled, kExact, kFlat, kNoSpace };

// font_a carries codes on both sides of each end of the isolated block: 0x4DFF and 0x4E00, then
// 0x9FFF and 0xA000. The four tagged fonts share the same glyphs and differ only in tag spelling,
// so a difference in their records comes from the tag.
const std::vector<FixtureFont> kFonts = {
    {"font_a",
     16,
     {{' ', 0, 0, 4, 16, 4, 0, {}},
      {'A', 2, 3, 5, 14, 7, 3, {}},
      {0x4E00, 8, 0, 8, 16, 9, 0, {}},
      {0x9FFF, 8, 0, 8, 16, 9, 0, {}},
      {0x4DFF, 8, 0, 8, 16, 9, 0, {}},
      {0xA000, 8, 0, 8, 16, 9, 0, {}}}},
    {"font_krutidev", 12, SpaceAndA(12), {"lettering krutidev"}},
    {"font_capitals", 12, SpaceAndA(12), {"LETTERING KRUTIDEV"}},
    {"font_mixed", 12, SpaceAndA(12), {"lettering Krutidev"}},
    {"font_capital", 12, SpaceAndA(12), {"Lettering Krutidev"}},
    {"font_scaled", 16, SpaceAndA(12)},
    {"font_exact", 12, SpaceAndA(12)},
    {"font_flat", 16, SpaceAndA(0)},
    {"font_nospace", 16, {{'A', 2, 3, 6, 12, 6, 3, {}}}, {"lettering skip"}},
};

// Every test shares one set of fonts, registered at start-up, and one recorder of debug messages.
// The recorder misses the start-up messages, so a test that checks a warning registers the font
// again inside Run.
class LetteringProjectFonts : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        assets = [](datawriter::DataWriter& w) { texttest::WriteFontAssets(w, kFonts, {}); };
        log = &ReplaceBuiltin("show_debug_message");
    }
    int Lines(const std::string& line) const
    {
        // Counts exact matches of the whole message; each comparison adds 0 or 1.
        int count = 0;
        for (const gametest::RecordedCall& call : log->calls) count += call.args.at(0) == line;
        return count;
    }
    gametest::Recorder* log = nullptr;
};

TEST_F(LetteringProjectFonts, GlyphsTakeTheEnginesMetricsTexturePlacesAndClasses)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The expected texture coordinates are built from the glyph position the engine reports,
        // since the place of a font on its texture page is not fixed by the descriptions above.
        const Value info = ksl::font_get_info(c, kFontA);
        const Value a = ksl::variable_struct_get(c, ksl::variable_struct_get(c, info, "glyphs"), "A");
        const Value texture = ksl::font_get_texture(c, kFontA);
        const Value tw = ksl::texture_get_texel_width(c, texture), th = ksl::texture_get_texel_height(c, texture);
        const Value x = ksl::variable_struct_get(c, a, "x"), y = ksl::variable_struct_get(c, a, "y");
        const Value u0 = x * tw, v0 = y * th;
        // Values are compared as strings so that one table can hold text, numbers, a texture and
        // empty values. The left offset is the pen offset negated, and font_height follows the
        // glyph's own 14 rather than the space's 16.
        const struct {
            int property;
            Value expected;
        } rows[] = {
            {glyph::character, "A"},  {glyph::unicode, 65},      {glyph::bidi, 3},         {glyph::x_offset, 3},
            {glyph::y_offset, 0},     {glyph::width, 5},         {glyph::height, 14},      {glyph::font_height, 14},
            {glyph::separation, 7},   {glyph::left_offset, -3},  {glyph::scale, 1},        {glyph::texture, texture},
            {glyph::u0, u0},          {glyph::u1, u0 + 5 * tw},  {glyph::v0, v0},          {glyph::v1, v0 + 14 * th},
            {glyph::msdf_pxrange, {}}, {glyph::bilinear, {}},
        };
        for (const auto& row : rows)
            EXPECT_EQ(GlyphProperty(c, "font_a", 'A', row.property).str(), row.expected.str()) << "property " << row.property;

        const struct {
            int code;
            int64_t bidi;
        } classes[] = {{' ', BIDI_WHITESPACE}, {0x4E00, BIDI_ISOLATED}, {0x9FFF, BIDI_ISOLATED},
                       {0x4DFF, BIDI_L2R},     {0xA000, BIDI_L2R}};
        for (const auto& row : classes) {
            const Value bidi = GlyphProperty(c, "font_a", row.code, glyph::bidi);
            // The kind is checked apart from the number, so a class stored as another numeric kind
            // fails even when its value is equal.
            EXPECT_EQ(RValue_GetKind(&bidi.v), KIND_INT64) << row.code;
            EXPECT_EQ(bidi.i64(), row.bidi) << row.code;
        }
        EXPECT_EQ(ksl::at(texttest::FontRecord(c, "font_a"), v::__height).real(), 16);
        EXPECT_EQ(Value(c.global()[v::__lettering_default_font]).str(), "lettering_fallback_font");
    });
}

TEST_F(LetteringProjectFonts, AddingAgainReplacesTheRecordAndAsksTheClassMapOutsideTheIsolatedBlock)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value fonts = c.global()[v::__lettering_font_data];
        const Value before = texttest::FontRecord(c, "font_a");
        const Value count = ksl::ds_map_size(c, fonts);
        const Value bidi = ksl::at(Value(c.global()[v::__lettering_glyph_data]), v::__bidi_map);
        // Both codes get a class that neither had before. 0x4E00 must still come out isolated,
        // which shows the block is decided without the map, while 0x4DFF must pick up the new
        // entry.
        for (int code : {0x4E00, 0x4DFF}) ksl::ds_map_set(c, bidi, code, Value::Int64(BIDI_R2L));
        __lettering_font_add_from_project(c, kFontA);
        // An unchanged count together with a different record object shows that the entry was
        // replaced under its name, not added beside the old one.
        EXPECT_EQ(ksl::ds_map_size(c, fonts).real(), count.real());
        EXPECT_NE(texttest::FontRecord(c, "font_a").object(), before.object());
        EXPECT_EQ(GlyphProperty(c, "font_a", 0x4E00, glyph::bidi).i64(), BIDI_ISOLATED);
        EXPECT_EQ(GlyphProperty(c, "font_a", 0x4DFF, glyph::bidi).i64(), BIDI_R2L);
    });
    EXPECT_EQ(Lines("Lettering: Warning! A font for \"font_a\" has already been added. Destroying the old font and "
                    "creating a new one"),
              1);
}

TEST_F(LetteringProjectFonts, OnlyTheKrutidevTagsSpellingsShiftEveryCodeButTheSpace)
{
    const struct {
        const char* font;
        bool krutidev;
    } rows[] = {{"font_krutidev", true}, {"font_capital", true}, {"font_capitals", false}, {"font_mixed", false}};
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& row : rows) {
            const Value record = texttest::FontRecord(c, row.font);
            const Value map = ksl::at(record, v::__glyphs_map);
            // The shifted code is 65 + 65535 = 65600. The map size of 2 below then proves that no
            // unshifted "A" is left next to it.
            const int a = row.krutidev ? 65 + 65535 : 65;
            EXPECT_EQ(bool(ksl::at(record, v::__is_krutidev)), row.krutidev) << row.font;
            EXPECT_EQ(ksl::ds_map_size(c, map).i32(), 2) << row.font;
            EXPECT_TRUE(bool(ksl::ds_map_exists(c, map, 32))) << row.font;
            EXPECT_TRUE(bool(ksl::ds_map_exists(c, map, a))) << row.font;
            EXPECT_EQ(GlyphProperty(c, row.font, a, glyph::character).str(), ksl::chr(c, a).str()) << row.font;
            EXPECT_EQ(GlyphProperty(c, row.font, a, glyph::unicode).real(), a) << row.font;
        }
    });
}

TEST_F(LetteringProjectFonts, AFontRasterisedBelowItsSizeIsScaledBackUnlessItsSpaceHasNoHeight)
{
    // "A" is offset 3, 6 wide, 12 high and advances 6.
    const struct {
        // The warning's factor is space height over font size, and the scale is its reciprocal: 12
        // / 16 = 0.75 gives 4/3, so a width of 6 becomes 8. A space of height 0 gives a factor of
        // 0, which has no reciprocal; the warning is still logged but the scale stays 1.
        int index;
        const char* font;
        double scale;
        const char* warning;
    } rows[] = {
        {kScaled, "font_scaled", 4.0 / 3, "(font size = 16.0000, space height = 12.0000, scaling factor = 0.7500)"},
        {kExact, "font_exact", 1, nullptr},
        {kFlat, "font_flat", 1, "(font size = 16.0000, space height = 0.0000, scaling factor = 0.0000)"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& row : rows) {
            // Registered again where the log is seen (the start-up's comes before the harness's).
            __lettering_font_add_from_project(c, row.index);
            // Fetched after the call, because adding a font again puts a new record in place of
            // the old one.
            const Value record = texttest::FontRecord(c, row.font);
            EXPECT_DOUBLE_EQ(ksl::at(record, v::__scale).real(), row.scale) << row.font;
            // Listed in the order of the property numbers from x_offset to scale, which the loop
            // uses as indexes. The two ranges must stay the same length.
            const double unscaled[] = {3, 0, 6, 12, 12, 6, -3, 1};
            for (int p = glyph::x_offset; p <= glyph::scale; ++p)
                EXPECT_DOUBLE_EQ(GlyphProperty(c, row.font, 'A', p).real(), unscaled[p - glyph::x_offset] * row.scale)
                    << row.font << " property " << p;
        }
    });
    for (const auto& row : rows) {
        const std::string start = std::string("Lettering: Warning! Font \"") + row.font + "\" may have been scaled";
        int warnings = 0;
        for (const gametest::RecordedCall& call : log->calls) {
            // Matching on the prefix skips the replacement warning that the second registration
            // also logs.
            if (call.args.at(0).compare(0, start.size(), start) != 0) continue;
            ++warnings;
            EXPECT_EQ(call.args.at(0), start + " during compilation " + (row.warning ? row.warning : ""));
        }
        EXPECT_EQ(warnings, row.warning ? 1 : 0) << row.font;
    }
}

TEST_F(LetteringProjectFonts, AFontWithoutASpaceStopsAtItsHeight)
{
    // Stays empty if nothing is thrown, so the final comparison also fails when the font is
    // accepted.
    std::string caught;
    Run(1, [&](ksl::Frame& c, int) {
        EXPECT_TRUE(texttest::FontRecord(c, "font_nospace").isUndefined()) << "kept out at start-up by its tag";
        ksl::Try(
            c, [&] { __lettering_font_add_from_project(c, kNoSpace); },
            [&](const Value& error) { caught = Value(ksl::at(error, v::message)).str(); });
    });
    EXPECT_EQ(caught, "I32 argument is undefined");
}

}  // namespace
