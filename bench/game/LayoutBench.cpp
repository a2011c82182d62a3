// The layout steps after the parser (neutral words, lines, glyph positions) over the rows of a
// 2000-character paragraph wrapped at 300, against the runner's own height measure of the same
// text at the same width in the same run ("vs_height", our CPU time over the measure's, a peer
// only; goal: 10 or less). A second run fits the paragraph into a box: its line step searches
// seven scales ("fit_vs_pass", the search's CPU time over one pass's; goal: 8 or less). The rows
// the steps change are put back between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <iterator>
#include <limits>
#include <string>

#include "bench/game/GameBench.h"
#include "game/scripts/text/generator/generator_grids.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/TexturePage.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(__lettering_gen_5_finalize_bidi)
KSL_DECLARE_SCRIPT(__lettering_gen_6_build_lines)
KSL_DECLARE_SCRIPT(__lettering_gen_8_position_glyphs)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__lettering_glyph_grid)
KSL_VAR(__lettering_word_grid)
KSL_VAR(__lettering_control_grid)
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
KSL_VAR(__wrap_no_pages)
KSL_VAR(__wrap_max_scale)
KSL_VAR(__has_r2l)
KSL_VAR(__fit_scale)
KSL_VAR(__wrapped)
KSL_VAR(__width)
KSL_VAR(__pages)
KSL_VAR(__pages_array)
KSL_VAR(__line_start)
KSL_VAR(__line_end)
KSL_VAR(__min_y)
KSL_VAR(__max_y)

KSL_STRUCT(layoutbench_element, v::__wrap_no_pages, v::__wrap_max_scale)
KSL_STRUCT(layoutbench_model, v::__has_r2l, v::__fit_scale, v::__wrapped, v::__width, v::__pages, v::__pages_array)
KSL_STRUCT(layoutbench_page, v::__line_start, v::__line_end, v::__min_y, v::__max_y)

namespace {

constexpr int kCharacters = 2000;
constexpr double kWrap = 300;
constexpr double kSeparation = 9, kFontHeight = 16;
constexpr int kGlyphColumns = GLYPH_COLUMNS, kWordColumns = 6;

std::string Paragraph()
{
    std::string text;
    for (int i = 0; i < kCharacters; ++i) text += char(i % 7 == 6 ? ' ' : 'a' + i % 26);
    return text;
}

Value s_model, s_glyphBackup, s_wordBackup;
bool s_fitting = false;
double s_maxHeight = 0;
double s_scale = 1;

}  // namespace

// Glyph and word rows of the paragraph as step 4 leaves them (one word per run of letters, one
// per space, the terminator's), kept in backup grids too.
KSL_SCRIPT(layoutbench_rows)
{
    const std::string text = Paragraph();
    lettering::GeneratorGrid glyphs(c, v::__lettering_glyph_grid), words(c, v::__lettering_word_grid),
        controls(c, v::__lettering_control_grid);
    bool capped = false;
    glyphs.Reserve(c, kCharacters + 2, capped);
    words.Reserve(c, kCharacters + 2, capped);
    controls.Set(0, CONTROL_TYPE, RValue_Int64(control::halign));
    controls.Set(0, CONTROL_DATA, 0.0);
    int word = 0, start = 0;
    double x = 0;
    const auto closeWord = [&](int last, int64_t bidi) {
        const double cells[] = {double(bidi), double(bidi), double(start), double(last), x, kFontHeight};
        for (int column = 0; column < kWordColumns; ++column) words.Set(word, column, cells[column]);
        ++word;
        start = last + 1;
        x = 0;
    };
    for (int g = 0; g <= kCharacters; ++g) {
        const bool end = g == kCharacters;
        const double code = end ? 0 : double(text[g]);
        const double separation = end ? 0 : kSeparation;
        const double cells[][2] = {{GLYPH_UNICODE, code},         {GLYPH_X, x},
                                   {GLYPH_Y, 0},                  {GLYPH_WIDTH, separation},
                                   {GLYPH_FONT_HEIGHT, end ? 0 : kFontHeight}, {GLYPH_SEPARATION, separation},
                                   {GLYPH_LEFT_OFFSET, 0},        {GLYPH_CONTROL_COUNT, 1},
                                   {GLYPH_ANIMATION_INDEX, double(g)}};
        for (const auto& [column, value] : cells) glyphs.Set(g, int(column), value);
        x += separation;
        const bool space = code == 32;
        if (end) {
            closeWord(g, BIDI_ISOLATED);
        } else if (space || g + 1 == kCharacters || text[g + 1] == ' ') {
            closeWord(g, space ? BIDI_WHITESPACE : BIDI_L2R);
        }
    }
    const double sentinel[] = {BIDI_SYMBOL, BIDI_SYMBOL, kCharacters + 1, kCharacters + 1, 0, 0};
    for (int column = 0; column < kWordColumns; ++column) words.Set(word, column, sentinel[column]);

    const Value state = c.global()[v::__lettering_generator_state];
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<const ksl::Var*, Value> members[] = {
        {&v::__glyph_count, kCharacters + 1}, {&v::__control_count, 1},        {&v::__word_count, word},
        {&v::__overall_bidi, 3},              {&v::__line_height_min, 1},      {&v::__line_height_max, infinity},
        {&v::__line_spacing_add, 0},          {&v::__line_spacing_multiply, 1}, {&v::__model_max_width, kWrap},
        {&v::__uses_halign_left, false},      {&v::__uses_halign_center, false}, {&v::__uses_halign_right, false}};
    for (const auto& [name, value] : members) ksl::at(state, *name) = value;

    s_glyphBackup = ksl::ds_grid_create(c, kCharacters + 2, kGlyphColumns);
    s_wordBackup = ksl::ds_grid_create(c, kCharacters + 2, kWordColumns);
    ksl::ds_grid_set_grid_region(c, s_glyphBackup, c.global()[v::__lettering_glyph_grid], 0, 0, kCharacters,
                                 kGlyphColumns - 1, 0, 0);
    ksl::ds_grid_set_grid_region(c, s_wordBackup, c.global()[v::__lettering_word_grid], 0, 0, word, kWordColumns - 1,
                                 0, 0);
    // Every word is left to right, but the step still visits them all.
    s_model = layoutbench_model(c, true, 1, false, 0, 1, ksl::array_create(c, 1, layoutbench_page(c, 0, 0, 0, 0)));
    return word;
}

// Puts the rows back and starts the model and state over as the model would.
KSL_SCRIPT(layoutbench_reset)
{
    const Value state = c.global()[v::__lettering_generator_state];
    const int words = c.arg(0).i32();
    ksl::ds_grid_set_grid_region(c, c.global()[v::__lettering_glyph_grid], s_glyphBackup, 0, 0, kCharacters,
                                 kGlyphColumns - 1, 0, 0);
    ksl::ds_grid_set_grid_region(c, c.global()[v::__lettering_word_grid], s_wordBackup, 0, 0, words,
                                 kWordColumns - 1, 0, 0);
    ksl::at(state, v::__word_count) = words;
    ksl::at(state, v::__element) = layoutbench_element(c, s_fitting, 2);
    ksl::at(state, v::__model_max_height) = s_maxHeight;
    ksl::at(s_model, v::__fit_scale) = s_scale;
    return {};
}

// One line step alone, or the three steps with one page over every line.
KSL_SCRIPT(layoutbench_steps)
{
    const Value state = c.global()[v::__lettering_generator_state];
    for (auto self : ksl::With(c, s_model)) {
        if (c.arg(0) == "lines") {
            __lettering_gen_6_build_lines(c);
            continue;
        }
        __lettering_gen_5_finalize_bidi(c);
        __lettering_gen_6_build_lines(c);
        const Value page = Value(ksl::at(s_model, v::__pages_array))[0];
        ksl::at(page, v::__line_end) = Value(ksl::at(state, v::__line_count)) - 1;
        __lettering_gen_8_position_glyphs(c);
    }
    return ksl::at(state, v::__line_count);
}

namespace {

// One reset and one run of the steps; answers the CPU seconds of the steps alone.
double TimedRun(int words, const char* which, Value& lines)
{
    Value none, count = words, name = which;
    RValue* resetArgs[] = {&count.v};
    RValue* stepArgs[] = {&name.v};
    ksl_Script_layoutbench_reset(nullptr, nullptr, &none.v, 1, resetArgs);
    const double start = ThreadSeconds();
    ksl_Script_layoutbench_steps(nullptr, nullptr, &lines.v, 1, stepArgs);
    return ThreadSeconds() - start;
}

// The steps over the benchmark's iterations, each timed by itself.
double TimeSteps(benchmark::State& state, int words, const char* which, Value& lines)
{
    double seconds = 0;
    for (auto _ : state) {
        const double spent = TimedRun(words, which, lines);
        seconds += spent;
        state.SetIterationTime(spent);
    }
    return seconds;
}

int LoadRows(bool fitting, double maxHeight)
{
    Value words;
    ksl_Script_layoutbench_rows(nullptr, nullptr, &words.v, 0, nullptr);
    s_fitting = fitting;
    s_maxHeight = maxHeight;
    return words.i32();
}

void Release()
{
    s_model = Value();
    s_glyphBackup = Value();
    s_wordBackup = Value();
}

void BM_LayoutSteps(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    const int words = LoadRows(false, std::numeric_limits<double>::infinity());
    Value lines;
    const double stepSeconds = TimeSteps(state, words, "all", lines);

    const std::string text = Paragraph();
    const double heightStart = ThreadSeconds();
    int32_t height = 0;
    for (int64_t i = 0; i < state.iterations(); ++i) height += GR_Text_Height(text.c_str(), -1, int32_t(kWrap));
    benchmark::DoNotOptimize(height);
    const double heightSeconds = ThreadSeconds() - heightStart;
    // The measure made the runner's default font; it goes while its texture can still be freed.
    GR_Text_Shutdown();
    TexturePage_FreeAll();
    Release();
    state.counters["lines"] = lines.real();
    state.counters["height_us"] = heightSeconds * 1e6 / double(state.iterations());
    state.counters["vs_height"] = stepSeconds / heightSeconds;
}
BENCHMARK(BM_LayoutSteps)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Fitted into a box 1.15 times the paragraph's height at scale 1, with a largest scale of 2: the
// search lays it out at the scales below. Against one pass at each of them made directly
// ("fit_vs_pass": the search over their mean), and against one pass at scale 1.
constexpr double kSearchScales[] = {1, 2, 1.5, 1.25, 1.125, 1.1875, 1.125};

void BM_FitSearch(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    const int words = LoadRows(false, std::numeric_limits<double>::infinity());
    Value lines;
    TimedRun(words, "lines", lines);
    const double boxHeight = 1.15 * kFontHeight * lines.real();

    s_fitting = true;
    s_maxHeight = boxHeight;
    const double searchSeconds = TimeSteps(state, words, "lines", lines);
    const double scale = Value(ksl::at(s_model, v::__fit_scale)).real();

    s_fitting = false;
    s_maxHeight = std::numeric_limits<double>::infinity();
    double passSeconds = 0, firstSeconds = 0;
    for (const double passScale : kSearchScales) {
        s_scale = passScale;
        double seconds = 0;
        for (int64_t i = 0; i < state.iterations(); ++i) seconds += TimedRun(words, "lines", lines);
        passSeconds += seconds / double(std::size(kSearchScales));
        if (passScale == 1) firstSeconds = seconds;
    }
    s_scale = 1;
    Release();
    state.counters["fit_scale"] = scale;
    state.counters["pass_us"] = passSeconds * 1e6 / double(state.iterations());
    state.counters["fit_vs_pass"] = searchSeconds / passSeconds;
    state.counters["fit_vs_pass_at_1"] = searchSeconds / firstSeconds;
}
BENCHMARK(BM_FitSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
