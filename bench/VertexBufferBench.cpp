// Vertex buffers: the fast writers' direct entries against appending the same floats to a
// std::vector<float> (the goal: at most 3x), and on llvmpipe a 100,000-vertex buffer filled and
// submitted every frame, and a frozen one submitted every frame (ms and draw calls a frame).
#include "bench/GraphicsBenchDevice.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexFormat.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using benchdevice::Device;

constexpr int kVertices = 100000;

// Position, colour, texture coordinates: 20 bytes, as 2D drawing uses.
int MakeFormat()
{
    bool full = false;
    // The order of the three additions is the layout of a vertex, 8 + 4 + 8 bytes, and Fill has to
    // write its entries in the same order.
    VertexFormat_Begin();
    VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION, &full);
    VertexFormat_Add(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, &full);
    VertexFormat_Add(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD, &full);
    return VertexFormat_End();
}

// Writes all the vertices between one begin and one end. The format passed here has to be the one
// from MakeFormat, since the three writers below follow its layout.
void Fill(int buffer, int format)
{
    Vertex_Begin(buffer, format);
    for (int i = 0; i < kVertices; ++i) {
        // Both coordinates wrap at 256, which keeps the points within the 256 x 256 target. Vertex
        // 300 lands at (44, 1), and vertex 65,536 is back at (0, 0).
        const float x = float(i % 256), y = float((i / 256) % 256);
        Vertex_Position(buffer, x, y);
        Vertex_Argb(buffer, 0xFFFFFFFF);
        Vertex_Texcoord(buffer, x / 256, y / 256);
    }
    Vertex_End(buffer);
}

void BM_FastWriters(benchmark::State& state)
{
    const int format = MakeFormat();
    const int buffer = VertexBuffer_Create(kVertexBuffer_DefaultCapacity);
    for (auto _ : state) {
        Fill(buffer, format);
        // The buffer is looked up again after each fill, and its data is marked as used so that
        // the writes count.
        benchmark::DoNotOptimize(VertexBuffer_Get(buffer)->data);
    }
    // Inverted rate: elapsed time divided by all vertices written. BM_VectorAppend reports the
    // same counter, so the two can be compared directly.
    state.counters["s/vertex"] = benchmark::Counter(double(kVertices) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    VertexBuffer_Delete(buffer);
    VertexFormat_Delete(uint32_t(format));
}
BENCHMARK(BM_FastWriters)->Unit(benchmark::kMicrosecond);

// The same five words a vertex into a vector that keeps its capacity between frames.
void BM_VectorAppend(benchmark::State& state)
{
    std::vector<float> out;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < kVertices; ++i) {
            const float x = float(i % 256), y = float((i / 256) % 256);
            out.push_back(x);
            out.push_back(y);
            // Fills the place of the colour, so that both sides write five 4-byte words, 20 bytes,
            // a vertex.
            out.push_back(0);
            out.push_back(x / 256);
            out.push_back(y / 256);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["s/vertex"] = benchmark::Counter(double(kVertices) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMicrosecond);

// A 256 x 256 target, so llvmpipe rasterises what is drawn.
struct Target {
    Target()
    {
        GfxTexture2DDesc d;
        d.width = d.height = 256;
        d.format = GfxFormat::RGBA8_UNorm;
        d.bindFlags = GFX_BIND_RENDER_TARGET;
        GR_D3D_Device->CreateTexture2D(&d, nullptr, texture.Put());
        GR_D3D_Device->CreateRenderTargetView(texture.Get(), view.Put());
        // The call takes the address of a list of views, so the raw pointer needs a variable of
        // its own.
        GfxRenderTargetView* v = view.Get();
        GR_D3D_Context->OMSetRenderTargets(1, &v, nullptr);
        GfxViewport vp;
        vp.width = vp.height = 256;
        GR_D3D_Context->RSSetViewports(1, &vp);
    }
    // The texture is declared before its view, so the view is released first.
    GfxRef<GfxTexture2D> texture;
    GfxRef<GfxRenderTargetView> view;
};

// Common frame loop of the two submit benchmarks. The callback makes the submission, and
// everything around it is the same for both. The target is declared after the device, so it is
// released while the device still exists.
template <class Frame>
void Frames(benchmark::State& state, bool freeze, Frame frame)
{
    Device device(GfxBackend::Headless);
    if (!device.ok) return state.SkipWithError("no headless device");
    Target target;
    const int format = MakeFormat();
    const int buffer = VertexBuffer_Create(kVertexBuffer_DefaultCapacity);
    // Filled once outside the timing: a frozen copy needs contents to be made from, and the frozen
    // benchmark submits these same vertices in every frame.
    Fill(buffer, format);
    if (freeze && VertexBuffer_Freeze(VertexBuffer_Get(buffer)) != 0) return state.SkipWithError("no frozen copy");
    uint64_t draws = 0, frames = 0;
    for (auto _ : state) {
        // Draws are counted as a difference, so those made before the loop stay out. The second
        // reading comes after the flush, so draws issued by the flush are included.
        const uint64_t before = VertexBuilder_Stats().drawCalls;
        frame(buffer, format);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
        GR_D3D_Context->Flush();
        draws += VertexBuilder_Stats().drawCalls - before;
        ++frames;
    }
    // Avoids a division by zero when the loop has not run.
    state.counters["draws/frame"] = frames ? double(draws) / double(frames) : 0;
    VertexBuffer_Delete(buffer);
    VertexFormat_Delete(uint32_t(format));
}

void BM_FillAndSubmit100k(benchmark::State& state)
{
    // The refill is part of the timed frame, so this figure holds the cost of writing and of
    // submitting.
    Frames(state, false, [](int buffer, int format) {
        Fill(buffer, format);
        VertexBuffer_Submit(VertexBuffer_Get(buffer), 4, nullptr);
    });
}
BENCHMARK(BM_FillAndSubmit100k)->Unit(benchmark::kMillisecond);

void BM_SubmitFrozen100k(benchmark::State& state)
{
    // The callback leaves the format unused, because nothing is rewritten after the freeze.
    Frames(state, true, [](int buffer, int) { VertexBuffer_Submit(VertexBuffer_Get(buffer), 4, nullptr); });
}
BENCHMARK(BM_SubmitFrozen100k)->Unit(benchmark::kMillisecond);

}  // namespace
