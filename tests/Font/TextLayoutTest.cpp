// Splitting text into lines (breaks, wrapping, the number sign of older games), measuring the
// block, the alignment setters and the splitter's whitespace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "tests/Font/FontFixture.h"

namespace {

using fonttest::EvenGlyphs;

// Lays out text in a font of known widths and compares the resulting lines and sizes with values
// that can be counted by hand. Lines() turns the splitter's list of character codes into strings
// for the splitting tests, while the measuring tests call the width and height functions, which
// break text by the same rules. The results depend on shared settings: the selected font, the
// alignment and the old or new game format, which the fixture's constructor or destructor puts
// back.
class TextLayoutTest : public ::testing::Test, public fonttest::FontTableFixture {
protected:
    void SetUp() override
    {
        // 10-pixel glyphs, 12 high; "W" is wider than any wrap limit used here.
        std::vector<datawriter::GlyphDesc> glyphs = EvenGlyphs("abcdefghij #\\", 10, 12);
        glyphs.push_back({'W', 200, 1, 50, 12, 50, 0, {}});
        UseFont(glyphs);
    }

    static std::vector<std::string> Lines(const char* text, int32_t wrap)
    {
        TStringList list;
        GR_Text_SplitLines(text, wrap, &list);
        std::vector<std::string> out;
        for (const TStringList::Node* n = list.First(); n; n = n->next) {
            std::string line;
            // A line is a run of character codes ended by zero. Narrowing them to char is enough
            // because the tests here use ASCII text.
            for (const int32_t* c = n->line; *c; ++c) line += char(*c);
            out.push_back(line);
        }
        return out;
    }
};

using LineList = std::vector<std::string>;

TEST_F(TextLayoutTest, SplitsAtLineBreaks)
{
    // A carriage return and line feed count as one break in either order. A break ends a line
    // rather than starting one, so "a\n" is one line, "\n\n" is two empty ones and empty text has
    // none.
    const struct {
        const char* text;
        LineList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"a\n", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.lines, Lines(c.text, -1));
        EXPECT_EQ(c.lines, Lines(c.text, 1000)) << "wrapping that never cuts";
    }
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndKeepsLongWordsWhole)
{
    // The limit is inclusive: "abc def" is 70 wide and stays whole at 70. The space at the cut is
    // dropped, but further ones open the next line. That is how "abc   def" yields "  def", which
    // is 50 wide and still not cut at its leading spaces.
    const struct {
        const char* text;
        int32_t wrap;
        LineList lines;
    } cases[] = {
        {"abc def", 35, {"abc", "def"}},
        {"abc def", 70, {"abc def"}},
        {"abc def", 30, {"abc", "def"}},
        {"ab cd ef", 50, {"ab cd", "ef"}},
        {"abcdefgh ij", 35, {"abcdefgh", "ij"}},
        {"abc   def", 35, {"abc", "  def"}},
        {"ab\ncd ef", 35, {"ab", "cd", "ef"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.wrap);
        EXPECT_EQ(c.lines, Lines(c.text, c.wrap));
    }
}

TEST_F(TextLayoutTest, ACharacterWiderThanTheLimitStopsTheLayout)
{
    // W is 50 wide against a limit of 35. The line before it is kept, but the rest, including
    // "cd", is lost, unlike a long word of narrow characters, which is kept whole.
    EXPECT_EQ(LineList({"ab"}), Lines("ab W cd", 35));
    EXPECT_NE(std::string::npos, debug.text.find("string \"ab W cd\" with width 35 - unable to fit\ncallstack - "))
        << debug.text;
}

TEST_F(TextLayoutTest, MeasuresTheBlock)
{
    const int32_t lh = Font_Get(0)->LineHeight();
    ASSERT_EQ(12, lh);
    EXPECT_EQ(0, GR_Text_Height("", -1, -1));
    EXPECT_EQ(lh, GR_Text_Height("a", -1, -1));
    EXPECT_EQ(2 * lh, GR_Text_Height("a\nb", -1, -1));
    // The separation is the distance from one line to the next, so two lines take one separation
    // plus one line height: 20 + 12 = 32. A separation of -1 means the line height, and a wrap of
    // -1 means no wrapping.
    EXPECT_EQ(lh + 20, GR_Text_Height("a\nb", 20, -1));
    EXPECT_EQ(lh + 20, GR_Text_Height("abc def", 20, 35));
    EXPECT_EQ(0, GR_Text_Width("", -1, -1));
    EXPECT_EQ(40, GR_Text_Width("ab\nabcd\nabc", -1, -1));
    EXPECT_EQ(30, GR_Text_Width("abc def", -1, 35));
    EXPECT_EQ(0, GR_Text_Width(nullptr, -1, -1));
    EXPECT_EQ(0, GR_Text_Height(nullptr, -1, -1));
}

TEST_F(TextLayoutTest, NumberSignBreaksOnlyInOlderGames)
{
    Console_SetNewFormatGame(false);
    EXPECT_EQ(LineList({"a", "b"}), Lines("a#b", -1));
    // The C++ literal holds one backslash. In older games it keeps the number sign from breaking
    // the line and is itself removed; in newer ones both characters are ordinary text.
    EXPECT_EQ(LineList({"a#b"}), Lines("a\\#b", -1));
    Console_SetNewFormatGame(true);
    EXPECT_EQ(LineList({"a#b"}), Lines("a#b", -1));
    EXPECT_EQ(LineList({"a\\#b"}), Lines("a\\#b", -1));
}

TEST_F(TextLayoutTest, AlignmentSettersKeepOnlyKnownValues)
{
    for (const auto& [given, kept] : {std::pair{1, 1}, {2, 2}, {0, 0}, {5, 0}, {-1, 0}}) {
        GR_Text_SetHAlign(given);
        EXPECT_EQ(kept, GR_Text_GetHAlign());
        GR_Text_SetVAlign(given);
        EXPECT_EQ(kept, GR_Text_GetVAlign());
    }
    Draw_SetHAlign(2);
    EXPECT_EQ(2, GR_Text_GetHAlign());
    Draw_SetFont(7);
    EXPECT_EQ(-1, GR_Text_GetFont()) << "a missing font selects the built-in one";
    Draw_SetFont(0);
    EXPECT_EQ(0, GR_Text_GetFont());
    GR_Text_ResetState();
    EXPECT_EQ(-1, GR_Text_GetFont());
    EXPECT_EQ(0, GR_Text_GetHAlign());
}

TEST(TextIsSpaceTest, FollowsTheSplittersOwnTable)
{
    // The table is not Unicode's White_Space set. Zero and the joiner 200D count as space here,
    // while the no-break spaces A0, 2007 and 202F do not.
    for (uint32_t c : {0u, 9u, 10u, 11u, 12u, 13u, 32u, 0x85u, 0x1680u, 0x180Eu, 0x2000u, 0x2006u, 0x2008u, 0x200Du,
                       0x2028u, 0x2029u, 0x205Fu, 0x3000u})
        EXPECT_TRUE(Text_IsSpace(c)) << std::hex << c;
    for (uint32_t c : {0xA0u, 0x2007u, 0x200Eu, 0x61u, 0x1Fu, 0x202Fu, 0xFEFFu})
        EXPECT_FALSE(Text_IsSpace(c)) << std::hex << c;
}

}  // namespace
