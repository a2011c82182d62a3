// Vector sprite drawing on the null backend: one frame of a shape of 10,000 triangles (a 100 x 50
// grid) drawn with and without fringes along its outline, against a plain loop writing the same
// number of 16-byte vertices through the vertex builder in batches of the same size. The goal:
// the vector drawer within 2 times the plain loop.
#include "bench/GraphicsBenchDevice.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/VectorSprite.h"
#include "tools/datawriter/VectorWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using benchdevice::Device;

constexpr int kColumns = 100, kRows = 50;
// Two triangles for each cell: 100 * 50 * 2 = 10,000.
constexpr int kTriangles = kColumns * kRows * 2;

// The grid's points in twips, its triangles, and one fringe segment per outline edge.
datawriter::VectorSubshapeDesc Grid()
{
    datawriter::VectorSubshapeDesc s;
    s.fillStyle = 0;
    // Index of a grid point, row by row. A row has kColumns + 1 = 101 points, so at(0, 1) is 101
    // and the last point, at(100, 50), is 5150.
    auto at = [](int x, int y) { return int32_t(y * (kColumns + 1) + x); };
    for (int y = 0; y <= kRows; ++y)
        for (int x = 0; x <= kColumns; ++x) {
            s.fillPoints.insert(s.fillPoints.end(), {float(x * 40), float(y * 40)});
            // Only outline points get an offset, 20 twips outwards; inner points keep zero. A
            // corner gets both parts, so point (0, 0) has (-20, -20).
            const float ox = x == 0 ? -20.0f : x == kColumns ? 20.0f : 0.0f;
            const float oy = y == 0 ? -20.0f : y == kRows ? 20.0f : 0.0f;
            s.fillFringeOffsets.insert(s.fillFringeOffsets.end(), {ox, oy});
        }
    // Both triangles of a cell share the diagonal from its first corner to the opposite one. The
    // first cell gives 0, 1, 102 and 0, 102, 101.
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            s.fillTriangles.insert(s.fillTriangles.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y),
                                                           at(x + 1, y + 1), at(x, y + 1)});
    // Each column adds a top and a bottom segment, and each row below adds a left and a right one:
    // 200 + 100 = 300 segments.
    for (int x = 0; x < kColumns; ++x)
        s.fillFringeSegments.insert(s.fillFringeSegments.end(), {at(x, 0), at(x + 1, 0), at(x, kRows), at(x + 1, kRows)});
    for (int y = 0; y < kRows; ++y)
        s.fillFringeSegments.insert(s.fillFringeSegments.end(), {at(0, y), at(0, y + 1), at(kColumns, y), at(kColumns, y + 1)});
    return s;
}

// A null device with one vector sprite holding the grid. The sprite stays null when the device or
// the loading fails, so a user has to test it before drawing.
struct Scene {
    Device device{GfxBackend::Null};
    CSprite* sprite = nullptr;

    Scene()
    {
        if (!device.ok) return;
        Sprite_Init();
        Graphics_SetView2D(0, 0, 256, 256, 0);
        Graphics_SetViewport(0, 0, 256, 256);
        datawriter::VectorDesc v;
        datawriter::VectorItemDesc item;
        item.groups.resize(1);
        item.groups[0].fills.push_back(datawriter::VectorFillDesc{1, 0xFF3366FFu});
        item.groups[0].subshapes.push_back(Grid());
        v.items.push_back(item);
        // The grid's far edges in twips: 100 * 40 = 4000 across and 50 * 40 = 2000 down.
        v.bounds[1] = kColumns * 40, v.bounds[3] = kRows * 40;
        v.frames.resize(1);
        v.frames[0].objects.resize(1);
        const std::vector<uint8_t> block = datawriter::VectorBlock(v);
        sprite = Sprite_Get(Sprite_CreateEmpty());
        if (!sprite->LoadVectorData(block.data(), block.size(), 0, 0)) sprite = nullptr;
    }
    // The fringe switch outlives the scene, so it is put back off for the next benchmark. This
    // body runs before the device member is destroyed, so the texture pages are freed while the
    // device still exists.
    ~Scene()
    {
        Sprite_SetVectorAAEnabled(false);
        Sprite_Init();
        TexturePage_FreeAll();
    }
};

// The rate divides all vertices by the elapsed time, and the inversion makes that time per vertex:
// 30,000 vertices over 1000 iterations in 0.3 s come to 10 ns.
void Report(benchmark::State& state, int vertices)
{
    state.counters["ns/vertex"] = benchmark::Counter(double(vertices) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void VectorFrame(benchmark::State& state, bool fringes)
{
    Scene scene;
    if (!scene.sprite) return state.SkipWithError("no device");
    Sprite_SetVectorAAEnabled(fringes);
    const int segments = 2 * (kColumns + kRows);
    for (auto _ : state) {
        scene.sprite->DrawVector(0, 0, 0, 10, 10, 1, 1, 15, 0xFFFFFF, 1);
        // The flush and the step to the next frame are inside the timing, here and in the peer, so
        // both pay for handing over their batches.
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
    // A fringe segment counts as two triangles, six vertices: 30,000 without fringes, 30,000 + 300
    // * 6 = 31,800 with them.
    Report(state, kTriangles * 3 + (fringes ? segments * 6 : 0));
}

void BM_VectorFrame(benchmark::State& state) { VectorFrame(state, false); }
BENCHMARK(BM_VectorFrame)->Unit(benchmark::kMicrosecond);

void BM_VectorFrameFringes(benchmark::State& state) { VectorFrame(state, true); }
BENCHMARK(BM_VectorFrameFringes)->Unit(benchmark::kMicrosecond);

// The peer: the same triangles' vertices from points already placed, written as they stand.
void BM_VectorPeerPlainVertices(benchmark::State& state)
{
    // The peer never draws the sprite. It takes the device, the view and the loaded points from
    // the scene, so both sides work on the same grid.
    Scene scene;
    if (!scene.sprite) return state.SkipWithError("no device");
    const VectorSubshape& u = scene.sprite->vectorShapes[0]->groups[0].subshapes[0];
    std::vector<float> placed(u.fillPoints.size());
    // Placed before the timed loop, so the peer pays for no transform. The factor 0.05 turns 20
    // twips into one unit: an x of 4000 becomes 4000 * 0.05 + 10 = 210.
    for (size_t i = 0; i < placed.size(); ++i) placed[i] = u.fillPoints[i] * 0.05f + 10;
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // Counted in whole triangles, so that no batch ends in the middle of one.
    constexpr int kPerBatch = VertexBuilder_MaxBatchVerts() / 3;
    for (auto _ : state) {
        for (int first = 0; first < kTriangles; first += kPerBatch) {
            // The last batch takes only the triangles that are left.
            const int n = std::min(kPerBatch, kTriangles - first);
            auto* v = static_cast<Vertex*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, nullptr, 16, n * 3));
            if (!v) break;
            for (size_t c = size_t(first) * 3; c < size_t(first + n) * 3; ++c, ++v) {
                // Points lie as x, y pairs, so point k is at 2 * k and 2 * k + 1.
                const size_t k = u.fillTriangles[c];
                *v = {placed[2 * k], placed[2 * k + 1], GR_Depth, 0xFF3366FFu};
            }
        }
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
    Report(state, kTriangles * 3);
}
BENCHMARK(BM_VectorPeerPlainVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
