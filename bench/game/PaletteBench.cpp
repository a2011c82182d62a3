// Reading palettes: ini_palette_load of a file of 1000 palettes against load_file_buffer of
// the same file in the same run ("vs_load", our CPU time over the plain load's; goal: 10 or
// less). The reader's own time is measured; collecting its lists is not. "bytes_vs_load" is the
// byte reader alone over the same text, making nothing, so that the rest is the lists' making.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/game/GameBench.h"
#include "game/scripts/palette/palette_ini.h"
#include "runner/Code/GC.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(ini_palette_load)
KSL_DECLARE_SCRIPT(load_file_buffer)

namespace {

constexpr int kPalettes = 1000;

// Takes what the reader finds and keeps only a sum of it.
class Tally final : public palette::PaletteIniSink {
public:
    int64_t sum = 0;

private:
    void Section() override { ++sum; }
    void Name(std::string_view name) override { sum += int64_t(name.size()); }
    void Author(std::string_view author) override { sum += int64_t(author.size()); }
    void Colour(size_t key, int64_t colour) override { sum += int64_t(key) + colour; }
};

// Sections as the game writes them, with names and authors of some length.
std::string PaletteFile()
{
    std::string text;
    for (int n = 0; n < kPalettes; ++n) {
        text += "[" + std::to_string(n) + "]\nname=\"Palette number " + std::to_string(n) + "\"\nauthor=\"Bench author\"\n";
        for (int k = 0; k < 6; ++k) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "%06x", (n * 7919 + k * 104729) & 0xFFFFFF);
            text += std::to_string(k) + "=" + colour + "\n";
        }
        text += "\n";
    }
    return text + '\0';
}

void BM_PaletteIniLoad(benchmark::State& state)
{
    const gamebench::SaveArea area;
    gamebench::LoadedGame game;
    const std::string text = PaletteFile();
    std::ofstream(area.dir + "/palettes.ini", std::ios::binary).write(text.data(), std::streamsize(text.size()));
    gamebench::Arguments args({Value(area.dir + "/palettes.ini")});
    double readSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        Value result = args.Call(ksl_Script_ini_palette_load);
        readSeconds += ThreadSeconds() - start;
        if (result.isUndefined()) {
            state.SkipWithError("the file was not read");
            return;
        }
        // The lists are garbage at once; the game's collector takes them in later frames, here
        // outside the time measured.
        result = Value();
        GC_CollectAll();
    }
    const double loadStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(args.Call(ksl_Script_load_file_buffer));
    const double loadSeconds = ThreadSeconds() - loadStart;
    Tally tally;
    const double bytesStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) palette::ReadPaletteIni(text, tally);
    benchmark::DoNotOptimize(tally.sum);
    state.counters["bytes_vs_load"] = (ThreadSeconds() - bytesStart) / loadSeconds;
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
    state.counters["load_us"] = loadSeconds * 1e6 / double(state.iterations());
    state.counters["vs_load"] = readSeconds / loadSeconds;
}
BENCHMARK(BM_PaletteIniLoad);

}  // namespace
