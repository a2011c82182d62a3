// Sprite fonts: the glyphs a trimmed sprite's frames give in proportional and fixed spacing, the
// space the engine appends, the names the record answers under, the default font, replacement
// and the texture asked once per page.
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/FontAssets.h"

using ksl::Value;
using texttest::GlyphProperty;

// The two ways to add a sprite font are called here as plain functions with a frame. The _ext form
// takes a string whose characters map to the frames in order; the other takes the code point of
// the first frame and counts up from it. Both give a font record that can be reached by the
// sprite's name, and the tests read glyph properties from it after each call. Adding the same
// sprite again replaces the record, so values read earlier describe the old font.
KSL_DECLARE_SCRIPT(__lettering_font_add_sprite)
KSL_DECLARE_SCRIPT(__lettering_font_add_sprite_ext)

namespace {

// Thirteen characters for thirteen frames, so a digit's value is also its frame number and "." is
// frame 12.
constexpr char kDigits[] = "0123456789,:.";
constexpr int kFirstKana = 12353;
// A value the test can tell apart from a page index: drawn glyphs must carry this texture, while
// the appended space carries the page index.
constexpr int kPageTexture = 4242;

// 13 frames 8 x 12, origin (2, 3), trimmed: frame 1 is 3 columns from x 3 and starts at row 3,
// frame 0 reaches column 6; the bounding box is columns 1 to 6.
texttest::FixtureSprite ThinNumbers()
{
    texttest::FixtureSprite sprite{"thin_numbers_spr", {}, 2, 3};
    // The last four numbers are the left, top, right and bottom edges, inclusive. Frame 1 covers
    // columns 3 to 5 and rows 3 to 9, so it is 3 wide and 7 high. The top row cycles through 2, 3
    // and 4.
    for (int k = 0; k < 13; ++k)
        sprite.frames.push_back(texttest::Block(8, 12, k == 1 ? 3 : 1, 2 + k % 3, k == 0 ? 6 : 5, 9));
    return sprite;
}

class LetteringSpriteFonts : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        assets = [](datawriter::DataWriter& w) { texttest::WriteFontAssets(w, {}, {ThinNumbers()}); };
        log = &ReplaceBuiltin("show_debug_message");
        textures = &ReplaceBuiltin("sprite_get_texture");
        textures->answer = kPageTexture;
    }
    // Both point at the recorders set up above and are read after the run, when the calls of the
    // whole test have been collected.
    gametest::Recorder* log = nullptr;
    gametest::Recorder* textures = nullptr;
};

TEST_F(LetteringSpriteFonts, FramesGiveGlyphsWithTheirTrimInBothSpacings)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value sprite = ksl::asset_get_index(c, "thin_numbers_spr");
        const Value uvs = ksl::sprite_get_uvs(c, sprite, 1);
        // With no default font set, the first font added has to become the default; further down a
        // default that is already set must survive.
        c.global()[v::__lettering_default_font] = Value();
        const Value font = __lettering_font_add_sprite_ext(c, sprite, kDigits, true, 1);
        EXPECT_EQ(Value(c.global()[v::__lettering_default_font]).str(), "thin_numbers_spr");
        const Value record = texttest::FontRecord(c, "thin_numbers_spr");
        const Value engineName = ksl::font_get_name(c, font);
        EXPECT_EQ(engineName.str().rfind("__newfont", 0), 0u) << "the engine font's index: " << font.str();
        // The record is shared, not copied: the sprite name and the engine's own font name lead to
        // the same object.
        EXPECT_EQ(texttest::FontRecord(c, engineName).object(), record.object());
        // Thirteen frames and the space the engine appends.
        EXPECT_EQ(ksl::ds_map_size(c, ksl::at(record, v::__glyphs_map)).i32(), 14);

        // "1" is frame 1: cut 3 from the left and 3 from the top, 3 wide and 7 high.
        const struct {
            int property;
            Value expected;
        } proportional[] = {
            {glyph::character, "1"}, {glyph::unicode, '1'},     {glyph::bidi, 3},         {glyph::x_offset, -2},
            {glyph::y_offset, 0},    {glyph::width, 3},         {glyph::height, 7},       {glyph::font_height, 12},
            {glyph::separation, 4},  {glyph::left_offset, 0},   {glyph::scale, 1},        {glyph::texture, kPageTexture},
            {glyph::u0, uvs[0]},     {glyph::u1, uvs[2]},       {glyph::v0, uvs[1]},      {glyph::v1, uvs[3]},
            {glyph::msdf_pxrange, {}}, {glyph::bilinear, {}},
        };
        // Values are compared as text because the table mixes strings, numbers and undefined, the
        // last written as empty braces. In proportional spacing the x offset is just the origin,
        // -2, and the separation is the glyph's width plus the argument, 3 + 1 = 4. The y offset
        // is the top trim less the origin, 3 - 3 = 0.
        for (const auto& row : proportional)
            EXPECT_EQ(GlyphProperty(c, "thin_numbers_spr", '1', row.property).str(), row.expected.str())
                << "property " << row.property;
        EXPECT_EQ(GlyphProperty(c, "thin_numbers_spr", '2', glyph::y_offset).real(), 1) << "frame 2 is cut 4 from the top";
        // The space the engine appended: no image, a page index for its texture.
        const Value frame0 = ksl::variable_struct_get(c, ksl::sprite_get_info(c, sprite), "frames")[0];
        // Listed in the order of the property constants from x_offset to scale, because the loop
        // uses the property number as the index. Width and separation are both 7: the bounding box
        // is 6 wide and the separation argument is 1.
        const double space[] = {-2, -3, 7, 12, 12, 7, 0, 1};
        for (int p = glyph::x_offset; p <= glyph::scale; ++p)
            EXPECT_EQ(GlyphProperty(c, "thin_numbers_spr", ' ', p).real(), space[p - glyph::x_offset]) << "space " << p;
        EXPECT_EQ(GlyphProperty(c, "thin_numbers_spr", ' ', glyph::texture).str(),
                  ksl::variable_struct_get(c, frame0, "texture").str());

        c.global()[v::__lettering_default_font] = "other";
        // Adding the sprite again with fixed spacing replaces the first font. From here the
        // sprite's name leads to the new record.
        const Value fixed = __lettering_font_add_sprite_ext(c, sprite, kDigits, false, 1);
        EXPECT_EQ(Value(c.global()[v::__lettering_default_font]).str(), "other");
        EXPECT_FALSE(bool(ksl::ds_map_exists(c, c.global()[v::__lettering_font_data], engineName)))
            << "the replaced record's engine name goes with it";
        EXPECT_EQ(texttest::FontRecord(c, ksl::font_get_name(c, fixed)).object(),
                  texttest::FontRecord(c, "thin_numbers_spr").object());
        // Fixed spacing keeps the glyph at its place in the full sprite: x offset 3 - 2 = 1, left
        // offset minus the trim of 3, and separation 8 + 1 = 9. The width stays 3 because the
        // image itself is the same.
        for (const auto& [property, expected] :
             {std::pair{glyph::x_offset, 1}, {glyph::left_offset, -3}, {glyph::separation, 9}, {glyph::width, 3}})
            EXPECT_EQ(GlyphProperty(c, "thin_numbers_spr", '1', property).real(), expected) << "fixed " << property;
    });
    EXPECT_EQ(textures->calls.size(), 1u) << "one page, asked once for both fonts";
    // Only the second addition replaces anything, so the warning must appear exactly once.
    int replaced = 0;
    for (const gametest::RecordedCall& call : log->calls)
        replaced += call.args.at(0) == "Lettering: Warning! A spritefont for \"thin_numbers_spr\" has already been "
                                       "added. Destroying the old spritefont and creating a new one";
    EXPECT_EQ(replaced, 1);
}

TEST_F(LetteringSpriteFonts, TheAppendedSpaceAdvancesTheBoundingBoxOrTheSpriteWidth)
{
    // Bounding box 6 wide, sprite 8 wide, separation 1.
    const struct {
        bool mapping;
        bool proportional;
        // Proportional rows expect 6 + 1 = 7 and fixed rows 8 + 1 = 9, whichever of the two
        // functions adds the font.
        double advance;
    } rows[] = {{true, true, 7}, {true, false, 9}, {false, true, 7}, {false, false, 9}};
    Run(1, [&](ksl::Frame& c, int) {
        const Value sprite = ksl::asset_get_index(c, "thin_numbers_spr");
        for (const auto& row : rows) {
            if (row.mapping) __lettering_font_add_sprite_ext(c, sprite, kDigits, row.proportional, 1);
            else __lettering_font_add_sprite(c, sprite, kFirstKana, row.proportional, 1);
            // The map is fetched anew in each pass, since each addition replaces the record and
            // the map that belonged to it.
            const Value map = ksl::at(texttest::FontRecord(c, "thin_numbers_spr"), v::__glyphs_map);
            EXPECT_EQ(ksl::ds_map_size(c, map).i32(), 14) << row.mapping << row.proportional;
            // The last frame shows that the mapping reached the end: "." for the string, and 12353
            // + 12 = 12365 for the run of code points.
            EXPECT_TRUE(bool(ksl::ds_map_exists(c, map, row.mapping ? '.' : kFirstKana + 12)));
            EXPECT_EQ(GlyphProperty(c, "thin_numbers_spr", ' ', glyph::separation).real(), row.advance)
                << row.mapping << row.proportional;
        }
    });
}

}  // namespace
