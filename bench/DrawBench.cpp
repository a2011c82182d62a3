// Primitives on the null backend: 10,000 filled circles or 10,000 filled rectangles a frame,
// time per primitive and draw calls per frame (the goal: at most 150 ns a circle; a filled
// rectangle is a fan, so each is a draw call of its own).
#include "bench/GraphicsBenchDevice.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"

#include <benchmark/benchmark.h>

namespace {

using benchdevice::Device;

constexpr int kPrimitives = 10000;

template <class Draw>
void DrawFrames(benchmark::State& state, Draw draw)
{
    Device device(GfxBackend::Null);
    if (!device.ok) return state.SkipWithError("no device");
    Draw_InitCirclePrecision();
    uint64_t draws = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = VertexBuilder_Stats().drawCalls;
        for (int i = 0; i < kPrimitives; ++i) draw(float(i % 100) * 3, float(i / 100) * 3);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
        draws += VertexBuilder_Stats().drawCalls - before;
        ++frames;
    }
    state.counters["ns/primitive"] =
        benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["draws/frame"] = double(draws) / double(frames);
    TexturePage_FreeAll();
}

void BM_FilledCircles(benchmark::State& state)
{
    DrawFrames(state, [](float x, float y) { Draw_Circle(x, y, 8, false); });
}
BENCHMARK(BM_FilledCircles)->Unit(benchmark::kMicrosecond);

void BM_FilledRectangles(benchmark::State& state)
{
    DrawFrames(state, [](float x, float y) { Draw_Rectangle(x, y, x + 8, y + 8, false); });
}
BENCHMARK(BM_FilledRectangles)->Unit(benchmark::kMicrosecond);

}  // namespace
