// The grid search behind mp_grid_path: corner to corner of a 256 x 256 grid with 30 % of the
// cells blocked at random (fixed seeds), with and without diagonal steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"

namespace {

constexpr int32_t kSide = 256, kCell = 8;

int32_t BlockedGrid(uint32_t seed)
{
    const int32_t grid = Grid_Create(0, 0, kSide, kSide, kCell, kCell);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t h = 0; h < kSide; ++h)
        for (int32_t v = 0; v < kSide; ++v)
            if (unit(random) < 0.3f) Grid_AddCell(grid, h, v);
    // The corners' neighbourhoods stay open so both ends join the large open region.
    Grid_ClearRectangle(grid, 0, 0, 3 * kCell, 3 * kCell);
    Grid_ClearRectangle(grid, (kSide - 3) * kCell, (kSide - 3) * kCell, kSide * kCell, kSide * kCell);
    return grid;
}

void BM_GridPath(benchmark::State& state)
{
    const bool diagonal = state.range(0) != 0;
    const int32_t path = Path_Add();
    const int32_t far = kSide * kCell - kCell / 2;
    // The first seed whose corners are joined (a corner may be walled in by chance).
    int32_t grid = -1;
    for (uint32_t seed = 1; grid < 0; ++seed) {
        grid = BlockedGrid(seed);
        if (!Grid_Path(grid, Path_Get(path), 4, 4, far, far, false)) Grid_Destroy(grid), grid = -1;
    }
    for (auto _ : state) {
        if (!Grid_Path(grid, Path_Get(path), 4, 4, far, far, diagonal)) {
            state.SkipWithError("no way through the grid");
            break;
        }
    }
    state.counters["points"] = double(Path_Get(path)->GetCount());
    Grid_FreeAll();
    Path_FreeAll();
}
BENCHMARK(BM_GridPath)->Arg(0)->Arg(1)->ArgName("diagonal")->Unit(benchmark::kMillisecond);

}  // namespace
