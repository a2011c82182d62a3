// The layout steps in a running game: an object's Create parses a marked-up text, cuts its
// glyphs into words at the spaces, and runs the direction, line and glyph steps through the
// globals their files store, with stand-in model, element and page.
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/text/lettering_constants.h"
#include "tests/game/GameHarness.h"
#include "tests/game/text/SyntheticFont.h"

using ksl::Value;

// Runs the parser, direction, line and glyph-position steps inside an object's Create event,
// reading each step from the global that holds it. The event sets up the shared generator state
// and makes the model self, because the steps are called without arguments. After the parser,
// CutWords turns the glyph grid into the word grid that the later steps work on. One line and one
// page are then filled in by hand before glyphs are positioned. The positions go into s_placed,
// which the test compares after the run, so the order of the calls matters throughout.
KSL_VAR(__lettering_gen_2_parser)
KSL_VAR(__lettering_gen_5_finalize_bidi)
KSL_VAR(__lettering_gen_6_build_lines)
KSL_VAR(__lettering_gen_8_position_glyphs)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__element)
KSL_VAR(__glyph_count)
KSL_VAR(__control_count)
KSL_VAR(__word_count)
KSL_VAR(__line_count)
KSL_VAR(__overall_bidi)
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__line_spacing_add)
KSL_VAR(__line_spacing_multiply)
KSL_VAR(__model_max_width)
KSL_VAR(__model_max_height)
KSL_VAR(__uses_halign_left)
KSL_VAR(__uses_halign_center)
KSL_VAR(__uses_halign_right)
KSL_VAR(__text)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__ignore_command_tags)
KSL_VAR(__wrap_no_pages)
KSL_VAR(__wrap_max_scale)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)
KSL_VAR(__valign)
KSL_VAR(__fit_scale)
KSL_VAR(__wrapped)
KSL_VAR(__width)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__min_y)
KSL_VAR(__max_y)
KSL_VAR(__min_x)
KSL_VAR(__max_x)

KSL_STRUCT(layoutruntest_element, v::__text, v::__starting_font, v::__starting_colour, v::__starting_halign,
           v::__starting_valign, v::__ignore_command_tags, v::__wrap_no_pages, v::__wrap_max_scale)
KSL_STRUCT(layoutruntest_model, v::__has_r2l, v::__has_arabic, v::__has_thai, v::__has_hebrew, v::__has_devanagari,
           v::__valign, v::__fit_scale, v::__wrapped, v::__width, v::__pages, v::__pages_array)
KSL_STRUCT(layoutruntest_page, v::__line_start, v::__line_end, v::__min_y, v::__max_y, v::__min_x, v::__max_x)

namespace {

// Stands for no limit on model width, model height and line height, so the text stays on one line.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Filled by the Create event and read by the test; entry i of both vectors belongs to glyph row i.
struct Seen {
    std::vector<double> x, y;
};
// At file scope because the event and the test body share no other object; the test empties it
// before and after use.
Seen s_placed;

// Words as step 4 cuts them: a space or the terminator alone, the glyphs between together,
// each glyph's x its offset in its word; then the sentinel.
void CutWords(ksl::Frame& c, const Value& state)
{
    const Value glyphs = c.global()[v::__lettering_glyph_grid];
    const Value words = c.global()[v::__lettering_word_grid];
    // Read after the parser has run, since the count starts at 0 in Create. Here it is 17: 16
    // characters and the terminator.
    const int count = Value(ksl::at(state, v::__glyph_count)).i32();
    int word = 0;
    for (int g = 0; g < count;) {
        // Only the first glyph's code is kept. If it is a space or the terminator, the loop below
        // ends after one pass, which leaves that glyph a word of its own.
        const Value code = ksl::ds_grid_get(c, glyphs, g, GLYPH_UNICODE);
        const int start = g;
        Value x = 0, height = 0;
        do {
            // Stored before the separation is added, so the first glyph of a word gets 0 and the
            // second the first one's advance. After the last glyph x is the width of the word.
            ksl::ds_grid_set(c, glyphs, g, GLYPH_X, x);
            ksl::ds_grid_set(c, glyphs, g, GLYPH_ANIMATION_INDEX, g);
            x = x + ksl::ds_grid_get(c, glyphs, g, GLYPH_SEPARATION);
            const Value tall = ksl::ds_grid_get(c, glyphs, g, GLYPH_FONT_HEIGHT);
            if (tall > height) height = tall;
            ++g;
        } while (code != 32 && code != 0 && g < count && ksl::ds_grid_get(c, glyphs, g, GLYPH_UNICODE) != 32 &&
                 ksl::ds_grid_get(c, glyphs, g, GLYPH_UNICODE) != 0);
        const Value raw = ksl::ds_grid_get(c, glyphs, start, GLYPH_BIDI);
        // The first column keeps the direction as parsed, while the second turns an isolated one
        // into left-to-right. The end glyph is inclusive, hence g - 1: "Hello" gets 0 and 4, the
        // space after it 5 and 5.
        const Value cells[] = {raw, raw == Value::Int64(BIDI_ISOLATED) ? Value::Int64(BIDI_L2R) : raw, start, g - 1, x, height};
        for (int column = 0; column < 6; ++column) ksl::ds_grid_set(c, words, word, column, cells[column]);
        ++word;
    }
    // Start and end both lie one past the last glyph, 17 for this text.
    const Value sentinel[] = {Value::Int64(BIDI_SYMBOL), Value::Int64(BIDI_SYMBOL), count, count, 0, 0};
    for (int column = 0; column < 6; ++column) ksl::ds_grid_set(c, words, word, column, sentinel[column]);
    // The sentinel's row is not counted: six words here, with the sentinel in row 6.
    ksl::at(state, v::__word_count) = word;
}

}  // namespace

KSL_OBJECT_EVENT(layoutruntest_obj, Create, 0)
{
    // The name has to match the starting font given to the element below.
    texttest::MakeFont(c, {"layout", texttest::GlyphRun(32, 126)});
    // Members go in the order of the KSL_STRUCT declaration. The starting alignment is 0 and
    // command tags are not ignored, so the centring must come from the tag in the text.
    const Value element =
        layoutruntest_element(c, "[fa_center]Hello wide world", "layout", 0xFFFFFF, 0, 0, false, false, 1);
    const Value page = layoutruntest_page(c, 0, 0, 0, 0, 0, 0);
    Value pages = ksl::array_create(c, 1, page);
    const Value model = layoutruntest_model(c, false, false, false, false, false, Value(), 1, false, 0, 1, pages);
    const Value state = c.global()[v::__lettering_generator_state];
    // Counts start at 0 and the limits are open. The minimum line height of 24 exceeds the font's
    // 16, so the vertical centring shows in the results.
    const std::pair<const ksl::Var*, Value> start[] = {
        {&v::__element, element},          {&v::__glyph_count, 0},           {&v::__control_count, 0},
        {&v::__word_count, 0},             {&v::__line_count, 0},            {&v::__overall_bidi, Value()},
        {&v::__line_height_min, 24},       {&v::__line_height_max, kInfinity}, {&v::__line_spacing_add, 0},
        {&v::__line_spacing_multiply, 1},  {&v::__model_max_width, kInfinity}, {&v::__model_max_height, kInfinity},
        {&v::__uses_halign_left, false},   {&v::__uses_halign_center, false}, {&v::__uses_halign_right, false}};
    for (const auto& [name, value] : start) ksl::at(state, *name) = value;

    for (auto self : ksl::With(c, model)) {
        ksl::call(c, c.global()[v::__lettering_gen_2_parser]);
        CutWords(c, state);
        ksl::call(c, c.global()[v::__lettering_gen_5_finalize_bidi]);
        ksl::call(c, c.global()[v::__lettering_gen_6_build_lines]);
        // As step 7 would for one line on one page.
        const Value height = ksl::ds_grid_get(c, c.global()[v::__lettering_line_grid], 0, LINE_HEIGHT);
        ksl::ds_grid_set(c, c.global()[v::__lettering_line_grid], 0, LINE_Y, 0);
        // The page's last line is inclusive, so one line gives 1 - 1 = 0. This needs the line
        // count, hence its place after the line step.
        ksl::at(page, v::__line_end) = Value(ksl::at(state, v::__line_count)) - 1;
        ksl::at(page, v::__max_y) = height;
        ksl::call(c, c.global()[v::__lettering_gen_8_position_glyphs]);
    }

    const Value glyphs = c.global()[v::__lettering_glyph_grid];
    // Runs to the glyph count, so the terminator's position is recorded too, 17 entries in all.
    for (int row = 0; row < Value(ksl::at(state, v::__glyph_count)).i32(); ++row) {
        s_placed.x.push_back(ksl::ds_grid_get(c, glyphs, row, GLYPH_X).real());
        s_placed.y.push_back(ksl::ds_grid_get(c, glyphs, row, GLYPH_Y).real());
    }
}

namespace {

using LetteringLayoutInTheGame = gametest::GameHarness;

TEST_F(LetteringLayoutInTheGame, CreateLaysATextOutThroughTheGlobalSteps)
{
    s_placed = {};
    Place(AddObject("layoutruntest_obj"));
    EXPECT_EQ(Run(1), 0);
    // "Hello wide world": letters advance 9, the parser's spaces the space glyph's width, 8;
    // 142 wide, centred on 0. Each glyph 16 high in a line of the minimum 24, the terminator 0.
    std::vector<double> x;
    // Half of 142 to the left of 0. The first space falls at -71 + 45 = -26, "wide" starts at -18
    // and "world" at 26.
    double pen = -71;
    for (const char ch : std::string("Hello wide world")) {
        x.push_back(pen);
        pen += ch == ' ' ? 8 : 9;
    }
    // The terminator stands where the pen ends, 26 + 45 = 71, mirroring the start.
    x.push_back(pen);
    std::vector<double> y;
    // Glyphs are centred in the line's height: (24 - 16) / 2 = 4, and for the terminator of height
    // 0, 24 / 2 = 12.
    y.assign(16, 4);
    y.push_back(12);
    EXPECT_EQ(s_placed.x, x);
    EXPECT_EQ(s_placed.y, y);
    s_placed = {};
}

}  // namespace
