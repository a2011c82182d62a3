// Words broken into lines: wrapping, squeezed spaces, split words, newlines and page breaks,
// first-glyph offsets, alignment rows, and the search for the scale at which a text fits its box.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/text/LayoutRows.h"

using layouttest::Glyph;
using layouttest::kInfinity;
using layouttest::Letter;
using layouttest::Letters;
using layouttest::Newline;
using layouttest::PageBreak;
using layouttest::Space;
using layouttest::Terminator;
using layouttest::Word;
using texttest::g_logged;
using Row = std::vector<double>;

// Feeds hand-made words to the line-building step and checks the word, glyph and line grids it
// leaves behind. Each test sets the limits and model members it needs, then calls Build, which
// fills the grids and runs the step. Lines, Words and the cell readers afterwards turn the grids
// into rows of numbers that can be compared whole. The step rewrites its own input when it splits
// words or squeezes spaces, so the tests look at words and glyphs as well as lines. The last two
// tests cover the repeated passes of the scale search.
KSL_DECLARE_SCRIPT(__lettering_gen_6_build_lines)

namespace {

// Logged when the last line is not closed by a terminator. The scale search test leaves the
// terminator out on purpose and counts these lines to learn how many passes ran.
constexpr char kHanging[] = "Lettering: Warning! Model generator found hanging line data";

class LineBuilding : public layouttest::LayoutGame {
protected:
    // Sets only the words, alignment rows and wrap width before running the step. Limits such as
    // the minimum line height must be set before the call, and they stay in force for later calls
    // in the same test.
    void Build(const std::vector<Word>& words, double wrap = kInfinity, const std::vector<double>& aligns = {0})
    {
        Fill(words, aligns);
        SetState("__model_max_width", wrap);
        RunStep(ksl_Script___lettering_gen_6_build_lines);
    }
    // word_start, word_end, width of the lines.
    std::vector<Row> Lines() const
    {
        std::vector<Row> out;
        // The bound is the count after the step, so rows past the last line are not included;
        // tests that care about those read them with LineCell or Column.
        for (int l = 0; l < int(State("__line_count")); ++l)
            out.push_back({LineCell(l, LINE_WORD_START), LineCell(l, LINE_WORD_END), LineCell(l, LINE_WIDTH)});
        return out;
    }
    // glyph_start, glyph_end, width of the words.
    std::vector<Row> Words() const
    {
        std::vector<Row> out;
        // Counts the words after any splitting, so a split word shows up as several rows.
        for (int w = 0; w < int(State("__word_count")); ++w)
            out.push_back({WordCell(w, WORD_GLYPH_START), WordCell(w, WORD_GLYPH_END), WordCell(w, WORD_WIDTH)});
        return out;
    }
    int Logged(const std::string& line) const { return int(std::count(g_logged.begin(), g_logged.end(), line)); }
};

TEST_F(LineBuilding, WordsFillTheWrapWidthAndAnOverflowingSpaceIsSqueezed)
{
    const std::vector<Word> words = {Letter(40), Space(), Letter(40), Space(), Letter(40), Terminator()};
    Build(words, 100);
    EXPECT_EQ(Lines(), (std::vector<Row>{{0, 3, 100}, {4, 5, 40}}));
    EXPECT_EQ(LineRow(0), (Row{0, 3, 100, 20, 0, 0}));

    SetModel("__wrapped", false);
    Build(words, 99);
    EXPECT_EQ(Lines(), (std::vector<Row>{{0, 3, 99}, {4, 5, 40}}));
    // The three words before the second space take 90 of 99, leaving 9 for a space that was 10
    // wide. The word, the glyph's width and its separation must all shrink alike, or later
    // positions would disagree with the line's width.
    EXPECT_EQ(WordCell(3, WORD_WIDTH), 9);
    EXPECT_EQ(GlyphCell(3, GLYPH_WIDTH), 9);
    EXPECT_EQ(GlyphCell(3, GLYPH_SEPARATION), 9);
    EXPECT_TRUE(ModelMember("__wrapped"));
    EXPECT_EQ(ModelMember("__width"), 99);
}

struct SplitCase {
    const char* what;
    std::vector<Word> words;
    std::vector<Row> pieces;  // the words after the split
    std::vector<Row> lines;
    // Pairs of glyph index and expected x, measured from the start of the piece the glyph ends up
    // in.
    std::vector<std::pair<int, double>> glyphX;
};

std::vector<Word> LongWord(double firstOffset = 0, double pieceOffset = 0)
{
    Word word = Letters(25);
    // The letters are 10 wide and a piece holds nine of them at a wrap width of 100, so glyph 9 is
    // the first glyph of the second piece. A tenth letter would reach 100 exactly and is not
    // taken, which gives pieces of 9, 9 and 7.
    word.glyphs[0].leftOffset = firstOffset;
    word.glyphs[9].leftOffset = pieceOffset;
    return {word, Terminator()};
}

TEST_F(LineBuilding, AWordWiderThanTheWrapWidthIsSplitIntoLines)
{
    std::vector<Word> after95 = LongWord();
    // Shifts the long word's glyphs up by one, so its pieces begin at glyphs 1, 10 and 19. After
    // 95 not even one more letter of 10 fits, so splitting starts on a fresh line.
    after95.insert(after95.begin(), Letter(95));
    const SplitCase cases[] = {
        {"on an empty line",
         LongWord(),
         {{0, 8, 90}, {9, 17, 90}, {18, 24, 70}, {25, 25, 0}},
         {{0, 0, 90}, {1, 1, 90}, {2, 3, 70}},
         {{8, 80}, {9, 0}, {17, 80}, {18, 0}, {24, 60}}},
        {"after a word 95 wide, from a new line",
         after95,
         {{0, 0, 95}, {1, 9, 90}, {10, 18, 90}, {19, 25, 70}, {26, 26, 0}},
         {{0, 0, 95}, {1, 1, 90}, {2, 2, 90}, {3, 4, 70}},
         {{1, 0}, {10, 0}, {19, 0}}},
        {"its first glyph's offset counted once",
         LongWord(3),
         {{0, 8, 93}, {9, 17, 90}, {18, 24, 70}, {25, 25, 0}},
         {{0, 0, 93}, {1, 1, 90}, {2, 3, 70}},
         {{0, 3}, {8, 83}, {9, 0}}},
        {"a piece's first glyph's offset moves the piece",
         LongWord(0, 2),
         {{0, 8, 90}, {9, 17, 92}, {18, 24, 70}, {25, 25, 0}},
         {{0, 0, 90}, {1, 1, 92}, {2, 3, 70}},
         {{9, 2}, {17, 82}, {18, 0}}},
    };
    for (const SplitCase& test : cases) {
        Build(test.words, 100);
        EXPECT_EQ(Words(), test.pieces) << test.what;
        EXPECT_EQ(Lines(), test.lines) << test.what;
        for (const auto& [glyph, x] : test.glyphX) EXPECT_EQ(GlyphCell(glyph, GLYPH_X), x) << test.what << " glyph " << glyph;
        // The sentinel moved along behind the words.
        const int count = int(State("__word_count"));
        // A long word and its terminator make 26 glyphs; the case with a word in front has one
        // more, 27. Both glyph columns must hold that count, one past the last glyph.
        EXPECT_EQ(WordRow(count), (Row{1, 1, 26 + double(test.words.size() - 2), 26 + double(test.words.size() - 2), 0, 0}))
            << test.what;
    }
}

TEST_F(LineBuilding, ARightToLeftWordTooWideForAnyLineEndsTheLineItOverflows)
{
    // 30 + 150 passes the limit of 100, yet the right-to-left word is neither moved nor split: the
    // line closes at 180 and the next word starts a new one. The word count stays at the four
    // words put in.
    Build({Letter(30), Letter(150, BIDI_R2L), Letter(20), Terminator()}, 100);
    EXPECT_EQ(Lines(), (std::vector<Row>{{0, 1, 180}, {2, 3, 20}}));
    EXPECT_EQ(State("__word_count"), 4);
}

TEST_F(LineBuilding, NewlinesAndPageBreaksEndTheirLines)
{
    Build({Letter(10), Newline(), Letter(10), Terminator()});
    EXPECT_EQ(Lines(), (std::vector<Row>{{0, 1, 10}, {2, 3, 10}}));
    // The row after the last line already holds the word count as its start.
    EXPECT_EQ(LineCell(2, LINE_WORD_START), 4);

    Builtin("ds_grid_set_region", {Global("__lettering_line_grid"), 0, LINE_FORCE_BREAK, 5, LINE_FORCE_BREAK, true});
    Build({Letter(10), PageBreak(), Letter(10), Terminator()});
    EXPECT_EQ(Lines(), (std::vector<Row>{{0, 1, 10}, {2, 3, 10}}));
    EXPECT_EQ(Column("__lettering_line_grid", LINE_FORCE_BREAK, 0, 2), (Row{0, 1, 0}));
}

TEST_F(LineBuilding, AnEmptyTextIsOneLineAsHighAsTheMinimum)
{
    // Zero is a valid minimum and gives a line of height 0, so it must not be taken for an unset
    // value.
    for (const double minimum : {7.0, 0.0}) {
        SetState("__line_height_min", minimum);
        Build({Terminator()});
        EXPECT_EQ(State("__line_count"), 1);
        EXPECT_EQ(LineRow(0), (Row{0, 0, 0, minimum, 0, 0})) << minimum;
    }
}

TEST_F(LineBuilding, LinesAreAsHighAsTheirTallestWordWithinTheLimits)
{
    Word tall = Letter(10);
    // 50 is cut to the maximum of 40. The second line has only ordinary words and stays at 20, so
    // a tall word does not affect the line after it.
    tall.glyphs[0].fontHeight = 50;
    SetState("__line_height_max", 40);
    Build({Letter(10), tall, Newline(), Letter(10), Terminator()});
    EXPECT_EQ(Column("__lettering_line_grid", LINE_HEIGHT, 0, 1), (Row{40, 20}));
}

TEST_F(LineBuilding, AFirstGlyphReachingLeftMovesALeftToRightFirstWord)
{
    struct Case {
        double offset;
        int64_t bidi;
        double shift;
    };
    // An offset of 3 moves the glyphs from 0 and 10 to 3 and 13 and widens word and line from 20
    // to 23. A negative offset, or a right-to-left word, leaves all of them as they were.
    for (const Case& test : {Case{3, BIDI_L2R, 3}, Case{-3, BIDI_L2R, 0}, Case{3, BIDI_R2L, 0}}) {
        Word word = Letters(2, 10, test.bidi);
        word.glyphs[0].leftOffset = test.offset;
        Build({word, Terminator()});
        EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_X, 0, 1), (Row{test.shift, 10 + test.shift})) << test.offset;
        EXPECT_EQ(WordCell(0, WORD_WIDTH), 20 + test.shift) << test.offset;
        EXPECT_EQ(LineCell(0, LINE_WIDTH), 20 + test.shift) << test.offset;
    }
}

TEST_F(LineBuilding, AnAlignmentRowTakesEffectAtTheGlyphThatCountsIt)
{
    // Row 1 is counted by the first newline's glyph, row 2 by C's.
    std::vector<Word> words = {Letter(10), Newline(), Letter(10), Newline(), Letter(10), Newline(), Letter(10),
                               Terminator()};
    words[1].controls = 2;
    words[4].controls = 3;
    Build(words, kInfinity, {0, 2, 1});
    EXPECT_EQ(Column("__lettering_line_grid", LINE_HALIGN, 0, 3), (Row{0, 2, 2, 1}));
}

TEST_F(LineBuilding, AlignmentFlagsNameTheAlignmentsWordsWereLaidOutUnder)
{
    struct Case {
        std::vector<double> aligns;
        Row flags;  // left, center, right
    };
    // Alignment 4 raises none of the three flags. With 0 and then 2, both left and right are
    // raised although the words share one line.
    const Case cases[] = {{{4}, {0, 0, 0}}, {{1}, {0, 1, 0}}, {{0, 2}, {1, 0, 1}}};
    for (const Case& test : cases) {
        // Cleared for each case, so that a flag raised by the one before cannot pass for a result.
        for (const char* flag : {"__uses_halign_left", "__uses_halign_center", "__uses_halign_right"})
            SetState(flag, false);
        std::vector<Word> words = {Letter(10), Space(), Letter(10), Terminator()};
        words[2].controls = int(test.aligns.size());
        Build(words, kInfinity, test.aligns);
        EXPECT_EQ((Row{State("__uses_halign_left"), State("__uses_halign_center"), State("__uses_halign_right")}),
                  test.flags)
            << test.aligns.back();
    }
}

TEST_F(LineBuilding, AnUnterminatedTextStillClosesItsLastLineAndWarns)
{
    // 10 + 10 + 10 gives one line of 30 over words 0 to 2, so missing the terminator loses no
    // words.
    Build({Letter(10), Space(), Letter(10)});
    EXPECT_EQ(Lines(), (std::vector<Row>{{0, 2, 30}}));
    EXPECT_EQ(Logged(kHanging), 1);
}

// One 20-high line that never wraps and has no terminator, so that every pass warns once.
TEST_F(LineBuilding, TheFitSearchFindsTheLargestScaleAtWhichTheTextFits)
{
    struct Case {
        const char* what;
        double maxScale, maxHeight;
        bool fitting;
        int passes;
        double scale;
    };
    // The line is 20 high before scaling. At 1.625 it is 32.5, under 33, while one step of 1/32
    // more, 1.65625, gives 33.125. At 0.96875 it is 19.375; scale 1 would give exactly 20, which
    // is refused. With a limit of 0 nothing fits, and the search ends at 1/32 instead of reaching
    // 0.
    const Case cases[] = {
        {"always fits", 2, kInfinity, true, 2, 2},
        {"never fits", 2, 0, true, 7, 0.03125},
        {"fits below 1.65", 2, 33, true, 7, 1.625},
        {"a height equal to the limit does not fit", 1, 20, true, 6, 0.96875},
        {"wrapping with pages: one pass", 2, 0, false, 1, 1},
    };
    for (const Case& test : cases) {
        // Passes are counted from the log, so lines of the previous case must go first.
        g_logged.clear();
        // The search leaves its result in the model. The single-pass case expects 1, and would
        // otherwise see the scale found by the case before it.
        SetModel("__fit_scale", 1);
        SetElement("__wrap_no_pages", test.fitting);
        SetElement("__wrap_max_scale", test.maxScale);
        SetState("__model_max_height", test.maxHeight);
        Build({Letter(10)}, 100);
        EXPECT_EQ(Logged(kHanging), test.passes) << test.what;
        EXPECT_EQ(ModelMember("__fit_scale"), test.scale) << test.what;
    }
}

// Every pass splits the long word (its first glyph reaching left) and squeezes a space.
TEST_F(LineBuilding, EveryFitPassStartsFromTheWordsAsStepFiveLeftThem)
{
    Word first = Letters(12);
    first.glyphs[0].leftOffset = 2;
    const std::vector<Word> words = {first, Space(), Letters(3), Space(), Letters(4), Space(), Letters(3), Terminator()};
    const int glyphs = 12 + 1 + 3 + 1 + 4 + 1 + 3 + 1;
    // Collects what a pass can change: the word rows including the sentinel, each glyph's x, which
    // splitting rewrites, its separation, which squeezing rewrites, and the line rows.
    const auto layout = [&] {
        std::vector<Row> rows;
        const int count = int(State("__word_count"));
        for (int w = 0; w <= count; ++w) rows.push_back(WordRow(w));
        rows.push_back(Column("__lettering_glyph_grid", GLYPH_X, 0, glyphs - 1));
        rows.push_back(Column("__lettering_glyph_grid", GLYPH_SEPARATION, 0, glyphs - 1));
        for (int l = 0; l < int(State("__line_count")); ++l) rows.push_back(LineRow(l));
        return rows;
    };
    SetElement("__wrap_no_pages", true);
    SetElement("__wrap_max_scale", 2);
    SetState("__model_max_height", 75);
    Build(words, 100);
    const double scale = ModelMember("__fit_scale");
    const std::vector<Row> searched = layout();
    const int count = int(State("__word_count"));
    // Without a split the comparison below would not show whether words are restored between
    // passes.
    ASSERT_GT(count, int(words.size())) << "the long word was split";

    // With pages allowed the step makes a single pass at the scale it is given. Running it on
    // fresh words at the scale the search found gives the reference layout; a split or squeezed
    // space carried over from an earlier pass would make the two differ.
    SetElement("__wrap_no_pages", false);
    SetModel("__fit_scale", scale);
    Build(words, 100);
    EXPECT_EQ(State("__word_count"), count);
    EXPECT_EQ(layout(), searched);
}

}  // namespace
