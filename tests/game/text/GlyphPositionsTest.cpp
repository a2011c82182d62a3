// Glyphs placed by their lines: alignment and justification, trailing spaces, vertical centring,
// reveal numbering, right-to-left runs, and the extents of pages and the model.
#include <vector>

#include "tests/game/text/LayoutRows.h"

using layouttest::kInfinity;
using layouttest::Letter;
using layouttest::Line;
using layouttest::Page;
using layouttest::Space;
using layouttest::Terminator;
using layouttest::Word;
using Row = std::vector<double>;

// The tests write word, line and page rows by hand, run the glyph positioning step on its own and
// compare the glyph rows, page extents and model members it leaves. Place does the writing and the
// run, and X reads back a span of glyph x. The paragraph direction is not an argument of Place: a
// test sets it in the generator state first, and it holds for later calls in the same test until
// it is set again.
KSL_DECLARE_SCRIPT(__lettering_gen_8_position_glyphs)

namespace {

// Kept as doubles because an alignment travels in a numeric cell of the line row and is compared
// as one.
constexpr double kFaLeft = 0, kFaCenter = 1, kFaRight = 2, kPinLeft = 3, kPinCentre = 4, kPinRight = 5,
                 kFaJustify = 6;

class GlyphPositions : public layouttest::LayoutGame {
protected:
    // The words of one-glyph words as lines and pages say, with the layout width W.
    void Place(const std::vector<Word>& words, const std::vector<Line>& lines, const std::vector<Page>& pages,
               double wrap = kInfinity)
    {
        // The step takes words, lines and pages from the grids and the model, so both fills must
        // come before it. Running them again also puts back each glyph's offset in its word, which
        // the step overwrites with the final position.
        Fill(words);
        FillLines(lines, pages);
        SetState("__model_max_width", wrap);
        RunStep(ksl_Script___lettering_gen_8_position_glyphs);
    }
    // Both ends are included. The indices are glyph rows, which match word numbers only while each
    // word has one glyph.
    Row X(int first, int last) const { return Column("__lettering_glyph_grid", GLYPH_X, first, last); }
};

TEST_F(GlyphPositions, ALineStartsWhereItsAlignmentPutsIt)
{
    struct Case {
        const char* what;
        double halign, width, wrap;
        int64_t paragraph;
        double x;
    };
    // The fa_ alignments measure from 0 whatever the wrap: width 80 right-aligned starts at -80.
    // The pins work inside 0 to the wrap: 100 - 60 = 40 for pin_right. Odd halves land on a whole
    // number: 101 / 2 = 50.5 gives -50, and (301 - 100) / 2 = 100.5 gives 100. In a right-to-left
    // paragraph both left alignments go to the right edge.
    const Case cases[] = {
        {"fa_left", kFaLeft, 60, 100, BIDI_L2R, 0},
        {"fa_center, odd width", kFaCenter, 101, 300, BIDI_L2R, -50},
        {"fa_right", kFaRight, 80, 300, BIDI_L2R, -80},
        {"pin_left", kPinLeft, 60, 100, BIDI_L2R, 0},
        {"pin_centre", kPinCentre, 100, 301, BIDI_L2R, 100},
        {"pin_right", kPinRight, 60, 100, BIDI_L2R, 40},
        {"fa_left in a right-to-left paragraph", kFaLeft, 60, 100, BIDI_R2L, 40},
        {"pin_left in a right-to-left paragraph", kPinLeft, 60, 100, BIDI_R2L, 40},
        {"fa_center in a right-to-left paragraph", kFaCenter, 60, 100, BIDI_R2L, -30},
    };
    for (const Case& test : cases) {
        SetState("__overall_bidi", test.paragraph);
        Place({Letter(test.width), Terminator()}, {{0, 0, 1, test.width, 20, test.halign}}, {{0, 0, 0, 20}},
              test.wrap);
        // The terminator has no width and stands where the letter ends, so the second value checks
        // the advance along the line.
        EXPECT_EQ(X(0, 1), (Row{test.x, test.x + test.width})) << test.what;
    }
}

TEST_F(GlyphPositions, JustifiedLinesSpreadTheirSpareWidthExceptTheLastOfAPageOrTheText)
{
    const std::vector<Word> words = {Letter(20), Space(10), Letter(20), Space(10), Letter(20),  // line 0
                                     Letter(30), Space(10), Letter(20),                          // line 1
                                     Letter(50),                                                 // line 2
                                     Letter(40), Terminator()};                                  // line 3
    // Word ranges include their last word, and y starts again at 0 on the second page.
    const std::vector<Line> lines = {{0, 0, 4, 80, 20, kFaJustify},
                                     {20, 5, 7, 60, 20, kFaJustify},
                                     {0, 8, 8, 50, 20, kFaJustify},
                                     {20, 9, 10, 40, 20, kFaJustify}};
    Place(words, lines, {{0, 1, 0, 40}, {2, 3, 0, 40}}, 100);
    // Five words of 80 with W 100: 5 between each, the last ending at 100.
    EXPECT_EQ(X(0, 4), (Row{0, 25, 40, 65, 80}));
    // The last line of its page: no spacing.
    EXPECT_EQ(X(5, 7), (Row{0, 30, 40}));
    // One word: at 0.
    EXPECT_EQ(X(8, 8), (Row{0}));
    // The text's last justified line as pin_left.
    EXPECT_EQ(X(9, 10), (Row{0, 40}));
    // The line is placed as if pinned, but its row must still say justified.
    EXPECT_EQ(LineCell(3, LINE_HALIGN), kFaJustify);

    // Right to left, the last line goes to the far edge instead: 100 - 40 = 60, with the
    // terminator at 100.
    SetState("__overall_bidi", BIDI_R2L);
    Place(words, lines, {{0, 1, 0, 40}, {2, 3, 0, 40}}, 100);
    EXPECT_EQ(X(9, 10), (Row{60, 100}));
}

TEST_F(GlyphPositions, ATrailingSpaceIsDroppedUnlessTheLineIsLeftAligned)
{
    struct Case {
        double halign;
        double spaceWidth, lineX;
    };
    for (const Case& test : {Case{kFaCenter, 0, -20}, Case{kFaLeft, 10, 0}, Case{kPinLeft, 10, 0}}) {
        Place({Letter(40), Space(10), Terminator()}, {{0, 0, 1, 50, 20, test.halign}, {20, 2, 2, 0, 20, kFaLeft}},
              {{0, 1, 0, 40}});
        EXPECT_EQ(X(0, 0), (Row{test.lineX})) << test.halign;
        EXPECT_EQ((Row{WordCell(1, WORD_WIDTH), GlyphCell(1, GLYPH_WIDTH), GlyphCell(1, GLYPH_SEPARATION)}),
                  (Row{test.spaceWidth, test.spaceWidth, test.spaceWidth}))
            << test.halign;
    }
}

TEST_F(GlyphPositions, GlyphsAreCentredInTheirLineByTheirFontHeightBelowThePageAnchor)
{
    Word mixed = Letter(10);
    // A taller second glyph in the same word shows that centring goes by glyph and not by word.
    mixed.glyphs.push_back({10, 66, 0, 30});
    for (const double minY : {0.0, -45.0}) {
        // In a line of height 30, a glyph of 20 sits (30 - 20) / 2 = 5 down, one of 30 at the top
        // and the terminator 15 down. With the second line at 60 that makes 65, 60 and 75, and the
        // page's minimum y is added to each.
        Place({Letter(10), mixed, Terminator()}, {{0, 0, 0, 10, 30, kFaLeft}, {60, 1, 2, 20, 30, kFaLeft}},
              {{0, 1, minY, minY + 90}});
        // Heights 20, 20, 30 and the terminator's 0.
        EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_Y, 0, 3), (Row{5 + minY, 65 + minY, 60 + minY, 75 + minY}))
            << minY;
    }
}

TEST_F(GlyphPositions, TheRevealIndexCarriesTheLineWithinItsPage)
{
    std::vector<Word> words = {Letter(10), Letter(10), Letter(10), Letter(10), Terminator()};
    words[2].glyphs[0].animationIndex = 5;
    const std::vector<Line> lines = {{0, 0, 0, 10}, {20, 1, 1, 10}, {40, 2, 2, 10}, {0, 3, 4, 10}};
    Place(words, lines, {{0, 2, 0, 60}, {3, 3, 0, 20}});
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_ANIMATION_INDEX, 0, 4), (Row{0, 1001, 5002, 3000, 4000}));
}

TEST_F(GlyphPositions, PagesAndTheModelLearnTheirExtents)
{
    Place({Letter(100), Terminator()}, {{0, 0, 1, 100}}, {{0, 0, 0, 20}, {1, 0, -10, 10}});
    EXPECT_EQ((Row{PageMember(0, "__min_x"), PageMember(0, "__max_x")}), (Row{0, 100}));
    EXPECT_EQ((Row{PageMember(1, "__min_x"), PageMember(1, "__max_x")}), (Row{0, 0}));
    EXPECT_EQ((Row{ModelMember("__min_x"), ModelMember("__max_x"), ModelMember("__width")}), (Row{0, 100, 101}));
    EXPECT_EQ((Row{ModelMember("__min_y"), ModelMember("__max_y"), ModelMember("__height")}), (Row{-10, 20, 31}));

    Place({Letter(80), Terminator()}, {{0, 0, 1, 80, 20, kFaCenter}}, {{0, 0, -10, 10}});
    EXPECT_EQ((Row{ModelMember("__min_x"), ModelMember("__max_x"), ModelMember("__width")}), (Row{-40, 40, 81}));
}

TEST_F(GlyphPositions, RightToLeftRunsReadBackwardsAndSoDoTheRunsOfARightToLeftParagraph)
{
    // Five different widths, so that a wrong order cannot give the same positions.
    const Word a = Letter(10), b = Letter(20), c = Letter(30, BIDI_R2L), d = Letter(40, BIDI_R2L), e = Letter(50);
    // A B C D E: A B D C E.
    Place({a, b, c, d, e, Terminator()}, {{0, 0, 5, 150}}, {{0, 0, 0, 20}});
    // The row order is still A B C D E. D is drawn first of its run at 30 and is 40 wide, which
    // puts C at 70.
    EXPECT_EQ(X(0, 5), (Row{0, 10, 70, 30, 100, 150}));

    // C D A B in a right-to-left paragraph: A B D C.
    SetState("__overall_bidi", BIDI_R2L);
    Place({c, d, a, b}, {{0, 0, 3, 100}}, {{0, 0, 0, 20}}, 100);
    // The left-to-right run now comes first, A at 0 and B at 10; then D at 30 and C at 70.
    EXPECT_EQ(X(0, 3), (Row{70, 30, 0, 10}));
}

TEST_F(GlyphPositions, WithoutAWrapWidthPinnedLinesAlignToTheWidestLineOfTheText)
{
    // Must be set before the step runs, which replaces the width with the extent it measures. With
    // no finite wrap, the line of 50 is pinned against this 100 and starts at 50.
    SetModel("__width", 100);
    Place({Letter(50), Letter(100), Terminator()}, {{0, 0, 0, 50, 20, kPinRight}, {0, 1, 2, 100, 20, kPinRight}},
          {{0, 0, 0, 20}, {1, 1, 0, 20}});
    EXPECT_EQ(X(0, 1), (Row{50, 0}));
}

}  // namespace
