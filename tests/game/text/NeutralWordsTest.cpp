// Words of spaces and punctuation take a direction from their neighbours and the paragraph.
#include <cstdint>
#include <vector>

#include "tests/game/text/LayoutRows.h"

using layouttest::Word;

KSL_DECLARE_SCRIPT(__lettering_gen_5_finalize_bidi)

namespace {

// The table gives classes by these names, while its last column holds plain numbers: 1 is SY, 3 is
// LR and 4 is RL, as the first row and the {SY, LR} row show.
constexpr int64_t WS = BIDI_WHITESPACE, SY = BIDI_SYMBOL, LR = BIDI_L2R, RL = BIDI_R2L;

struct NeutralCase {
    const char* what;
    bool hasR2l;
    int64_t paragraph;
    // Goes into WORD_BIDI_RAW and must come out unchanged. It differs from before in one row,
    // where a word of raw class LR enters as SY and stays 1: the raw class decides which words are
    // resolved.
    std::vector<int64_t> raw;
    std::vector<int64_t> before;  // column 1 as step 4 left it
    std::vector<double> after;
};

// With {SY, WS, RL} in a right-to-left paragraph, the first word has no strong neighbour and
// becomes 3 in spite of the paragraph, while the second has RL after it and becomes 4. The
// paragraph decides where the two sides differ, as in {LR, WS, RL}.
const NeutralCase kCases[] = {
    {"a text without right-to-left characters keeps step 4's classes", false, RL, {RL, SY, RL}, {RL, SY, RL}, {4, 1, 4}},
    {"between two right-to-left words, left-to-right paragraph", true, LR, {RL, SY, RL}, {RL, SY, RL}, {4, 4, 4}},
    {"between two right-to-left words, right-to-left paragraph", true, RL, {RL, SY, RL}, {RL, SY, RL}, {4, 4, 4}},
    {"between the two directions it takes the paragraph's (r2l)", true, RL, {LR, WS, RL}, {LR, WS, RL}, {3, 4, 4}},
    {"between the two directions it takes the paragraph's (l2r)", true, LR, {LR, WS, RL}, {LR, WS, RL}, {3, 3, 4}},
    {"between two left-to-right words in a right-to-left paragraph", true, RL, {LR, SY, LR}, {LR, SY, LR}, {3, 3, 3}},
    {"a first word with only neutral neighbours, then one before r2l", true, RL, {SY, WS, RL}, {SY, WS, RL},
     {3, 4, 4}},
    {"a single neutral word", true, RL, {WS}, {WS}, {3}},
    {"a strong word keeps a neutral class step 4 gave it", true, RL, {LR, LR}, {SY, LR}, {1, 3}},
    {"a last neutral word takes the strong word before it", true, LR, {RL, WS}, {RL, WS}, {4, 4}},
};

using NeutralWords = layouttest::LayoutGame;

TEST_F(NeutralWords, TakeTheirDirectionFromNeighboursAndParagraph)
{
    for (const NeutralCase& test : kCases) {
        std::vector<Word> words;
        for (size_t i = 0; i < test.raw.size(); ++i) words.push_back(Word{test.raw[i], {{}}, test.before[i]});
        Fill(words);
        // The switch is a member of the model, but the paragraph's direction is read from the
        // generator state, so the two need different setters.
        SetModel("__has_r2l", test.hasR2l);
        SetState("__overall_bidi", test.paragraph);
        RunStep(ksl_Script___lettering_gen_5_finalize_bidi);
        EXPECT_EQ(Column("__lettering_word_grid", WORD_BIDI, 0, int(words.size()) - 1), test.after) << test.what;
        EXPECT_EQ(Column("__lettering_word_grid", WORD_BIDI_RAW, 0, int(words.size()) - 1),
                  std::vector<double>(test.raw.begin(), test.raw.end()))
            << test.what;
    }
}

TEST_F(NeutralWords, NoWordsChangeNothing)
{
    // The row is in the grid while the count says there are no words. A step that ignored the
    // count would give this neutral word a direction, as the single neutral word in the table gets
    // 3.
    Fill({Word{BIDI_WHITESPACE}});
    SetState("__word_count", 0);
    SetModel("__has_r2l", true);
    RunStep(ksl_Script___lettering_gen_5_finalize_bidi);
    EXPECT_EQ(WordCell(0, WORD_BIDI), 0);
}

}  // namespace
