// Glyph rows cut into words, placed within them and numbered for the reveal; the Devanagari
// step between the parser and the words.
#include <string>
#include <vector>

#include "tests/game/text/LayoutRows.h"

using ksl::Value;
using Row = std::vector<double>;

// Feeds hand-made glyph rows to the word building step and checks the word rows, glyph positions
// and animation indices it leaves in the grids. Most tests take one path: Glyphs turns a short
// text into rows, a test may overwrite some of them, Build writes them to the glyph grid and runs
// the step, and the results are read back as rows or columns of numbers. The last test instead
// lets the real parser fill the grids, then checks that the Devanagari step changes nothing it
// compares.
KSL_DECLARE_SCRIPT(__lettering_gen_2_parser)
KSL_DECLARE_SCRIPT(__lettering_gen_3_devanagari)
KSL_DECLARE_SCRIPT(__lettering_gen_4_build_words)

namespace {

// The defaults are a plain letter 10 wide and 20 high, so a word of n untouched letters is 10 * n
// wide. Tests fill rows by position, so the field order matters: {BIDI_R2L, 5, 1} sets class,
// separation and offset and keeps the height of 20.
struct GlyphRow {
    int64_t bidi = BIDI_L2R;
    double separation = 10;
    double xOffset = 0;
    double fontHeight = 20;
};

// One glyph per character, classed by its kind: a-z left to right, H Hebrew, A Arabic, space
// whitespace, punctuation symbols, \n a line break; the terminator after them.
std::vector<GlyphRow> Glyphs(const std::string& text)
{
    std::vector<GlyphRow> rows;
    for (const char ch : text) {
        GlyphRow row;
        if (ch == 'H') row.bidi = BIDI_R2L;
        if (ch == 'A') row.bidi = BIDI_R2L_ARABIC;
        if (ch == ' ') row.bidi = BIDI_WHITESPACE;
        if (ch == '.' || ch == ',' || ch == '(') row.bidi = BIDI_SYMBOL;
        // Only class and separation are given, so the break keeps the height of 20 and its word is
        // expected as 0 wide and 20 high.
        if (ch == '\n') row = {BIDI_ISOLATED, 0};
        rows.push_back(row);
    }
    // Unlike a line break the terminator has no height either. An empty text still yields this one
    // row.
    rows.push_back({BIDI_ISOLATED, 0, 0, 0});
    return rows;
}

class WordBuilding : public layouttest::LayoutGame {
protected:
    void Build(const std::vector<GlyphRow>& rows, bool perCharacter = false)
    {
        texttest::InFrame([&](ksl::Frame& c) {
            lettering::GeneratorGrid glyphs(c, v::__lettering_glyph_grid);
            for (size_t i = 0; i < rows.size(); ++i) {
                glyphs.Set(int(i), GLYPH_BIDI, RValue_Int64(rows[i].bidi));
                glyphs.Set(int(i), GLYPH_SEPARATION, rows[i].separation);
                glyphs.Set(int(i), GLYPH_X, rows[i].xOffset);
                glyphs.Set(int(i), GLYPH_FONT_HEIGHT, rows[i].fontHeight);
                // Starting from -1, an index of 0 or more read back later must have been written
                // by the step.
                glyphs.Set(int(i), GLYPH_ANIMATION_INDEX, -1.0);
            }
        });
        // The count includes the terminator: "ab cd" gives 6.
        SetState("__glyph_count", int(rows.size()));
        // Set on every call, so a per-character case does not carry over into the next one.
        SetElement("__wrap_per_char", perCharacter);
        RunStep(ksl_Script___lettering_gen_4_build_words);
    }
    // Every word row and the sentinel after them.
    std::vector<Row> Words() const
    {
        std::vector<Row> out;
        // The bound is inclusive to take in the sentinel: "ab cd" has four words, its terminator
        // being one, and gives five rows.
        for (int w = 0; w <= int(State("__word_count")); ++w) out.push_back(WordRow(w));
        return out;
    }
};

constexpr double WS = BIDI_WHITESPACE, SY = BIDI_SYMBOL, IS = BIDI_ISOLATED, LR = BIDI_L2R, RL = BIDI_R2L,
                 AR = BIDI_R2L_ARABIC;

// Raw class and class differ where the step settles a direction: an Arabic word is {AR, RL}, a
// break or terminator {IS, LR}. The sentinel's first and last glyph both equal the glyph count, 6
// for "ab cd".
struct WordCase {
    const char* what;
    std::string text;
    bool perCharacter;
    std::vector<Row> words;  // raw class, class, first and last glyph, width, height; the sentinel
};

TEST_F(WordBuilding, GlyphsAreCutIntoWords)
{
    const WordCase cases[] = {
        {"an empty text", "", false, {{IS, LR, 0, 0, 0, 0}, {SY, SY, 1, 1, 0, 0}}},
        {"two words and a space",
         "ab cd",
         false,
         {{LR, LR, 0, 1, 20, 20}, {WS, WS, 2, 2, 10, 20}, {LR, LR, 3, 4, 20, 20}, {IS, LR, 5, 5, 0, 0},
          {SY, SY, 6, 6, 0, 0}}},
        {"each space a word",
         "a  b",
         false,
         {{LR, LR, 0, 0, 10, 20}, {WS, WS, 1, 1, 10, 20}, {WS, WS, 2, 2, 10, 20}, {LR, LR, 3, 3, 10, 20},
          {IS, LR, 4, 4, 0, 0}, {SY, SY, 5, 5, 0, 0}}},
        {"a full stop joins the word before", "ab.", false, {{LR, LR, 0, 2, 30, 20}, {IS, LR, 3, 3, 0, 0}, {SY, SY, 4, 4, 0, 0}}},
        {"a parenthesis takes the letters' class", "(ab", false,
         {{LR, LR, 0, 2, 30, 20}, {IS, LR, 3, 3, 0, 0}, {SY, SY, 4, 4, 0, 0}}},
        {"a line break stands alone",
         "a\n.b",
         false,
         {{LR, LR, 0, 0, 10, 20}, {IS, LR, 1, 1, 0, 20}, {LR, LR, 2, 3, 20, 20}, {IS, LR, 4, 4, 0, 0},
          {SY, SY, 5, 5, 0, 0}}},
        {"per character, letters part",
         "abc",
         true,
         {{LR, LR, 0, 0, 10, 20}, {LR, LR, 1, 1, 10, 20}, {LR, LR, 2, 2, 10, 20}, {IS, LR, 3, 3, 0, 0},
          {SY, SY, 4, 4, 0, 0}}},
        {"per character, a comma sticks", "a,", true, {{LR, LR, 0, 1, 20, 20}, {IS, LR, 2, 2, 0, 0}, {SY, SY, 3, 3, 0, 0}}},
        {"a change of direction ends a word",
         "aH",
         false,
         {{LR, LR, 0, 0, 10, 20}, {RL, RL, 1, 1, 10, 20}, {IS, LR, 2, 2, 0, 0}, {SY, SY, 3, 3, 0, 0}}},
        {"an Arabic word is right to left",
         "ab AA",
         false,
         {{LR, LR, 0, 1, 20, 20}, {WS, WS, 2, 2, 10, 20}, {AR, RL, 3, 4, 20, 20}, {IS, LR, 5, 5, 0, 0},
          {SY, SY, 6, 6, 0, 0}}},
    };
    for (const WordCase& test : cases) {
        // The cases share one game, so a count left over from a longer text would show up as wrong
        // words.
        Build(Glyphs(test.text), test.perCharacter);
        EXPECT_EQ(Words(), test.words) << test.what;
    }
}

TEST_F(WordBuilding, RightToLeftWordsArePlacedFromTheirRightEdge)
{
    // Hebrew advances 5 and 7 with font offsets 1 and 2, after "ab ".
    std::vector<GlyphRow> rows = Glyphs("ab HH");
    rows[3] = {BIDI_R2L, 5, 1};
    rows[4] = {BIDI_R2L, 7, 2};
    Build(rows);
    // Positions are relative to the word, which is 5 + 7 = 12 wide. The first Hebrew glyph lands
    // at 12 - 5 + 1 = 8, the second at 12 - 5 - 7 + 2 = 2.
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_X, 0, 5), (Row{0, 10, 0, 8, 2, 0}));
    EXPECT_EQ(WordCell(2, WORD_WIDTH), 12);
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_ANIMATION_INDEX, 0, 5), (Row{0, 1, 2, 3, 4, 5}));

    // An Arabic word from glyph 4 is revealed as one.
    Build(Glyphs("abc AAA"));
    // Glyphs 4 to 6 share the index of the word's first glyph; the terminator then takes its own
    // position, 7, not the next unused number.
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_ANIMATION_INDEX, 0, 7), (Row{0, 1, 2, 3, 4, 4, 4, 7}));
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_X, 4, 6), (Row{20, 10, 0}));

    // From the first glyph on.
    Build(Glyphs("HH"));
    EXPECT_EQ(Column("__lettering_glyph_grid", GLYPH_X, 0, 1), (Row{10, 0}));
    EXPECT_EQ(GlyphCell(0, GLYPH_ANIMATION_INDEX), 0);
}

TEST_F(WordBuilding, AWordIsAsTallAsItsTallestFontLine)
{
    std::vector<GlyphRow> rows = Glyphs("a.b");
    // The tall glyph sits in the middle of the word, so taking the height from the first or last
    // glyph would give 20 and fail.
    rows[1] = {BIDI_SYMBOL, 30, 0, 24};
    Build(rows);
    EXPECT_EQ(WordCell(0, WORD_HEIGHT), 24);
}

TEST_F(WordBuilding, DevanagariTextPassesThroughAsTheParserWroteIt)
{
    // The font is made before the parser runs because __starting_font names it.
    texttest::InFrame([](ksl::Frame& c) { texttest::MakeFont(c, {"f", texttest::GlyphRun(32, 126)}); });
    const std::pair<const char*, Value> members[] = {
        {"__text", "\xE0\xA4\x95\xE0\xA4\xBF"}, {"__starting_font", "f"},  {"__starting_colour", 0},
        {"__starting_halign", 0},                {"__starting_valign", 0}, {"__ignore_command_tags", false}};
    for (const auto& [name, value] : members) SetElement(name, value);
    for (const char* flag : {"__has_arabic", "__has_thai", "__has_hebrew", "__has_devanagari"}) SetModel(flag, false);
    SetModel("__valign", Value());
    RunStep(ksl_Script___lettering_gen_2_parser);
    const auto snapshot = [&] {
        // The counts go in as the first row, so a step that added or dropped glyphs or controls
        // fails the comparison too. They are read afresh on each call and also bound the columns,
        // whose last index is inclusive.
        std::vector<Row> rows = {{State("__glyph_count"), State("__control_count")}};
        for (int column = 0; column < GLYPH_COLUMNS; ++column)
            rows.push_back(Column("__lettering_glyph_grid", column, 0, int(State("__glyph_count")) - 1));
        for (int column = 0; column < 2; ++column)
            rows.push_back(Column("__lettering_control_grid", column, 0, int(State("__control_count")) - 1));
        return rows;
    };
    // Taken before the next step runs, as that step works on the same grids.
    const std::vector<Row> parsed = snapshot();
    RunStep(ksl_Script___lettering_gen_3_devanagari);
    // Pins the parser's own counts; without this, two empty snapshots would compare equal and the
    // test would prove nothing.
    EXPECT_EQ(parsed[0], (Row{3, 2}));
    EXPECT_EQ(snapshot(), parsed);
}

}  // namespace
