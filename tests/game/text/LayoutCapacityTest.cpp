// Texts past the shared grids' first 1000 rows: thousands of lines, a word split in front of
// thousands of words, and a line of thousands of direction runs lay out whole, writing nothing
// outside a grid.
#include <string>
#include <vector>

#include "runner/Platform/Console.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/game/text/LayoutRows.h"

using layouttest::Letter;
using layouttest::Letters;
using layouttest::Newline;
using layouttest::Terminator;
using layouttest::Word;
using texttest::g_logged;

KSL_DECLARE_SCRIPT(__lettering_gen_6_build_lines)
KSL_DECLARE_SCRIPT(__lettering_gen_8_position_glyphs)

namespace {

constexpr int kMany = 1500;

class LayoutCapacity : public layouttest::LayoutGame {
protected:
    void SetUp() override
    {
        LayoutGame::SetUp();
        m_saved = g_ReleaseLog;
        g_ReleaseLog = &m_console;
    }
    void TearDown() override
    {
        g_ReleaseLog = m_saved;
        LayoutGame::TearDown();
    }

    // Lines, then one page of them all, then glyphs.
    void LayOut(const std::vector<Word>& words, double wrap)
    {
        Fill(words);
        SetState("__model_max_width", wrap);
        RunStep(ksl_Script___lettering_gen_6_build_lines);
        const int lines = int(State("__line_count"));
        FillPages(lines);
        RunStep(ksl_Script___lettering_gen_8_position_glyphs);
        EXPECT_EQ(m_console.text.find("out of bounds"), std::string::npos) << m_console.text.substr(0, 200);
        EXPECT_EQ(g_logged, std::vector<std::string>{}) << "nothing dropped or left hanging";
    }
    void FillPages(int lines)
    {
        const ksl::Value array = Builtin("array_create", {1, 0});
        const ksl::Value page = ksl::Value::Object(NewStruct());
        const std::pair<const char*, double> members[] = {
            {"__line_start", 0}, {"__line_end", lines - 1}, {"__min_y", 0}, {"__max_y", 20.0 * lines}};
        for (const auto& [name, value] : members) Builtin("variable_struct_set", {page, name, value});
        Builtin("array_set", {array, 0, page});
        SetModel("__pages_array", array);
        SetModel("__pages", 1);
    }

private:
    CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(LayoutCapacity, ThousandsOfLinesAfterASplitWord)
{
    std::vector<Word> words = {Letters(25)};
    for (int k = 0; k < kMany; ++k) {
        words.push_back(Letter(10));
        words.push_back(Newline());
    }
    words.push_back(Terminator());
    LayOut(words, 100);

    // Three pieces, the last sharing its line with the first letter; a line per newline; the
    // terminator's line.
    const int wordCount = int(words.size()) + 2;
    const int last = 2 + kMany;
    EXPECT_EQ(State("__word_count"), wordCount);
    EXPECT_EQ(State("__line_count"), last + 1);
    EXPECT_EQ(LineRow(2), (std::vector<double>{2, 4, 80, 20, 0, 0}));
    EXPECT_EQ(LineRow(last - 1), (std::vector<double>{double(wordCount - 3), double(wordCount - 2), 10, 20, 0, 0}));
    EXPECT_EQ(LineRow(last), (std::vector<double>{double(wordCount - 1), double(wordCount - 1), 0, 0, 0, 0}));
    EXPECT_EQ(WordRow(wordCount), (std::vector<double>{1, 1, 25 + 2.0 * kMany + 1, 25 + 2.0 * kMany + 1, 0, 0}));
    // The last letter: at the start of its line, revealed as glyph 2 * 1500 + 23 of line 1501.
    const int letter = 25 + 2 * (kMany - 1);
    EXPECT_EQ(GlyphCell(letter, GLYPH_X), 0);
    EXPECT_EQ(GlyphCell(letter, GLYPH_ANIMATION_INDEX), letter * 1000.0 + last - 1);
}

TEST_F(LayoutCapacity, ALineOfThousandsOfDirectionRuns)
{
    std::vector<Word> words;
    for (int k = 0; k < kMany; ++k) words.push_back(Letter(10, k % 2 ? BIDI_R2L : BIDI_L2R));
    words.push_back(Terminator());
    SetState("__overall_bidi", BIDI_R2L);
    LayOut(words, layouttest::kInfinity);

    EXPECT_EQ(State("__line_count"), 1);
    // Runs of one word, visited last first: the terminator's at 0, then word 1499 to word 0.
    for (const int k : {0, 1, 998, 999, 1000, kMany - 1})
        EXPECT_EQ(GlyphCell(k, GLYPH_X), 10.0 * (kMany - 1 - k)) << k;
    EXPECT_EQ(GlyphCell(kMany, GLYPH_X), 0);
    EXPECT_EQ(ModelMember("__width"), 10.0 * kMany + 1);
}

}  // namespace
