// The markup parser in a running game: an object's Create parses a text through the global
// the parser's file stores, with a stand-in model as self.
#include <vector>

#include "tests/game/GameHarness.h"
#include "tests/game/text/SyntheticFont.h"

using ksl::Value;

// Declared as a variable and not as a script, because the event calls the parser through the
// global that holds it. ParserTest runs the script directly.
KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__overall_bidi)
KSL_VAR(__text)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__ignore_command_tags)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)
KSL_VAR(__valign)

KSL_STRUCT(parserruntest_element, v::__text, v::__starting_font, v::__starting_colour, v::__starting_halign,
           v::__starting_valign, v::__ignore_command_tags)
KSL_STRUCT(parserruntest_model, v::__has_r2l, v::__has_arabic, v::__has_thai, v::__has_hebrew, v::__has_devanagari,
           v::__valign)

namespace {

// The event runs inside the game and the checks run after it, so the event copies the rows out as
// plain numbers.
struct Seen {
    std::vector<double> codes, widths, controlCounts;
    std::vector<int64_t> controlTypes, controlData;
};
Seen s_parsed;

}  // namespace

KSL_OBJECT_EVENT(parserruntest_obj, Create, 0)
{
    // The font covers the printable ASCII codes, 32 to 126, which include each character of the
    // text outside its tags.
    texttest::MakeFont(c, {"run", texttest::GlyphRun(32, 126)});
    // The values follow the member order of the struct above: text, font, colour, horizontal and
    // vertical alignment, and whether tags are ignored.
    const Value element = parserruntest_element(c, "[c_red]Hi[/c] [scale,2]there", "run", 0x00FF00, 0, 0, false);
    const Value model = parserruntest_model(c, false, false, false, false, false, Value());
    const Value state = c.global()[v::__lettering_generator_state];
    ksl::at(state, v::__element) = element;
    // Both counts and the direction are filled in before the call, as the parser takes them from
    // the state. An undefined direction leaves it to the text.
    ksl::at(state, v::__glyph_count) = 0;
    ksl::at(state, v::__control_count) = 0;
    ksl::at(state, v::__overall_bidi) = Value();
    // The parser sets its flags on self, so the model must be self for the length of the call.
    for (auto self : ksl::With(c, model)) ksl::call(c, c.global()[v::__lettering_gen_2_parser]);

    const Value glyphs = c.global()[v::__lettering_glyph_grid];
    const Value controls = c.global()[v::__lettering_control_grid];
    for (int row = 0; row < Value(ksl::at(state, v::__glyph_count)).i32(); ++row) {
        // Column 0 is the character code, 4 the width and 17 the number of control rows that come
        // before the glyph.
        s_parsed.codes.push_back(ksl::ds_grid_get(c, glyphs, row, 0).real());
        s_parsed.widths.push_back(ksl::ds_grid_get(c, glyphs, row, 4).real());
        s_parsed.controlCounts.push_back(ksl::ds_grid_get(c, glyphs, row, 17).real());
    }
    for (int row = 0; row < Value(ksl::at(state, v::__control_count)).i32(); ++row) {
        // Control data is read as 64-bit, since an opaque colour such as 0xFF00FF00 does not fit a
        // signed 32-bit number.
        s_parsed.controlTypes.push_back(ksl::ds_grid_get(c, controls, row, 0).i64());
        s_parsed.controlData.push_back(ksl::ds_grid_get(c, controls, row, 1).i64());
    }
}

namespace {

using LetteringParserInTheGame = gametest::GameHarness;

TEST_F(LetteringParserInTheGame, CreateParsesThroughTheGlobalParser)
{
    // The results outlive a single run of the test, so they are cleared here and again at its end;
    // the event appends to them.
    s_parsed = {};
    Place(AddObject("parserruntest_obj"));
    EXPECT_EQ(Run(1), 0);
    // "Hi", a space, "there" doubled, the terminator.
    EXPECT_EQ(s_parsed.codes, (std::vector<double>{72, 105, 32, 116, 104, 101, 114, 101, 0}));
    EXPECT_EQ(s_parsed.widths, (std::vector<double>{8, 8, 8, 16, 16, 16, 16, 16, 0}));
    // Two rows, alignment and starting colour, come before any text. [c_red] makes it 3 for "Hi"
    // and [/c] makes it 4. [scale,2] changes the widths from 8 to 16 but adds no control row.
    EXPECT_EQ(s_parsed.controlCounts, (std::vector<double>{3, 3, 4, 4, 4, 4, 4, 4, 4}));
    const int64_t opaque = 0xFF000000;
    EXPECT_EQ(s_parsed.controlTypes, (std::vector<int64_t>{1, 2, 2, 2}));
    EXPECT_EQ(s_parsed.controlData, (std::vector<int64_t>{0, 0x00FF00 | opaque, 255 | opaque, 0x00FF00 | opaque}));
    s_parsed = {};
}

}  // namespace
