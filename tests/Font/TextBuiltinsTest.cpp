// The text, measuring and font-page built-ins on the null device: the text of any value, the
// font's page rectangle and glyph places, the glyph report of font_get_info, the errors of a
// missing font and the live font count of the resource report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "runner/Code/ValueText.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Misc.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "tests/Font/FontFixture.h"
#include "tests/Graphics/GraphicsBuiltins.h"
#include "tests/Sprite/SpriteDrawFixture.h"

namespace {

using gfxtest::Num;

// Calls the built-ins by name and compares their answers with direct calls to the text functions
// or with numbers worked out from the font's layout. SetUp builds one font at index 0 and points
// it at a page entry owned by the fixture, which tests then unregister or detach to see what the
// queries fall back on. Two base classes have a member called `log`, so a test must name the one
// it means. Tests that need built-ins from another group clear the function table and register
// that group before calling.
class TextBuiltins : public spritetest::SpriteDrawTest,
                     public fonttest::FontTableFixture,
                     public gfxtest::GraphicsBuiltinCalls {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the entry built below refers to its page.
        SpriteDrawTest::SetUp();
        Register();
        GR_SkipCulling = true;
        // The characters start at x = 1 and step by 12, the advance plus a gap of 2. As the
        // thirteenth, "b" sits at 1 + 12 * 12 = 145, and being last it is the record that back()
        // reaches.
        std::vector<datawriter::GlyphDesc> glyphs = fonttest::EvenGlyphs("0123456789.ab", 10, 12);
        // "b" kerns after three characters.
        glyphs.back().kerning = {{'a', -2}, {'1', 1}, {'.', 3}};
        UseFont(glyphs);
        font = Font_Get(0);
        // The font's entry sits at (4, 2) on the fixture's 128 x 32 page.
        entry = TexturePageEntry{4, 2, 60, 20, 0, 0, 60, 20, 60, 20, int16_t(page)};
        // This replaces the entry the font was loaded with. The font holds a bare pointer to the
        // fixture's member, and registering it makes it count as live for the page queries.
        font->entry = &entry;
        TextureEntry_Register(&entry);
    }
    void TearDown() override
    {
        // The page query test has already unregistered the entry by this point, so the call must
        // also cope with one that is not registered. Likewise, Font_FreeAll and GR_Text_Shutdown
        // run a second time in FontTableFixture's destructor.
        TextureEntry_Unregister(&entry);
        Font_FreeAll();
        GR_Text_Shutdown();
        Unregister();
        SpriteDrawTest::TearDown();
    }

    CFontCL* font = nullptr;
    TexturePageEntry entry{};
};

TEST_F(TextBuiltins, AnyValueIsDrawnAsItsText)
{
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {{Num(3), "3"}, {Num(2.5), "2.50"}, {Value("ab1"), "ab1"}};
    for (const Case& c : cases) {
        Call("draw_text", {Num(10), Num(20), c.value});
        // The vertices are collected between the two draws, so that each list holds one draw
        // alone. A glyph makes two triangles, hence six vertices a character: "2.50" gives 24.
        const std::vector<gfxtest::DrawnVertex> drawn = Vertices();
        GR_Text_Draw(10, 20, c.text, -1, -1);
        const std::vector<gfxtest::DrawnVertex> expected = Vertices();
        ASSERT_EQ(drawn.size(), expected.size()) << c.text;
        EXPECT_EQ(drawn.size(), 6 * std::string(c.text).size()) << c.text;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].x, expected[i].x) << c.text << " vertex " << i;
            EXPECT_EQ(drawn[i].u, expected[i].u) << c.text << " vertex " << i;
        }
    }
    EXPECT_EQ(Call("string_width", {Value("ab")}).v.val, GR_Text_Width("ab", -1, -1));
    EXPECT_EQ(Call("string_height_ext", {Value("ab ab ab"), Num(30), Num(25)}).v.val,
              GR_Text_Height("ab ab ab", 30, 25));
}

// The debug overlay's timing bar shows the time spent in text: the plain and transformed draws
// open the "Text" marker, the coloured ones open none.
TEST_F(TextBuiltins, PlainAndTransformedDrawsOpenTheTextTimingMarker)
{
    struct Case {
        const char* name;
        std::vector<Value> args;
        bool marked;
    };
    const Value t("ab");
    const Case cases[] = {
        {"draw_text", {Num(1), Num(2), t}, true},
        {"draw_text_ext", {Num(1), Num(2), t, Num(-1), Num(-1)}, true},
        {"draw_text_transformed", {Num(1), Num(2), t, Num(2), Num(2), Num(30)}, true},
        {"draw_text_ext_transformed", {Num(1), Num(2), t, Num(-1), Num(-1), Num(2), Num(2), Num(30)}, true},
        {"draw_text_colour", {Num(1), Num(2), t, Num(255), Num(255), Num(255), Num(255), Num(1)}, false},
        {"draw_text_transformed_colour",
         {Num(1), Num(2), t, Num(2), Num(2), Num(30), Num(255), Num(255), Num(255), Num(255), Num(1)},
         false},
    };
    // A clock moved by hand makes the marker times exact: nothing passes during the draws, and the
    // later step of 50 is the whole length of "Total".
    os::ManualClock clock(1000);
    Timing_SetClock(&clock);
    DebugOverlay_BeginFrame();
    for (const Case& c : cases) {
        int before = 0, after = 0;
        DebugOverlay_Markers(&before);
        Call(c.name, c.args);
        const DebugOverlayMarker* m = DebugOverlay_Markers(&after);
        // The number of markers before and after the call shows whether it opened one. A marked
        // draw adds exactly one, which is then the last in the list.
        ASSERT_EQ(after - before, c.marked ? 1 : 0) << c.name;
        if (!c.marked) continue;
        EXPECT_STREQ(m[after - 1].name, "Text") << c.name;
        EXPECT_EQ(m[after - 1].colour, 0xFFFF00u) << c.name;
    }
    // Every "Text" marker was closed, so the next end closes the frame's "Total".
    clock.Advance(50);
    DebugOverlay_EndMarker();
    int count = 0;
    const DebugOverlayMarker* m = DebugOverlay_Markers(&count);
    EXPECT_STREQ(m[0].name, "Total");
    EXPECT_EQ(m[0].end - m[0].start, 50);
    // The clock is a local variable, so the timing code must let go of it before the test returns.
    Timing_SetClock(nullptr);
    DebugOverlay_Reset();
}

TEST_F(TextBuiltins, TextOfAValueKeepsEveryCharacterAndHashToNewlineKeepsItsNumbers)
{
    Value longText(std::string(3000, 'x').c_str());
    char* text = nullptr;
    // The 1024 passed in does not limit the result: all 3000 characters must come back. The text
    // is newly allocated and belongs to the caller, who releases it with MEM_FREE.
    RValue_ToNewText(&longText.v, 1024, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(3000, 'x'));
    MEM_FREE(text);

    Function_Clear();
    InitMathFunctions();
    const std::pair<double, const char*> numbers[] = {{3, "3"}, {2.5, "2.50"}};
    for (const auto& [n, expected] : numbers)
        EXPECT_EQ(gfxtest::Str(Call("string_hash_to_newline", {Num(n)})), expected) << n;
}

TEST_F(TextBuiltins, FontPageQueriesUseOnlyALiveEntry)
{
    // The four numbers are the entry's left, top, right and bottom as fractions of the page: 4, 2,
    // 4 + 60 = 64 and 2 + 20 = 22, over 128 across and 32 down.
    EXPECT_EQ(gfxtest::NumbersOf(Call("font_get_uvs", {Num(0)})),
              (std::vector<double>{4.0 / 128, 2.0 / 32, 64.0 / 128, 22.0 / 32}));
    const Value texture = Call("font_get_texture", {Num(0)});
    EXPECT_EQ(gfxtest::Kind(texture), uint32_t(KIND_PTR));
    EXPECT_EQ(texture.v.ptr, &entry);
    const Value placed = Call("font_cache_glyph", {Num(0), Num('b')});
    EXPECT_EQ(gfxtest::Real(gfxtest::Member(placed, "x")), 145 + 4) << "b sits at 145 on the font's page";
    EXPECT_EQ(gfxtest::Real(gfxtest::Member(placed, "y")), 1 + 2);
    EXPECT_EQ(gfxtest::MemberNames(placed), (std::vector<std::string>{"x", "y"}));

    // A character the font lacks (and no fallback glyph) leaves the result alone.
    Value untouched = Num(-7);
    // The built-in is called directly here so that its result can be preset. Finding -7 afterwards
    // shows that nothing was written, which a fresh result could not show.
    std::vector<Value> snowman{Num(0), Num(0x2603)};
    CallBuiltinByName("font_cache_glyph", &untouched.v, nullptr, nullptr, 2, &snowman[0].v);
    EXPECT_EQ(untouched.v.val, -7);
    // The font still points at the entry, but unregistering ends its use: the query answers the
    // whole page, 0 to 1 both ways, just as it does below with a null pointer.
    TextureEntry_Unregister(&entry);
    EXPECT_EQ(gfxtest::NumbersOf(Call("font_get_uvs", {Num(0)})), (std::vector<double>{0, 0, 1, 1}))
        << "an entry that is not live is no entry";
    font->entry = nullptr;
    EXPECT_EQ(gfxtest::NumbersOf(Call("font_get_uvs", {Num(0)})), (std::vector<double>{0, 0, 1, 1}));
    // With no entry there is no offset to add, so "b" is reported at its own 145 rather than 149.
    EXPECT_EQ(gfxtest::Real(gfxtest::Member(Call("font_cache_glyph", {Num(0), Num('b')}), "x")), 145);
}

TEST_F(TextBuiltins, AMissingFontRaisesFromEveryPageQuery)
{
    // Only index 0 is loaded, so 5 names no font. The character is needed by font_cache_glyph
    // alone; the other two are given it as a spare argument.
    for (const char* name : {"font_get_texture", "font_get_uvs", "font_cache_glyph"})
        EXPECT_EQ(Raised(name, {Num(5), Num('a')}), "trying to get texture from non-existing font") << name;
}

TEST_F(TextBuiltins, FontInfoReportsEachGlyphWithItsKerningPairs)
{
    EXPECT_EQ(gfxtest::Kind(Call("font_get_info", {Num(5)})), uint32_t(KIND_UNDEFINED)) << "no font, no error";
    const Value info = Call("font_get_info", {Num(0)});
    EXPECT_EQ(gfxtest::MemberNames(info), (std::vector<std::string>{"ascenderOffset", "bold", "glyphs", "italic",
                                                                      "name", "size", "spriteIndex", "texture"}));
    EXPECT_EQ(gfxtest::Real(gfxtest::Member(info, "texture")), page);
    const Value glyphs = gfxtest::Member(info, "glyphs");
    EXPECT_EQ(gfxtest::MemberNames(glyphs).size(), 13u);
    const Value b = gfxtest::Member(glyphs, "b");
    // The list is flat, a preceding character followed by its amount. SetUp gave the pairs as a, 1
    // and full stop; they come back in rising code order, 46, 49, 97.
    EXPECT_EQ(gfxtest::NumbersOf(gfxtest::Member(b, "kerning")), (std::vector<double>{'.', 3, '1', 1, 'a', -2}))
        << "pairs in stored order";
    EXPECT_EQ(gfxtest::Real(gfxtest::Member(b, "char")), 'b');
    EXPECT_EQ(gfxtest::Real(gfxtest::Member(b, "x")), 145 + 4);
    EXPECT_EQ(gfxtest::MemberNames(gfxtest::Member(glyphs, "a")),
              (std::vector<std::string>{"char", "h", "offset", "shift", "w", "x", "y"}))
        << "no kerning member without pairs";
}

TEST_F(TextBuiltins, TheResourceReportCountsLiveFonts)
{
    Function_Clear();
    InitMiscFunctions();
    // The report is looked for in SpriteDrawTest's log, not in the one of the same name in
    // FontTableFixture.
    spritetest::SpriteDrawTest::log.text.clear();
    Call("debug_event", {Value("ResourceCounts")});
    EXPECT_NE(spritetest::SpriteDrawTest::log.text.find("Fonts: 1\n"), std::string::npos)
        << spritetest::SpriteDrawTest::log.text;
    EXPECT_EQ(Font_CountLive(), 1);
    Font_Delete(0);
    EXPECT_EQ(Font_CountLive(), 0);
    EXPECT_EQ(Font_Count(), 1) << "the slot stays";
}

}  // namespace
