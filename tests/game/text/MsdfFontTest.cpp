// MSDF fonts and the registration of every font of the project: which fonts the start-up
// registers, a sprite tagged twice, an MSDF tag on a font, and the glyphs an MSDF description
// gives.
#include <cstdio>
#include <fstream>
#include <string>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/FontAssets.h"

using ksl::Value;
using texttest::FixtureFont;
using texttest::GlyphProperty;

KSL_DECLARE_SCRIPT(__lettering_font_add_all_from_project)
KSL_DECLARE_SCRIPT(__lettering_font_add_msdf_from_project)
KSL_VAR(message)

namespace {

using datawriter::GlyphDesc;

const std::vector<GlyphDesc> kSpaceAndA = {{' ', 0, 0, 4, 12, 4, 0, {}}, {'A', 2, 3, 6, 12, 6, 0, {}}};

// "A" 10 to 30 across and 20 to 50 up the 64-pixel atlas, "B" twice (the later advancing 1 em),
// the space without bounds.
const char kDescription[] = R"({"atlas": {"size": 32, "distanceRange": 4},
  "metrics": {"lineHeight": 1.25},
  "glyphs": [
    {"unicode": 65, "advance": 0.55, "planeBounds": {"left": 0.05, "top": 0.8, "right": 0.5, "bottom": 0},
     "atlasBounds": {"left": 10, "right": 30, "top": 50, "bottom": 20}},
    {"unicode": 66, "advance": 0.5},
    {"unicode": 32, "advance": 0.3},
    {"unicode": 66, "advance": 1}
  ]})";
const char kNoSpace[] = R"({"atlas": {"size": 32, "distanceRange": 4}, "metrics": {"lineHeight": 1.25},
  "glyphs": [{"unicode": 65, "advance": 0.55}]})";

texttest::FixtureSprite MsdfSprite(std::vector<std::string> tags)
{
    return {"msdf_a", {texttest::Block(64, 64, 0, 0, 63, 63)}, 0, 0, false, std::move(tags)};
}

class LetteringMsdfFonts : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        assets = [](datawriter::DataWriter& w) {
            texttest::WriteFontAssets(w, {{"font_a", 12, kSpaceAndA}}, {MsdfSprite({"lettering msdf"})});
        };
        Describe("msdf_a.json", kDescription);
    }
    void Describe(const std::string& file, const char* text) const
    {
        std::ofstream(programDir + "/" + file, std::ios::binary) << text;
    }
    void Forget(const std::string& file) const { std::remove((programDir + "/" + file).c_str()); }
    // The message of the error the body raises; empty when it raises none.
    static std::string Caught(ksl::Frame& c, const std::function<void()>& body)
    {
        std::string caught;
        ksl::Try(c, body, [&](const Value& error) { caught = Value(ksl::at(error, v::message)).str(); });
        return caught;
    }
};

TEST_F(LetteringMsdfFonts, GlyphsArePlacedFromTheDescriptionInPixelsOfTheEmSize)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value record = texttest::FontRecord(c, "msdf_a");
        EXPECT_TRUE(bool(ksl::at(record, v::__msdf)));
        EXPECT_EQ(ksl::at(record, v::__msdf_pxrange).real(), 4);
        EXPECT_EQ(ksl::at(record, v::__height).real(), 40);
        const Value sprite = ksl::asset_get_index(c, "msdf_a");
        const Value uvs = ksl::sprite_get_uvs(c, sprite, 0);
        // Kept whole: the sprite's own corners, which the bounds, one pixel in, divide.
        const auto u = [&](double f) { return (uvs[0] + (uvs[2] - uvs[0]) * f).real(); };
        const auto vv = [&](double f) { return (uvs[1] + (uvs[3] - uvs[1]) * f).real(); };
        const struct {
            int property;
            double expected;
        } rows[] = {
            {glyph::unicode, 65},     {glyph::bidi, 3},           {glyph::x_offset, 1.6},   {glyph::y_offset, 6.4},
            {glyph::width, 18},       {glyph::height, 28},        {glyph::font_height, 40}, {glyph::separation, 18},
            {glyph::left_offset, -2.6}, {glyph::scale, 1},        {glyph::u0, u(11 / 64.0)}, {glyph::u1, u(29 / 64.0)},
            {glyph::v0, vv(15 / 64.0)}, {glyph::v1, vv(43 / 64.0)}, {glyph::msdf_pxrange, 4}, {glyph::bilinear, 1},
        };
        for (const auto& row : rows)
            EXPECT_NEAR(GlyphProperty(c, "msdf_a", 'A', row.property).real(), row.expected, 1e-9)
                << "property " << row.property;
        EXPECT_EQ(GlyphProperty(c, "msdf_a", 'A', glyph::character).str(), "A");
        EXPECT_EQ(GlyphProperty(c, "msdf_a", 'A', glyph::texture).str(), ksl::sprite_get_texture(c, sprite, 0).str());
        // The space: no bounds, as wide as it advances (round(9.6)) and a line high.
        for (const auto& [property, expected] : {std::pair{glyph::x_offset, 0.0}, {glyph::width, 10.0},
                                                 {glyph::separation, 10.0}, {glyph::height, 40.0}})
            EXPECT_EQ(GlyphProperty(c, "msdf_a", ' ', property).real(), expected) << "space property " << property;
        // "B" twice: both take an index, the map keeps the later.
        const Value map = ksl::at(record, v::__glyphs_map);
        EXPECT_EQ(ksl::ds_map_size(c, map).i32(), 3);
        EXPECT_EQ(ksl::ds_map_find_value(c, map, 'B').real(), 3);
        EXPECT_EQ(GlyphProperty(c, "msdf_a", 'B', glyph::separation).real(), 32);
    });
}

TEST_F(LetteringMsdfFonts, TheDescriptionIsFoundWithOrWithoutItsExtensionAndMustHaveASpace)
{
    std::string withoutExtension, missing, noSpace;
    Run(1, [&](ksl::Frame& c, int) {
        const Value sprite = ksl::asset_get_index(c, "msdf_a");
        Forget("msdf_a.json");
        Describe("msdf_a", kDescription);
        withoutExtension = Caught(c, [&] { __lettering_font_add_msdf_from_project(c, sprite); });
        EXPECT_EQ(GlyphProperty(c, "msdf_a", 'A', glyph::width).real(), 18);
        // Without a space the record is made; without a file it is not (after the old one is gone).
        Describe("msdf_a.json", kNoSpace);
        noSpace = Caught(c, [&] { __lettering_font_add_msdf_from_project(c, sprite); });
        Forget("msdf_a");
        Forget("msdf_a.json");
        missing = Caught(c, [&] { __lettering_font_add_msdf_from_project(c, sprite); });
    });
    EXPECT_EQ(withoutExtension, "");
    EXPECT_EQ(missing, "Lettering:\nCould not find \"msdf_a.json\"\nPlease add it to the project's Included Files\n ");
    EXPECT_EQ(noSpace, "Lettering:\nSpace character not found in character string for MSDF font \"msdf_a\"\n ");
}

using LetteringProjectRegistration = LetteringMsdfFonts;

TEST_F(LetteringProjectRegistration, RegistersFontsUpToTheFirstGapButTheSkippedAndEveryMsdfTagOfASprite)
{
    assets = [](datawriter::DataWriter& w) {
        texttest::WriteFontAssets(w,
                                  {{"font_shouted", 12, kSpaceAndA, {"LETTERING SKIP"}},
                                   {"font_b", 12, kSpaceAndA, {"lettering skip please"}},
                                   {"__newfont12", 12, kSpaceAndA},
                                   {"__newfon", 12, kSpaceAndA},
                                   {"font_plain", 12, kSpaceAndA},
                                   {"font_missing", 12, kSpaceAndA, {}, false},
                                   {"font_after_gap", 12, kSpaceAndA}},
                                  {MsdfSprite({"lettering msdf", "letteringmsdf"})});
    };
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    std::string misplaced;
    Run(1, [&](ksl::Frame& c, int) {
        const Value fonts = c.global()[v::__lettering_font_data];
        const Value names = ksl::ds_map_keys_to_array(c, fonts, ksl::array_create(c, 0));
        ksl::array_sort(c, names, true);
        EXPECT_EQ(names.str(), "[ \"__newfon\",\"font_b\",\"font_plain\",\"msdf_a\" ]");
        EXPECT_EQ(Value(c.global()[v::__lettering_default_font]).str(), "lettering_fallback_font");
        // Again from an empty registry where the log is seen (the start-up's comes before the
        // harness's): the sprite's second tag replaces the font its first made.
        ksl::ds_map_clear(c, fonts);
        __lettering_font_add_all_from_project(c);
        EXPECT_EQ(ksl::ds_map_size(c, fonts).i32(), 4);
        // Tagged as an MSDF font, a font asset stops the walk over the tagged assets.
        ksl::asset_add_tags(c, "font_b", "Lettering MSDF");
        misplaced = Caught(c, [&] { __lettering_font_add_all_from_project(c); });
    });
    int replaced = 0;
    for (const gametest::RecordedCall& call : log.calls)
        replaced += call.args.at(0) == "Lettering: Warning! An MSDF font for \"msdf_a\" has already been added. "
                                       "Destroying the old MSDF font and creating a new one";
    EXPECT_EQ(replaced, 1) << "once for the two tags, none after the misplaced tag";
    EXPECT_EQ(misplaced,
              "Lettering:\n\"lettering msdf\" tag should only be applied to sprite assets (\"font_b\" had the tag)\n ");
}

}  // namespace
