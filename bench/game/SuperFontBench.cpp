// A super-font filled from a font of 20 000 glyphs (lettering_super_glyph_copy_all into a fresh
// super-font, whose tables are then freed), against the least that copy must do in the same run:
// one ds_grid_set_grid_region of the 20 000 x 18 cells into a grid made for them and 20 000
// ds_map_set ("vs_plain", our CPU time over the plain one; goal: 3 or less).
#include <benchmark/benchmark.h>

#include "bench/game/GameBench.h"
#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_super_create)
KSL_DECLARE_SCRIPT(lettering_super_glyph_copy_all)

namespace {

constexpr int kGlyphs = 20000;
constexpr int kFirstCode = 0x4E00;

}  // namespace

// The source: a font record whose glyph i has the code kFirstCode + i and every cell a number.
KSL_SCRIPT(superfontbench_source)
{
    const Value font = __lettering_class_font(c, "bench_source", kGlyphs, false);
    const Value grid = ksl::at(font, v::__glyph_data_grid);
    for (int p = 0; p < glyph::kPropertyCount; ++p) ksl::ds_grid_set_region(c, grid, 0, p, kGlyphs - 1, p, p + 1);
    const Value map = ksl::at(font, v::__glyphs_map);
    for (int i = 0; i < kGlyphs; ++i) ksl::ds_map_set(c, map, kFirstCode + i, i);
    return {};
}

KSL_SCRIPT(superfontbench_copy_all)
{
    lettering_super_create(c, "bench_super");
    lettering_super_glyph_copy_all(c, "bench_super", "bench_source", false);
    const Value super = __lettering_get_font_data(c, "bench_super");
    const int copied = ksl::ds_map_size(c, ksl::at(super, v::__glyphs_map)).i32();
    ksl::callMember(c, super, v::__destroy);
    return copied;
}

KSL_SCRIPT(superfontbench_plain)
{
    const Value source = ksl::at(__lettering_get_font_data(c, "bench_source"), v::__glyph_data_grid);
    const Value grid = ksl::ds_grid_create(c, kGlyphs + 1, glyph::kPropertyCount);
    ksl::ds_grid_set_grid_region(c, grid, source, 0, 0, kGlyphs - 1, glyph::kPropertyCount - 1, 1, 0);
    const Value map = ksl::ds_map_create(c);
    for (int i = 0; i < kGlyphs; ++i) ksl::ds_map_set(c, map, kFirstCode + i, i + 1);
    const int copied = ksl::ds_map_size(c, map).i32();
    ksl::ds_grid_destroy(c, grid);
    ksl::ds_map_destroy(c, map);
    return copied;
}

namespace {

void BM_SuperFontCopyAll(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    Value result;
    ksl_Script_superfontbench_source(nullptr, nullptr, &result.v, 0, nullptr);
    const double copyStart = ThreadSeconds();
    for (auto _ : state) ksl_Script_superfontbench_copy_all(nullptr, nullptr, &result.v, 0, nullptr);
    const double copySeconds = ThreadSeconds() - copyStart;
    if (result.i32() != kGlyphs) {
        state.SkipWithError("the super-font did not receive every glyph");
        return;
    }
    const double plainStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i)
        ksl_Script_superfontbench_plain(nullptr, nullptr, &result.v, 0, nullptr);
    const double plainSeconds = ThreadSeconds() - plainStart;
    state.counters["plain_ms"] = plainSeconds * 1e3 / double(state.iterations());
    state.counters["vs_plain"] = copySeconds / plainSeconds;
}
BENCHMARK(BM_SuperFontCopyAll)->Unit(benchmark::kMillisecond);

}  // namespace
