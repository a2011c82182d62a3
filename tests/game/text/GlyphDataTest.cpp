// Glyph properties read and changed by game code, and the ranges of codes a font covers.
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::InFrame;
using texttest::MakeFont;

// The tests call the glyph scripts on small synthetic fonts and check the result in the font's
// data grid, which the fixture reads directly through the global font map. Since setting a
// property changes the font itself, the fixture can make the font anew, and table tests do so for
// each row. Failures are compared by their exact error text.
KSL_DECLARE_SCRIPT(lettering_glyph_get)
KSL_DECLARE_SCRIPT(lettering_glyph_set)
KSL_DECLARE_SCRIPT(lettering_font_get_glyph_ranges)

namespace {

class LetteringGlyphData : public texttest::TextGame {
protected:
    // "f": the space (index 0, width 4, advance 5), "9" (1), "a" (2), "-" (3).
    void SetUp() override
    {
        // The base must be set up first, because making a font already needs a running frame.
        TextGame::SetUp();
        MakeF();
    }
    static void MakeF()
    {
        // Only the space has sizes of its own. The other three take the defaults, width 8 and
        // advance 9, which the table of the first test relies on.
        InFrame([&](ksl::Frame& c) { MakeFont(c, {"f", {{32, 4, 10, 5}, {'9'}, {'a'}, {'-'}}}); });
    }
    // Looked up on every call, because MakeF replaces the font's record and a grid kept from
    // before would belong to the old one.
    static Value Grid()
    {
        const Value font = Builtin("ds_map_find_value", {Value::Copy(*g_GlobalObject->FindMemberByName(
                                                                   "__lettering_font_data")),
                                                         "f"});
        return Value::Copy(*font.object()->FindMemberByName("__glyph_data_grid"));
    }
    // The glyph's index comes first and the property second. In these tests property 5 is the
    // width and 8 the advance.
    static double Cell(int glyph, int property) { return Builtin("ds_grid_get", {Grid(), glyph, property}).real(); }
    static std::string Ranges(const Value& ranges)
    {
        std::string out;
        for (int i = 0; i < ranges.length(); ++i) out += "[" + ranges[i][0].str() + "," + ranges[i][1].str() + "]";
        return out;
    }
};

// For the space, a change to either value is written to both; other glyphs change only in the
// property named. A row that leaves the space alone keeps its 4 and 5.
TEST_F(LetteringGlyphData, SettingAdvanceOrWidthOfTheSpaceKeepsBothEqual)
{
    struct Row {
        const char* what;
        Value character;
        int property;
        double value;
        bool relative;
        Value answer;
        double spaceWidth, spaceAdvance, nineWidth, nineAdvance;
    };
    const Value none;
    // Relative values add to the old ones. For "every width, relative" with 2, the space goes from
    // 4 to 6 and its advance follows to 6, while the nine goes from 8 to 10 and keeps its advance
    // of 9. Changes to every glyph answer undefined, single ones the new value.
    const Row rows[] = {
        {"space advance", " ", 8, 7, false, 7, 7, 7, 8, 9},
        {"space advance, relative", " ", 8, 2, true, 7, 7, 7, 8, 9},
        {"space width", " ", 5, 6, false, 6, 6, 6, 8, 9},
        {"every advance", "all", 8, 11, false, none, 11, 11, 8, 11},
        {"every width, relative", -3, 5, 2, true, none, 6, 6, 10, 9},
        {"every width through \"-3\"", "-3", 5, 2, true, none, 6, 6, 10, 9},
        {"one glyph's width", "9", 5, 1, true, 9, 4, 5, 9, 9},
        // A number is its text: 97 is the digit nine, not the letter a.
        {"a number as its text", 97, 8, 3, false, 3, 4, 5, 8, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without a new font the rows would add up: the second expects 5 + 2 = 7, but would start
        // from the 7 set by the first.
        MakeF();
        // The absolute rows leave the last argument out instead of passing false, which also
        // covers its default.
        const Value answer = row.relative ? Run(ksl_Script_lettering_glyph_set, nullptr, "f", row.character,
                                                row.property, row.value, true)
                                          : Run(ksl_Script_lettering_glyph_set, nullptr, "f", row.character,
                                                row.property, row.value);
        // Compared as text, so that undefined and numbers can share one column of the table.
        EXPECT_EQ(answer.str(), row.answer.str());
        EXPECT_EQ(Cell(0, 5), row.spaceWidth);
        EXPECT_EQ(Cell(0, 8), row.spaceAdvance);
        EXPECT_EQ(Cell(1, 5), row.nineWidth);
        EXPECT_EQ(Cell(1, 8), row.nineAdvance);
    }
}

TEST_F(LetteringGlyphData, GetReadsOneGlyphOnly)
{
    // The letter a and the minus sign get different values in the same property, so the answer
    // tells which glyph was read. For lettering_glyph_set "all" and -3 mean every glyph; here only
    // the first character of the text counts.
    Builtin("ds_grid_set", {Grid(), 2, 6, 21});
    Builtin("ds_grid_set", {Grid(), 3, 6, 23});
    EXPECT_EQ(Run(ksl_Script_lettering_glyph_get, nullptr, "f", "all", 6).real(), 21) << "\"all\" is the letter a";
    EXPECT_EQ(Run(ksl_Script_lettering_glyph_get, nullptr, "f", -3, 6).real(), 23) << "-3 is the minus sign";
    // Property 20 of a known glyph answers undefined and does not stop the script.
    EXPECT_TRUE(Run(ksl_Script_lettering_glyph_get, nullptr, "f", "a", 20).isUndefined());
}

TEST_F(LetteringGlyphData, UnknownFontsAndCharactersStop)
{
    struct Row {
        std::function<void()> call;
        const char* error;
    };
    // Each call is wrapped so that it runs inside ErrorOf. For an unknown font,
    // lettering_glyph_get stops with the runtime's own message, while the other two stop with the
    // library's.
    const Row rows[] = {
        {[&] { Run(ksl_Script_lettering_glyph_get, nullptr, "x", "a", 5); }, "I32 argument is undefined"},
        {[&] { Run(ksl_Script_lettering_glyph_set, nullptr, "x", "a", 5, 1); }, "Lettering:\nFont \"x\" not found\n "},
        {[&] { Run(ksl_Script_lettering_font_get_glyph_ranges, nullptr, "x"); }, "Lettering:\nFont \"x\" not found\n "},
        {[&] { Run(ksl_Script_lettering_glyph_get, nullptr, "f", "Z", 5); },
         "Lettering:\nCharacter \"Z\" not found for font \"f\"\n "},
        {[&] { Run(ksl_Script_lettering_glyph_set, nullptr, "f", "Z", 5, 1); },
         "Lettering:\nCharacter \"Z\" not found for font \"f\"\n "},
    };
    for (const Row& row : rows) EXPECT_EQ(ksltest::ErrorOf(row.call), row.error);
}

TEST_F(LetteringGlyphData, RangesJoinAdjacentCodes)
{
    struct Row {
        std::vector<texttest::SyntheticGlyph> glyphs;
        bool hex;
        const char* ranges;
    };
    std::vector<texttest::SyntheticGlyph> printable = texttest::GlyphRun(32, 126);
    // Code 160 leaves a gap after 126, so it must open a second range.
    printable.push_back({160});
    // In the third row the glyphs come unsorted as 68, 65, 66. In order, 65 and 66 join, and the
    // missing 67 leaves 68 as a range of its own, with equal start and end. Hexadecimal limits are
    // text of eight upper-case digits: 126 becomes 0000007E.
    const Row rows[] = {
        {printable, false, "[32,126][160,160]"},
        {printable, true, "[00000020,0000007E][000000A0,000000A0]"},
        {{{68}, {65}, {66}}, false, "[65,66][68,68]"},
        {{{65}}, false, "[65,65]"},
    };
    for (const Row& row : rows) {
        InFrame([&](ksl::Frame& c) { MakeFont(c, {"r", row.glyphs}); });
        const Value ranges = row.hex ? Run(ksl_Script_lettering_font_get_glyph_ranges, nullptr, "r", true)
                                     : Run(ksl_Script_lettering_font_get_glyph_ranges, nullptr, "r");
        EXPECT_EQ(Ranges(ranges), row.ranges);
    }
    // A font with no glyphs has no first code to start a range from, so the call stops with an
    // index error and answers no empty list.
    InFrame([&](ksl::Frame& c) { MakeFont(c, {"r", {}}); });
    EXPECT_EQ(ksltest::ErrorOf([&] { Run(ksl_Script_lettering_font_get_glyph_ranges, nullptr, "r"); }),
              "index out of bounds request 0 maximum size is 0");
}

}  // namespace
