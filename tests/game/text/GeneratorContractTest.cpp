// What every generator step relies on: the shared column and class numbering, and that rows
// past a build's counts, whatever an earlier build or anything else left there, are never read.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/text/GeneratorChain.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextGame.h"

// One test pins the numbers behind the shared constants. The other builds a short text, fills the
// shared grids with leftovers and poison, builds the same text again and expects the same outcome.
// Summary makes that comparison possible by turning the model and the word grid into plain rows of
// numbers, which stay usable after the grids are overwritten.
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_control_grid)
KSL_VAR(__lettering_line_grid)
KSL_VAR(__lettering_stretch_grid)
KSL_VAR(__lettering_temp_grid)
KSL_VAR(__word_count)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__glyph_start)
KSL_VAR(__glyph_end)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__character_count)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)

using ksl::Value;
using Row = std::vector<double>;

namespace {

using GeneratorContract = texttest::TextGame;

// The expected numbers are written out because code such as Summary also uses bare column numbers;
// renumbering a constant has to be a deliberate change in both places.
TEST_F(GeneratorContract, ColumnsClassesAndControlKindsAreNumberedAsTheStepsShareThem)
{
    const std::pair<int64_t, int64_t> numbered[] = {
        {GLYPH_UNICODE, 0},       {GLYPH_BIDI, 1},          {GLYPH_X, 2},           {GLYPH_Y, 3},
        {GLYPH_WIDTH, 4},         {GLYPH_HEIGHT, 5},        {GLYPH_FONT_HEIGHT, 6}, {GLYPH_SEPARATION, 7},
        {GLYPH_LEFT_OFFSET, 8},   {GLYPH_FONT_SCALE, 9},    {GLYPH_TEXTURE, 10},    {GLYPH_U0, 11},
        {GLYPH_U1, 12},           {GLYPH_V0, 13},           {GLYPH_V1, 14},         {GLYPH_MSDF_PXRANGE, 15},
        {GLYPH_BILINEAR, 16},     {GLYPH_CONTROL_COUNT, 17}, {GLYPH_ANIMATION_INDEX, 18}, {GLYPH_SPRITE_INDEX, 19},
        {GLYPH_IMAGE_INDEX, 20},  {GLYPH_IMAGE_SPEED, 21},  {CONTROL_TYPE, 0},      {CONTROL_DATA, 1},
        {WORD_BIDI_RAW, 0},       {WORD_BIDI, 1},           {WORD_GLYPH_START, 2},  {WORD_GLYPH_END, 3},
        {WORD_WIDTH, 4},          {WORD_HEIGHT, 5},         {LINE_Y, 0},            {LINE_WORD_START, 1},
        {LINE_WORD_END, 2},       {LINE_WIDTH, 3},          {LINE_HEIGHT, 4},       {LINE_HALIGN, 5},
        {LINE_FORCE_BREAK, 6},    {STRETCH_WORD_START, 0},  {STRETCH_WORD_END, 1},  {STRETCH_BIDI, 2},
        {VBUFF_LEFT, 0},          {VBUFF_TOP, 1},           {VBUFF_RIGHT, 2},       {VBUFF_BOTTOM, 3},
        {BIDI_WHITESPACE, 0},     {BIDI_SYMBOL, 1},         {BIDI_ISOLATED, 2},     {BIDI_L2R, 3},
        {BIDI_R2L, 4},            {BIDI_R2L_ARABIC, 5},     {control::event, 0},    {control::halign, 1},
        {control::colour, 2},     {control::effect_flags, 3}, {control::cycle, 4},  {control::region, 5},
    };
    // A failure names the zero-based place in the table: entry 22, for example, is CONTROL_TYPE,
    // after the 22 glyph columns. The loop goes on, so one run shows every mismatch.
    for (size_t k = 0; k < std::size(numbered); ++k) EXPECT_EQ(numbered[k].first, numbered[k].second) << "entry " << k;
}

// Words, pages and padding flags of a build.
std::vector<Row> Summary(ksl::Frame& c, const Value& model)
{
    std::vector<Row> out;
    const Value state = c.global()[v::__lettering_generator_state];
    const Value words = c.global()[v::__lettering_word_grid];
    // The bound is inclusive because the row at __word_count is the sentinel that closes the
    // build's words. "ab cd" has a count of 4 and gives five rows, 0 to 4.
    for (int w = 0; w <= Value(ksl::at(state, v::__word_count)).i32(); ++w) {
        Row row;
        // Columns 0 to 5 run from WORD_BIDI_RAW to WORD_HEIGHT.
        for (int column = 0; column < 6; ++column) row.push_back(ksl::ds_grid_get(c, words, w, column).real());
        out.push_back(row);
    }
    const Value pages = ksl::at(model, v::__pages_array);
    // Exclusive here, unlike the words: __pages is a plain count with no sentinel behind it.
    for (int p = 0; p < Value(ksl::at(model, v::__pages)).i32(); ++p) {
        const Value page = pages[p];
        out.push_back({Value(ksl::at(page, v::__line_start)).real(), Value(ksl::at(page, v::__line_end)).real(),
                       Value(ksl::at(page, v::__glyph_start)).real(), Value(ksl::at(page, v::__glyph_end)).real(),
                       Value(ksl::at(page, v::__width)).real(), Value(ksl::at(page, v::__height)).real(),
                       Value(ksl::at(page, v::__character_count)).real()});
    }
    Row flags;
    // Each flag becomes 0 or 1, so that it fits a row of doubles.
    for (const ksl::Var* flag : {&v::__pad_bbox_l, &v::__pad_bbox_t, &v::__pad_bbox_r, &v::__pad_bbox_b})
        flags.push_back(bool(Value(ksl::at(model, *flag))));
    out.push_back(flags);
    return out;
}

TEST_F(GeneratorContract, RowsPastTheCountsOfABuildAreNeverRead)
{
    std::vector<Row> fresh, reused;
    texttest::InFrame([&](ksl::Frame& c) {
        texttest::MakeFont(c, {"f", texttest::GlyphRun(32, 126)});
        // Summarised at once, since the next build writes over the same grids.
        fresh = Summary(c, texttest::BuildModel(c, "ab cd", "f"));

        std::string long_text;
        // Every seventh character is a space: i = 0 to 5 gives "abcdef", i = 6 a space, i = 7 an
        // "h". The words of six letters fill far more rows than "ab cd" needs.
        for (int i = 0; i < 2000; ++i) long_text += char(i % 7 == 6 ? ' ' : 'a' + i % 26);
        // The model is dropped; only the rows it leaves in the grids are wanted.
        texttest::BuildModel(c, long_text, "f");
        // Strings where numbers are read, NaN where they are compared.
        const Value nan = std::nan("");
        const std::pair<const ksl::Var*, Value> poison[] = {
            {&v::__lettering_glyph_grid, "poison"}, {&v::__lettering_word_grid, "poison"},
            {&v::__lettering_control_grid, "poison"}, {&v::__lettering_line_grid, nan},
            {&v::__lettering_stretch_grid, nan},     {&v::__lettering_temp_grid, "poison"}};
        // Clears whole grids, including the rows the next build will use. So a step must also
        // write a cell in its own build before it reads it. The generator state is left alone, as
        // BuildModel resets it.
        for (const auto& [grid, value] : poison) ksl::ds_grid_clear(c, c.global()[*grid], value);
        reused = Summary(c, texttest::BuildModel(c, "ab cd", "f"));
    });
    // NaN is unequal even to itself, so a single one that reached the summary would fail this
    // comparison.
    EXPECT_EQ(reused, fresh);
    // Four words (two of letters, the space and the terminator), the sentinel, one page and the
    // row of flags. This keeps two empty summaries from passing as equal.
    EXPECT_EQ(fresh.size(), 4u + 1 + 1 + 1);
}

}  // namespace
