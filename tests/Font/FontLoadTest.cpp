// The FONT reader in both record layouts, glyph lookup with its fallback, kerning, the measures
// and the table's lookups; damaged records fail the load with their reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Font/Font.h"
#include "tests/Font/FontFixture.h"

using namespace datawriter;


namespace {

// Builds font descriptions, has the fixture write them as a FONT chunk and load it, then checks
// the font table against what went in. Sample() supplies the usual two-glyph font, and a test
// changes a field or two before WriteAndLoad. The loaded glyph records live in the fixture's
// `file`, so those bytes must outlast the use of a CFontCL or FontGlyph taken from the table. The
// damage test works the other way round: it patches written bytes and calls LoadChunk without
// writing again.
class FontLoadTest : public ::testing::Test, public fonttest::FontTableFixture {
protected:
    static FontDesc Sample()
    {
        FontDesc f;
        f.name = "fnt_menu";
        f.displayName = "Menu Face";
        f.size = 12.0f;
        f.first = 65;
        f.last = 90;
        // B is listed before A and holds the kerning pairs, keyed by 65 (A) and 86 (V). The
        // heights differ, 14 and 12, so that a line height taken from the tallest glyph can be
        // told from one taken from A.
        f.glyphs = {{66, 10, 0, 8, 14, 9, 1, {{65, -2}, {86, -1}}}, {65, 0, 0, 8, 12, 9, 0, {}}};
        return f;
    }

};

TEST_F(FontLoadTest, ReadsBothRecordLayouts)
{
    struct Case {
        int32_t version;
        float size;
        float expectSize;
        int32_t ascender;
    };
    // Version 16 must leave ascenderOffset at 0 although the description says 3; version 17 reads
    // it. The size of -12.5 must come back as 12.5, so the sign does not reach the font.
    for (const Case& c : {Case{16, 12.0f, 12.0f, 0}, Case{17, -12.5f, 12.5f, 3}}) {
        SCOPED_TRACE(c.version);
        FontDesc f = Sample();
        f.size = c.size;
        f.ascenderOffset = 3;
        f.charset = 2;
        f.antialias = 1;
        f.bold = true;
        f.scaleX = 1.5f;
        ASSERT_TRUE(WriteAndLoad({f}, c.version));
        CFontCL* font = Font_Get(0);
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(c.expectSize, font->size);
        EXPECT_EQ(c.ascender, font->ascenderOffset);
        EXPECT_EQ(2, font->glyphCount());
        EXPECT_EQ(65, font->first);
        EXPECT_EQ(90, font->last);
        EXPECT_EQ(2, font->charset);
        EXPECT_EQ(1, font->antialias);
        EXPECT_TRUE(font->bold);
        EXPECT_FALSE(font->italic);
        EXPECT_EQ(1.5f, font->scaleX);
        EXPECT_EQ(14, font->lineHeight) << "the tallest glyph";
        EXPECT_EQ("Menu Face", font->fontName);
        EXPECT_STREQ("fnt_menu", Font_GetName(0));
    }
}

TEST_F(FontLoadTest, RangeWordZerosKeepTheDefaults)
{
    FontDesc f = Sample();
    f.antialias = -1;
    ASSERT_TRUE(WriteAndLoad({f}, 17));
    EXPECT_EQ(0, Font_Get(0)->charset);
    EXPECT_EQ(0, Font_Get(0)->antialias);
}

TEST_F(FontLoadTest, EmptySlotsAndTableLookups)
{
    FontDesc gone;
    gone.present = false;
    FontDesc second = Sample();
    second.name = "fnt_title";
    // The absent font still takes index 1, which puts fnt_title at 2 and makes the count 3. Name
    // lookup minds case, and a second delete of the same index answers false.
    ASSERT_TRUE(WriteAndLoad({Sample(), gone, second}, 17));
    EXPECT_EQ(3, Font_Count());
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_FALSE(Font_Exists(-1));
    EXPECT_STREQ("<undefined>", Font_GetName(1));
    EXPECT_EQ(2, Font_Find("fnt_title"));
    EXPECT_EQ(-1, Font_Find("FNT_TITLE"));
    EXPECT_TRUE(Font_Delete(2));
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_EQ(-1, Font_Find("fnt_title"));
    EXPECT_EQ(3, Font_Count()) << "deleting keeps the indices";
}

TEST_F(FontLoadTest, GlyphLookupFallsBackOnTheBoxCharacter)
{
    FontDesc f = Sample();
    ASSERT_TRUE(WriteAndLoad({f}, 17));
    EXPECT_EQ(nullptr, Font_Get(0)->GetGlyph('Z')) << "neither the character nor U+25AF";
    f.glyphs.push_back({uint16_t(FONT_FALLBACK_CHARACTER), 20, 0, 6, 10, 7, 0, {}});
    // Loading again fills the table afresh, so index 0 is now the font with the box glyph. The
    // pointer is fetched after the load for that reason.
    ASSERT_TRUE(WriteAndLoad({f}, 17));
    CFontCL* font = Font_Get(0);
    ASSERT_NE(nullptr, font->GetGlyph('Z'));
    EXPECT_EQ(FONT_FALLBACK_CHARACTER, font->GetGlyph('Z')->code);
    EXPECT_EQ('A', font->GetGlyph('A')->code);
    EXPECT_EQ(7, font->CharWidth('Z'));
}

TEST_F(FontLoadTest, KerningIsKeyedByThePreviousCharacter)
{
    ASSERT_TRUE(WriteAndLoad({Sample()}, 17));
    CFontCL* font = Font_Get(0);
    const FontGlyph* b = font->GetGlyph('B');
    // A pair is stored with the second character of the two: for "AB" the list searched is B's,
    // with A as the key. A preceding character without a pair gives null, as does a glyph with no
    // pairs.
    ASSERT_NE(nullptr, font->FindKerning('A', b));
    EXPECT_EQ(-2, font->FindKerning('A', b)->amount);
    EXPECT_EQ(-1, font->FindKerning('V', b)->amount);
    EXPECT_EQ(nullptr, font->FindKerning('C', b));
    EXPECT_EQ(nullptr, font->FindKerning('B', font->GetGlyph('A')));
}

TEST_F(FontLoadTest, StringWidthTruncatesAfterEveryGlyph)
{
    FontDesc f = Sample();
    f.scaleX = 1.5f;
    f.glyphs = {{65, 0, 0, 5, 5, 5, 0, {}}};
    ASSERT_TRUE(WriteAndLoad({f}, 17));
    CFontCL* font = Font_Get(0);
    // With an advance of 5 scaled by 1.5, the running width is cut to a whole number at each step:
    // 7.5 becomes 7, 14.5 becomes 14, 21.5 becomes 21. Cutting only the final sum would give 22
    // for three. The 'x' has neither glyph nor fallback and adds nothing.
    const std::vector<std::pair<std::vector<uint32_t>, int32_t>> cases = {
        {{0}, 0}, {{'A', 0}, 7}, {{'A', 'A', 0}, 14}, {{'A', 'A', 'A', 0}, 21}, {{'A', 'x', 0}, 7}};
    for (const auto& [codes, width] : cases) EXPECT_EQ(width, font->StringWidth(codes.data())) << codes.size();
}

TEST_F(FontLoadTest, DamagedRecordsFailTheLoadWithTheirReason)
{
    ASSERT_TRUE(WriteAndLoad({Sample()}, 17));
    const WrittenFile good = file;
    const size_t body = good.Chunk("FONT");
    const uint32_t record = good.Entry(body, 0);
    const uint32_t firstGlyph = good.Word(record + 48);
    // The file's size is the first offset beyond its end. The page entry case uses four bytes
    // less, so that the entry starts inside the file but cannot fit there.
    const uint32_t past = uint32_t(good.bytes.size());
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        bool shortWord;
        const char* reason;
    };
    const Case cases[] = {
        {"count", body, 1000, false, "fonts do not fit in the chunk"},
        {"record", body + 4, past, false, "the record of font 0"},
        {"display name", record + 4, past, false, "a name of font 0"},
        {"page entry", record + 28, past - 4, false, "the page entry of font 0"},
        {"glyph count", record + 44, 0x10000000, false, "the glyph list of font 0"},
        {"glyph", record + 48, past, false, "a glyph of font 0"},
        {"kerning count", firstGlyph + 14, 0x7FFF, true, "a glyph's kerning of font 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file = good;
        // The kerning count is a 16-bit field, so just two bytes are patched, low byte first. A
        // four-byte write would also change the two bytes after it.
        if (c.shortWord) {
            file.bytes[c.at] = uint8_t(c.value);
            file.bytes[c.at + 1] = uint8_t(c.value >> 8);
        } else {
            std::memcpy(&file.bytes[c.at], &c.value, 4);
        }
        log.text.clear();
        EXPECT_FALSE(LoadChunk(17));
        EXPECT_NE(std::string::npos, log.text.find(c.reason)) << log.text;
    }
}

}  // namespace
