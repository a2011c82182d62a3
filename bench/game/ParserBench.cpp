// The markup parser on 10 000 characters with a tag every 20, against the runner's own width
// measure of the same text without its tags in the same run ("vs_width", our CPU time over the
// measure's, a peer only; goal: 10 or less). Heap blocks are counted over one parse of the
// plain text and one of the tagged text: none per plain character, one array per tag.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/AllocationCount.h"
#include "bench/game/GameBench.h"
#include "game/scripts/text/fonts/font_record.h"
#include "runner/Code/GC.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/TexturePage.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(__lettering_gen_2_parser)
KSL_VAR(__lettering_generator_state)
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
KSL_VAR(__valign)
KSL_VAR(__has_r2l)
KSL_VAR(__has_arabic)
KSL_VAR(__has_thai)
KSL_VAR(__has_hebrew)
KSL_VAR(__has_devanagari)

KSL_STRUCT(parserbench_element, v::__text, v::__starting_font, v::__starting_colour, v::__starting_halign,
           v::__starting_valign, v::__ignore_command_tags)
// The model members the parser reads and writes, as the model creates them.
KSL_STRUCT(parserbench_model, v::__has_r2l, v::__has_arabic, v::__has_thai, v::__has_hebrew, v::__has_devanagari,
           v::__valign)

namespace {

constexpr int kCharacters = 10000;
constexpr int kTagEvery = 20;
constexpr int kTags = kCharacters / kTagEvery;

std::string s_text;

std::string Letters()
{
    std::string text;
    for (int i = 0; i < kCharacters; ++i) text += char(i % 7 == 6 ? ' ' : 'a' + i % 26);
    return text;
}

std::string Tagged()
{
    const std::string letters = Letters();
    std::string text;
    for (int i = 0; i < kCharacters; i += kTagEvery)
        text += letters.substr(i, kTagEvery) + ((i / kTagEvery) % 2 ? "[/c]" : "[c_red]");
    return text;
}

}  // namespace

KSL_SCRIPT(parserbench_font)
{
    constexpr int kFirst = 32, kCount = 95;
    const Value font = __lettering_class_font(c, "bench", kCount, false);
    const Value grid = ksl::at(font, v::__glyph_data_grid);
    const Value map = ksl::at(font, v::__glyphs_map);
    for (int i = 0; i < kCount; ++i) {
        const Value cells[glyph::kPropertyCount] = {ksl::chr(c, kFirst + i), kFirst + i, Value::Int64(BIDI_L2R), 0, 0, 8, 12,
                                                    16, 9, 0, 1, 0, 0, 1, 0, 1, Value(), Value()};
        for (int p = 0; p < glyph::kPropertyCount; ++p) ksl::ds_grid_set(c, grid, i, p, cells[p]);
        ksl::ds_map_set(c, map, kFirst + i, i);
    }
    return {};
}

// The glyph rows of one parse of s_text.
KSL_SCRIPT(parserbench_parse)
{
    const Value state = c.global()[v::__lettering_generator_state];
    ksl::at(state, v::__element) = parserbench_element(c, s_text, "bench", 0xFFFFFF, 0, 0, false);
    ksl::at(state, v::__glyph_count) = 0;
    ksl::at(state, v::__control_count) = 0;
    ksl::at(state, v::__overall_bidi) = 3;
    const Value model = parserbench_model(c, false, false, false, false, false, Value());
    for (auto self : ksl::With(c, model)) __lettering_gen_2_parser(c);
    return ksl::at(state, v::__glyph_count);
}

namespace {

// Heap blocks of one parse of the text, after one parse has sized the grids.
int64_t BlocksOfParse(const std::string& text)
{
    Value result;
    s_text = text;
    ksl_Script_parserbench_parse(nullptr, nullptr, &result.v, 0, nullptr);
    AllocationCount_Start();
    ksl_Script_parserbench_parse(nullptr, nullptr, &result.v, 0, nullptr);
    return AllocationCount_Stop();
}

void BM_MarkupParser(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    Value result;
    ksl_Script_parserbench_font(nullptr, nullptr, &result.v, 0, nullptr);
    const std::string letters = Letters();
    const int64_t plainBlocks = BlocksOfParse(letters);
    const int64_t taggedBlocks = BlocksOfParse(Tagged());

    double parseSeconds = 0;
    for (auto _ : state) {
        const double parseStart = ThreadSeconds();
        ksl_Script_parserbench_parse(nullptr, nullptr, &result.v, 0, nullptr);
        parseSeconds += ThreadSeconds() - parseStart;
        // The tags' arrays wait for the collector, as they do between frames; left alone, the
        // pools grow without end and cutting fresh pages takes a quarter of the time.
        GC_Collect(-1);
    }
    if (result.i32() != kCharacters + 1) {
        state.SkipWithError("the parse did not give one row per character");
        return;
    }
    const double widthStart = ThreadSeconds();
    int32_t width = 0;
    for (int64_t i = 0; i < state.iterations(); ++i) width += GR_Text_Width(letters.c_str(), -1, -1);
    benchmark::DoNotOptimize(width);
    const double widthSeconds = ThreadSeconds() - widthStart;
    // The measure made the runner's default font; it goes while its texture can still be freed.
    GR_Text_Shutdown();
    TexturePage_FreeAll();
    state.counters["width_ms"] = widthSeconds * 1e3 / double(state.iterations());
    state.counters["vs_width"] = parseSeconds / widthSeconds;
    state.counters["blocks_plain"] = double(plainBlocks);
    state.counters["blocks_per_tag"] = double(taggedBlocks - plainBlocks) / kTags;
}
BENCHMARK(BM_MarkupParser)->Unit(benchmark::kMillisecond);

}  // namespace
