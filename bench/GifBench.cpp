// GIF frames: the quantiser on a 640 x 360 frame at each sampling factor (learning plus the
// colour search of every pixel), and the fixed-palette mapping of the same frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runner/Function/Function_Gif.h"
#include "runner/Graphics/Gif_Quantiser.h"

namespace {
constexpr int32_t kWidth = 640, kHeight = 360;

// Smooth gradients with some noise: what a game screen roughly looks like to the quantiser.
const std::vector<uint32_t>& Frame()
{
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kWidth) * kHeight);
        std::mt19937 random(7);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t noise = random() & 15;
                const uint32_t r = (x * 255 / kWidth + noise) & 0xFF, g = (y * 255 / kHeight) & 0xFF,
                               b = ((x + y) * 255 / (kWidth + kHeight) + noise) & 0xFF;
                p[static_cast<size_t>(y) * kWidth + x] = r | (g << 8) | (b << 16) | 0xFF000000u;
            }
        return p;
    }();
    return pixels;
}

void BM_GifQuantiser(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Frame();
    std::vector<uint8_t> indices(pixels.size());
    GifQuantiserResult result;
    for (auto _ : state) {
        GifQuantiser_Run(pixels.data(), static_cast<int32_t>(pixels.size()), static_cast<int32_t>(state.range(0)),
                         indices.data(), &result);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_GifQuantiser)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_GifFixedPalette(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Frame();
    std::vector<uint8_t> indices(pixels.size());
    for (auto _ : state) {
        for (size_t i = 0; i < pixels.size(); ++i) indices[i] = static_cast<uint8_t>(Gif_FixedPaletteIndex(pixels[i]));
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_GifFixedPalette)->Unit(benchmark::kMillisecond);
}  // namespace
