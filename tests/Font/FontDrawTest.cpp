// The line drawers and the text draws on the null device, read back as quads: glyph geometry
// and texture rectangles, kerning, corner colours, the corner-id switch, rotation, alignment,
// sprite fonts and the built-in font.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Graphics/Graphics_BuiltinFont.h"
#include "runner/Font/Font_Functions.h"
#include "runner/Font/Text.h"
#include "runner/Function/ArgGetters.h"
#include "tests/Font/FontFixture.h"
#include "tests/Sprite/SpriteDrawFixture.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"

namespace {

using gfxtest::DrawnVertex;

// Corners come from vertices 0 and 2 of the glyph's two triangles, so they are the glyph's own
// corners and not a bounding box: turned text must be checked through v, which keeps all six
// vertices.
struct Quad {
    float x0, y0, x1, y1;  // top-left and bottom-right corners
    float u0, v0, u1, v1;  // in page pixels
    DrawnVertex v[6];
};

// Tests draw with the fixture's font or through GR_Text, then read the result back with Quads.
// Font 0 is built anew for each test, so a test may change its fields freely.
class FontDrawTest : public spritetest::SpriteDrawTest, public fonttest::FontTableFixture {
protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        GR_SkipCulling = true;
        // Glyphs "a" (1, 1) and "b" (13, 1) 10 x 12 advancing 10; "b" kerns -2 after "a"; "n" 7 wide.
        std::vector<datawriter::GlyphDesc> glyphs = fonttest::EvenGlyphs("ab", 10, 12);
        glyphs[1].kerning = {{'a', -2}};
        // "n" has an odd advance of 7 to show how centring rounds. "o" is 6 wide with an advance
        // of 8 and an offset of 2, so width, advance and offset can be told apart.
        glyphs.push_back({'n', 40, 1, 7, 12, 7, 0, {}});
        glyphs.push_back({'o', 50, 1, 6, 12, 8, 2, {}});
        UseFont(glyphs);
        font = Font_Get(0);
        // The font's entry sits at (4, 2) on the fixture's page.
        entry = TexturePageEntry{4, 2, 60, 20, 0, 0, 60, 20, 60, 20, int16_t(page)};
        // The font only points at this member, so the entry has to outlive it; TearDown frees the
        // fonts while the fixture still exists.
        font->entry = &entry;
    }
    void TearDown() override
    {
        // The corner-id switch is global and changes colour bits, so leaving it on would upset
        // colour checks in later tests.
        Draw_SetCornerIds(false);
        Font_FreeAll();
        GR_Text_Shutdown();
        SpriteDrawTest::TearDown();
    }

    std::vector<Quad> Quads()
    {
        // Tests draw, read and draw again, and count on each reading to return only the quads
        // drawn since the one before.
        const std::vector<DrawnVertex> v = Vertices();
        std::vector<Quad> out;
        // Six vertices make one glyph; an incomplete group at the end is ignored.
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            // Texture coordinates are fractions of the page, and multiplying by the page size
            // turns them into pixels that can be compared with glyph cells.
            Quad q{v[i].x, v[i].y, v[i + 2].x, v[i + 2].y, v[i].u * kPageWidth, v[i].v * kPageHeight,
                   v[i + 2].u * kPageWidth, v[i + 2].v * kPageHeight, {}};
            std::copy(v.begin() + long(i), v.begin() + long(i) + 6, q.v);
            out.push_back(q);
        }
        return out;
    }

    static std::vector<uint32_t> Codes(const char* text)
    {
        // Each char is widened to one code and a zero is added, because the line drawers take no
        // length. This suits ASCII text only, as a multi-byte character would become several
        // codes.
        std::vector<uint32_t> out(text, text + std::strlen(text));
        out.push_back(0);
        return out;
    }

    CFontCL* font = nullptr;
    TexturePageEntry entry{};
};

TEST_F(FontDrawTest, AGlyphQuadHasAPixelBorderAndThePad)
{
    for (float pad : {0.0f, 0.5f}) {
        SCOPED_TRACE(pad);
        font->texelPad = pad;
        font->DrawLine(20, 30, Codes("a").data(), 0xFFFFFF, 1);
        const std::vector<Quad> q = Quads();
        ASSERT_EQ(1u, q.size());
        // The pen is at (20, 30) and the glyph 10 x 12. One border pixel on each side gives 19 to
        // 31 across and 29 to 43 down, and the pad widens that again: with 0.5 the left edge is
        // 18.5.
        EXPECT_FLOAT_EQ(19 - pad, q[0].x0);
        EXPECT_FLOAT_EQ(29 - pad, q[0].y0);
        EXPECT_FLOAT_EQ(31 + pad, q[0].x1);
        EXPECT_FLOAT_EQ(43 + pad, q[0].y1);
        // Glyph (1, 1) 10 x 12 in the entry at (4, 2), one texel around it.
        EXPECT_NEAR(4 - pad, q[0].u0, 1e-3);
        EXPECT_NEAR(2 - pad, q[0].v0, 1e-3);
        // The right edge is entry 4 + glyph 1 + width 10 + border 1 = 16, and the bottom is 2 + 1
        // + 12 + 1 = 16.
        EXPECT_NEAR(16 + pad, q[0].u1, 1e-3);
        EXPECT_NEAR(16 + pad, q[0].v1, 1e-3);
        EXPECT_EQ(0xFFFFFFFFu, q[0].v[0].colour);
    }
}

TEST_F(FontDrawTest, KerningFollowsThePreviousDrawnCharacter)
{
    const struct {
        const char* text;
        float secondLeft;
    } cases[] = {{"ab", 27}, {"bb", 29}, {"a?b", 29}, {"ob", 27}};
    // With the border pixel, "ab" puts the second quad at 20 + 10 - 2 - 1 = 27, and "bb", which
    // has no kerning, at 29. The font lacks "?", which adds neither quad nor advance but still
    // parts the pair, giving 29. "ob" gives 20 + 8 - 1 = 27, so the offset of "o" does not enter
    // its advance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        font->DrawLine(20, 30, Codes(c.text).data(), 0xFFFFFF, 1);
        const std::vector<Quad> q = Quads();
        ASSERT_EQ(2u, q.size());
        EXPECT_FLOAT_EQ(c.secondLeft, q[1].x0);
    }
}

TEST_F(FontDrawTest, AscenderAndAlphaShapeTheLine)
{
    font->ascenderOffset = 4;
    font->DrawLine(20, 30, Codes("a").data(), 0x123456, 0.5f);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(1u, q.size());
    // The ascender offset lifts the line: 30 - 4 - 1 = 25.
    EXPECT_FLOAT_EQ(25, q[0].y0);
    // Half of 255 is 127.5, which is cut down to 0x7F; the lower 24 bits pass through as given.
    EXPECT_EQ(0x7F123456u, q[0].v[0].colour);
    font->DrawLine(20, 30, Codes("a").data(), 0x123456, 3.0f);
    EXPECT_EQ(0xFF123456u, Quads()[0].v[0].colour) << "alpha clamped to 1";
}

TEST_F(FontDrawTest, CornerColoursFollowTheGlyphsPlaceInTheLine)
{
    // The colours run top-left, top-right, bottom-right, bottom-left, with red in the low byte.
    // Two equal glyphs without kerning meet at the middle of the line, so the shared edge takes
    // half of 200, on top in red and below in green.
    font->DrawLineColour(20, 30, Codes("bb").data(), 0x000000, 0x0000C8, 0x00C800, 0x000000, 1);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(2u, q.size());
    // Corners top-left, top-right, bottom-right, bottom-left are vertices 0, 1, 2, 4.
    auto red = [](const DrawnVertex& v) { return int(v.colour & 0xFF); };
    auto green = [](const DrawnVertex& v) { return int((v.colour >> 8) & 0xFF); };
    EXPECT_EQ(0, red(q[0].v[0]));
    EXPECT_EQ(100, red(q[0].v[1]));
    EXPECT_EQ(100, red(q[1].v[0]));
    EXPECT_EQ(200, red(q[1].v[1]));
    EXPECT_EQ(100, green(q[0].v[2]));
    EXPECT_EQ(200, green(q[1].v[2]));
    EXPECT_EQ(100, green(q[1].v[4]));
    EXPECT_EQ(0xFFu, q[0].v[0].colour >> 24);
}

TEST_F(FontDrawTest, CornerIdsMarkBitsZeroAndSixteen)
{
    Draw_SetCornerIds(true);
    font->DrawLine(20, 30, Codes("a").data(), 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(1u, q.size());
    // White already has bits 0 and 16 set, so the zero expected at the top-left shows that the
    // switch clears these bits as well as setting them. The mask leaves the rest of the colour out
    // of the comparison.
    const uint32_t expected[4] = {0, 1, 0x10000, 0x10001};
    const int corner[4] = {0, 1, 2, 4};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(expected[k], q[0].v[corner[k]].colour & 0x10001u) << k;
}

TEST_F(FontDrawTest, AtNinetyDegreesGlyphsFollowTheTurnedBaseline)
{
    font->DrawLineTransformed(50, 50, Codes("aa").data(), 1, 1, 90, 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(2u, q.size());
    // The baseline runs up the screen; each glyph starts a pixel above-left of its pen.
    EXPECT_NEAR(49, q[0].v[0].x, 1e-4);
    // The one-pixel offset is not turned with the text: it gives (50 - 1, 50 - 1), where a turned
    // offset would give y = 51. The second glyph's pen is 10 further up, at 40, so its quad starts
    // at 39.
    EXPECT_NEAR(49, q[0].v[0].y, 1e-4);
    EXPECT_NEAR(49, q[1].v[0].x, 1e-4);
    EXPECT_NEAR(39, q[1].v[0].y, 1e-4);
    // Top edge (12 wide) goes up, left edge (14 high) goes right.
    EXPECT_NEAR(49, q[0].v[1].x, 1e-4);
    EXPECT_NEAR(37, q[0].v[1].y, 1e-4);
    EXPECT_NEAR(63, q[0].v[4].x, 1e-4);
    EXPECT_NEAR(49, q[0].v[4].y, 1e-4);
}

TEST_F(FontDrawTest, UnturnedTransformedTextScalesItsBorderToo)
{
    // An angle this close to zero counts as unturned. The border grows with the scale: 20 - 2 = 18
    // and 30 - 3 = 27, and the quad measures (10 + 2) * 2 = 24 by (12 + 2) * 3 = 42.
    font->DrawLineTransformed(20, 30, Codes("ab").data(), 2, 3, 0.0005f, 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(2u, q.size());
    EXPECT_FLOAT_EQ(18, q[0].x0);
    EXPECT_FLOAT_EQ(27, q[0].y0);
    EXPECT_FLOAT_EQ(18 + 24, q[0].x1);
    EXPECT_FLOAT_EQ(27 + 42, q[0].y1);
    EXPECT_FLOAT_EQ(20 + 16 - 2, q[1].x0) << "advance 10 and kerning -2, both doubled";
}

TEST_F(FontDrawTest, AlignmentPlacesLinesAndBlocks)
{
    // A 7-pixel line centred moves left by 3; 3 lines of 15 centred start 22 above y.
    GR_Text_SetHAlign(1);
    GR_Text_SetVAlign(1);
    GR_Text_Draw(50, 50, "n\nn\nn", 15, -1);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(3u, q.size());
    // Both halves are cut to whole pixels, 7 / 2 to 3 and 45 / 2 to 22; the last 1 in each
    // expected value is the border.
    EXPECT_FLOAT_EQ(50 - 3 - 1, q[0].x0);
    EXPECT_FLOAT_EQ(50 - 22 - 1, q[0].y0);
    EXPECT_FLOAT_EQ(50 - 22 + 15 - 1, q[1].y0);
    GR_Text_SetHAlign(2);
    GR_Text_SetVAlign(2);
    GR_Text_Draw(50, 50, "ab", -1, -1);
    q = Quads();
    ASSERT_EQ(2u, q.size());
    // Right alignment uses a width of 20, the plain sum of two advances. The kerning of -2 is not
    // counted, although the drawn line ends 2 pixels earlier because of it.
    EXPECT_FLOAT_EQ(50 - 20 - 1, q[0].x0);
    EXPECT_FLOAT_EQ(50 - 12 - 1, q[0].y0);
}

TEST_F(FontDrawTest, TransformedBlockTurnsAboutItsAnchor)
{
    // The two quads are compared with each other, so the border cancels out and only the line step
    // of 10 remains.
    GR_Text_DrawTransformed(50, 50, "a\na", 10, -1, 1, 1, 90);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(2u, q.size());
    // The second line's start is one step along the turned "down" direction (to the right).
    EXPECT_NEAR(q[0].v[0].x + 10, q[1].v[0].x, 1e-4);
    EXPECT_NEAR(q[0].v[0].y, q[1].v[0].y, 1e-4);
}

// Adds the font built-ins to the function table so that tests can call them by name. The table is
// emptied before and after, so neither rows left from elsewhere nor these rows mix with another
// test's.
class SpriteFontTest : public FontDrawTest {
protected:
    void SetUp() override
    {
        FontDrawTest::SetUp();
        Function_Clear();
        Font_AddRows();
    }
    void TearDown() override
    {
        Function_Clear();
        FontDrawTest::TearDown();
    }
    static RValue Real(double x) { return RValue_Real(x); }

    // Calls a registered font built-in by name, as the runtime does.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        // The result is returned as a raw RValue: a caller that gets a string back has to free it,
        // as the text helper further down does.
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
};

TEST_F(SpriteFontTest, ConsecutiveCharactersGainASpace)
{
    CSprite* s = MakeSprite(3, 8, 10);
    const RValue r = Call("font_add_sprite", {Real(s->index), Real(65), Real(0), Real(1)});
    CFontCL* f = Font_Get(int32_t(r.val));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(32, f->first);
    // The last value is 36, which is 32 plus the four glyphs, and not the highest character code,
    // which is 67 for "C".
    EXPECT_EQ(36, f->last);
    ASSERT_EQ(4, f->glyphCount());
    const struct {
        uint32_t code;
        // The three frames go to "A", "B" and "C", and the added space gets 3, one past the last
        // frame. Every advance is the sprite width 8 plus the separation 1.
        int16_t frame, shift;
    } glyphs[] = {{' ', 3, 9}, {'A', 0, 9}, {'B', 1, 9}, {'C', 2, 9}};
    for (const auto& g : glyphs) {
        SCOPED_TRACE(char(g.code));
        ASSERT_NE(nullptr, f->GetGlyph(g.code));
        EXPECT_EQ(g.code, f->GetGlyph(g.code)->code);
        // In a sprite font a glyph's width field holds its frame number, not a width in pixels.
        EXPECT_EQ(g.frame, f->GetGlyph(g.code)->width);
        EXPECT_EQ(g.shift, f->GetGlyph(g.code)->shift);
    }
    EXPECT_EQ(10, f->lineHeight);
    EXPECT_EQ(std::string(s->name), f->fontName);
}

TEST_F(SpriteFontTest, MapsTakeTheirSpaceAndProportionalExtents)
{
    CSprite* s = MakeSprite(3, 8, 10);
    // Frame 1 is cropped before the font is built, because the proportional advances are taken
    // from the crop. In the map "x y", frame 1 belongs to the space.
    s->ownedEntries[1].xOffset = 2;
    s->ownedEntries[1].cropWidth = 3;
    RValue args[] = {Real(s->index), RValue_Undefined(), Real(1), Real(0)};
    RValue_SetString(&args[1], "x y");
    const RValue r = Call("font_add_sprite_ext", {args[0], args[1], args[2], args[3]});
    RValue_Free(&args[1]);
    CFontCL* f = Font_Get(int32_t(r.val));
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(3, f->glyphCount()) << "the map's own space, no appended one";
    EXPECT_EQ(1, f->GetGlyph(' ')->width) << "the space keeps its frame";
    // Proportional spacing uses the crop: an advance of 3 with separation 0, and an offset of -2
    // that cancels the crop's xOffset. The uncropped "x" keeps the full 8.
    EXPECT_EQ(3, f->GetGlyph(' ')->shift);
    EXPECT_EQ(-2, f->GetGlyph(' ')->offset);
    EXPECT_EQ(8, f->GetGlyph('x')->shift);
}

TEST_F(SpriteFontTest, MissingSpritesAndFontsRaise)
{
    EXPECT_EQ("Trying to create font from non-existing sprite.", RaisedMessage([&] {
                  Call("font_add_sprite", {Real(99), Real(65), Real(0), Real(0)});
              }));
    EXPECT_EQ("Trying to replace non-existing font.", RaisedMessage([&] {
                  Call("font_replace_sprite", {Real(42), Real(0), Real(65), Real(0), Real(0)});
              }));
    EXPECT_EQ("Trying to delete non-existing font.",
              RaisedMessage([&] { Call("font_delete", {Real(42)}); }));
    // Unlike the calls above, these queries answer for a missing font instead of raising.
    EXPECT_EQ(0.0, Call("font_exists", {Real(42)}).val);
    EXPECT_EQ(-1.0, Call("font_get_first", {Real(42)}).val);
}

TEST_F(SpriteFontTest, GettersAnswerForLoadedAndMissingFonts)
{
    const struct {
        const char* name;
        double loaded, missing;
    } numbers[] = {
        {"font_exists", 1, 0},      {"font_get_size", 12, 0},  {"font_get_bold", 0, 0},
        {"font_get_italic", 0, 0},  {"font_get_first", 32, -1}, {"font_get_last", 127, -1},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(n.loaded, Call(n.name, {Real(0)}).val) << n.name;
        EXPECT_EQ(n.missing, Call(n.name, {Real(42)}).val) << n.name;
    }
    auto text = [&](const char* name, double font) {
        RValue r = Call(name, {Real(font)});
        // The text is copied out before the value is freed, and "?" stands for an answer that is
        // not a string, so a number cannot pass as a name.
        const std::string out = RValue_GetKind(&r) == KIND_STRING ? RValue_GetStringOrEmpty(&r) : "?";
        RValue_Free(&r);
        return out;
    };
    EXPECT_EQ("fnt_test", text("font_get_name", 0));
    EXPECT_EQ("<undefined>", text("font_get_name", 42));
    EXPECT_EQ("Test", text("font_get_fontname", 0));
    EXPECT_EQ("", text("font_get_fontname", 42));
    // Setting 0 and then 1 shows both values being stored, and leaves the setting on.
    Call("font_add_enable_aa", {Real(0)});
    EXPECT_EQ(0.0, Call("font_add_get_enable_aa", {}).val);
    Call("font_add_enable_aa", {Real(1)});
    EXPECT_EQ(1.0, Call("font_add_get_enable_aa", {}).val);
}

TEST_F(SpriteFontTest, ReplacingKeepsTheSlotAndItsName)
{
    CSprite* s = MakeSprite(2, 8, 10);
    // The two frames start at code 48, so they become "0" and "1"; finding "1" shows that the slot
    // now holds the new glyphs while its name stays.
    const RValue r = Call("font_replace_sprite", {Real(0), Real(s->index), Real(48), Real(0), Real(0)});
    EXPECT_EQ(1.0, r.val);
    EXPECT_STREQ("fnt_test", Font_GetName(0));
    EXPECT_EQ(s->index, Font_Get(0)->spriteIndex);
    EXPECT_NE(nullptr, Font_Get(0)->GetGlyph('1'));
    EXPECT_EQ(1.0, Call("font_delete", {Real(0)}).val);
    EXPECT_FALSE(Font_Exists(0));
}

TEST_F(SpriteFontTest, SpriteGlyphsDrawTheirFramesSkippingSpaces)
{
    CSprite* s = MakeSprite(3, 8, 10, 0, 0);
    const int32_t index = Font_AddSprite(s->index, 65, false, 2);
    ASSERT_GE(index, 0);
    Font_Get(index)->DrawLine(20, 30, Codes("A C").data(), 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(2u, q.size());
    // Sprite glyphs have no border pixel: the quad starts at the pen, 20, and not at 19.
    EXPECT_FLOAT_EQ(20, q[0].x0);
    EXPECT_FLOAT_EQ(0, q[0].u0) << "frame 0";
    // The advance is 8 + 2 = 10. The space draws nothing but still moves the pen, so "C" starts at
    // 20 + 10 + 10 = 40.
    EXPECT_FLOAT_EQ(40, q[1].x0) << "two advances of 10 later";
    EXPECT_FLOAT_EQ(16, q[1].u0) << "frame 2";
}

TEST_F(SpriteFontTest, StringWidthScalesAndTruncates)
{
    CSprite* s = MakeSprite(3, 5, 10);
    CFontCL* f = Font_Get(Font_AddSprite(s->index, 65, false, 0));
    ASSERT_NE(nullptr, f);
    f->scaleX = 1.5f;
    // Each advance is scaled and cut before it is added: 5 * 1.5 = 7.5 becomes 7, so three
    // characters give 21, where cutting the total of 22.5 would give 22.
    EXPECT_EQ(7, f->StringWidth(Codes("A").data()));
    EXPECT_EQ(14, f->StringWidth(Codes("AB").data()));
    EXPECT_EQ(21, f->StringWidth(Codes("ABC").data()));
}

TEST(BuiltinFontTest, GlyphTableKeepsItsLandmarks)
{
    const auto& t = BuiltinFont_Table();
    // The table starts at BUILTIN_FONT_FIRST, so a lower code would wrap round to a huge index.
    auto at = [&](int code) { return t[size_t(code - BUILTIN_FONT_FIRST)]; };
    EXPECT_EQ(7, at(' ').width);
    EXPECT_EQ(0, at('0').x);
    EXPECT_EQ(17, at('0').y);
    EXPECT_EQ(11, at('0').width);
    EXPECT_EQ(14, at('A').x);
    EXPECT_EQ(32, at('A').y);
    EXPECT_EQ(11, at('A').width);
    for (const BuiltinFontCell& c : t) {
        EXPECT_GE(c.height, 13);
        EXPECT_LE(c.height, 15);
        // Every cell has to lie inside the image, or its glyph would sample beyond the texture.
        EXPECT_LE(c.x + c.width, BUILTIN_FONT_IMAGE_WIDTH);
        EXPECT_LE(c.y + c.height, BUILTIN_FONT_IMAGE_HEIGHT);
    }
    // Glyph pixels stay inside their cells: nothing lit in the gaps between rows.
    const std::vector<uint32_t> image = BuiltinFont_Image();
    // Row 16 lies directly above the digits, whose cells start at y = 17. The top byte of a pixel
    // is its alpha, so zero means nothing is drawn there.
    for (int x = 0; x < BUILTIN_FONT_IMAGE_WIDTH; ++x)
        EXPECT_EQ(0u, image[size_t(16) * BUILTIN_FONT_IMAGE_WIDTH + size_t(x)] >> 24) << x;
}

TEST_F(FontDrawTest, OlderGamesDrawTextWithTheBuiltInFont)
{
    // Font -1 selects no loaded font, and the text falls back to the built-in one.
    GR_Text_SetFont(-1);
    GR_Text_Draw(10, 10, "A0", -1, -1);
    CFontCL* builtin = GR_Text_ActiveFont();
    ASSERT_NE(nullptr, builtin);
    EXPECT_EQ("debug", builtin->fontName);
    EXPECT_EQ(0.5f, builtin->texelPad);
    const TexturePage* p = TexturePage_Get(builtin->PageId());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(BUILTIN_FONT_IMAGE_WIDTH, p->width);
    // The raw vertices are read here because Quads scales by the fixture's page size, while this
    // font has a page of its own.
    const std::vector<DrawnVertex> v = Vertices();
    ASSERT_EQ(12u, v.size());
    // "A" at (14, 32): its quad's texture starts a texel and the pad above-left.
    EXPECT_NEAR((14 - 1.5f) / BUILTIN_FONT_IMAGE_WIDTH, v[0].u, 1e-5);
    // 1.5 is the border texel plus the pad of 0.5.
    EXPECT_NEAR((32 - 1.5f) / BUILTIN_FONT_IMAGE_HEIGHT, v[0].v, 1e-5);
    // "0" sits at x = 0 in the image, so its quad samples from 1.5 texels left of the edge.
    EXPECT_NEAR((0 - 1.5f) / BUILTIN_FONT_IMAGE_WIDTH, v[6].u, 1e-5);
    EXPECT_NEAR(10 + 11 - 1.5f, v[6].x, 1e-4) << "after A's advance of 11";
}

}  // namespace
