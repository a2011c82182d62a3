// Registering a project font of 20 000 glyphs (the size of a CJK font) with the text library,
// against the engine's description of the same font (font_get_info) that the registration reads,
// in the same run ("vs_info", our CPU time over font_get_info's; goal: 3 or less). Each
// registration's record is freed and unregistered before the next.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ThreadClock.h"
#include "bench/game/GameBench.h"
#include "game/scripts/text/fonts/font_record.h"
#include "runner/Font/Font.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(__lettering_font_add_from_project)

namespace {

constexpr int kGlyphs = 20000;
constexpr int kFirstCode = 0x4E00;

// The font's glyph records are read in place: the file lives as long as the table uses it.
std::vector<uint8_t> FontFile()
{
    datawriter::FontDesc font;
    font.name = font.displayName = "bench_cjk";
    font.size = 16;
    font.glyphs.push_back({' ', 0, 0, 4, 16, 4, 0, {}});
    for (int i = 0; i < kGlyphs - 1; ++i)
        font.glyphs.push_back({uint16_t(kFirstCode + i), int16_t(i % 64 * 16), int16_t(i / 64 % 64 * 16), 16, 16, 17, 0, {}});
    font.first = ' ';
    font.last = kFirstCode + kGlyphs - 2;
    datawriter::DataWriter w;
    datawriter::WriteFont(w, {font}, 17);
    return w.Finish();
}

// The chunk's body: after the form header, the FONT tag and its size.
bool LoadFont(const std::vector<uint8_t>& file)
{
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, "FONT", 4) == 0)
            return Font_Load(file.data() + at + 8, size, file.data(), file.size(), 17);
        at += 8 + size;
    }
    return false;
}

}  // namespace

KSL_SCRIPT(projectfontbench_register)
{
    __lettering_font_add_from_project(c, 0);
    const Value fonts = c.global()[v::__lettering_font_data];
    const Value record = ksl::ds_map_find_value(c, fonts, "bench_cjk");
    const int glyphs = ksl::ds_map_size(c, ksl::at(record, v::__glyphs_map)).i32();
    ksl::callMember(c, record, v::__destroy);
    ksl::ds_map_delete(c, fonts, "bench_cjk");
    return glyphs;
}

KSL_SCRIPT(projectfontbench_info)
{
    const Value info = ksl::font_get_info(c, 0);
    return ksl::variable_struct_names_count(c, ksl::variable_struct_get(c, info, "glyphs"));
}

namespace {

void BM_ProjectFontRegistration(benchmark::State& state)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    const std::vector<uint8_t> file = FontFile();
    Font_Init();
    if (!LoadFont(file)) {
        state.SkipWithError("the font does not load");
        return;
    }
    Value result;
    const double ownStart = ThreadSeconds();
    for (auto _ : state) ksl_Script_projectfontbench_register(nullptr, nullptr, &result.v, 0, nullptr);
    const double ownSeconds = ThreadSeconds() - ownStart;
    if (result.i32() != kGlyphs) {
        state.SkipWithError("the record did not receive every glyph");
        Font_FreeAll();
        return;
    }
    const double infoStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) ksl_Script_projectfontbench_info(nullptr, nullptr, &result.v, 0, nullptr);
    const double infoSeconds = ThreadSeconds() - infoStart;
    Font_FreeAll();
    state.counters["info_ms"] = infoSeconds * 1e3 / double(state.iterations());
    state.counters["vs_info"] = ownSeconds / infoSeconds;
}
BENCHMARK(BM_ProjectFontRegistration)->Unit(benchmark::kMillisecond);

}  // namespace
