// The worst case of the precise instance tests: two 64 x 64 sprites over each other, boxes
// fully overlapping and no solid pixel in common, so the whole overlap is walked.
#include <benchmark/benchmark.h>

#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"

namespace {

constexpr int32_t kSide = 64;

// Solid in the left half (A) or the right half (B); origin at the centre.
SpriteShape Half(bool left)
{
    SpriteShape s = Sprite_Square(kSide, kSide / 2, kSide / 2);
    s.precise = true;
    s.mask.assign(size_t(kSide) * kSide, 0);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            if ((x < kSide / 2) == left) s.mask[size_t(y) * kSide + size_t(x)] = 1;
    return s;
}

void RunPrecise(benchmark::State& state, bool centred)
{
    Sprite_Init();
    CSprite* a = Sprite_Get(Sprite_Install(Half(true)));
    CSprite* b = Sprite_Get(Sprite_Install(Half(false)));
    SpritePlacement p;
    p.x = p.y = 100;
    p.angle = float(state.range(0));
    // The rotated sprite's extent: the box of the turned square.
    const float reach = p.angle == 0 ? kSide / 2.0f : kSide * 0.71f;
    p.box = {p.x - reach, p.y - reach, p.x + reach - 1, p.y + reach - 1};
    bool hit = false;
    for (auto _ : state) {
        hit = centred ? a->PreciseCollisionCentred(p, b, p) : a->PreciseCollision(p, b, p);
        benchmark::DoNotOptimize(hit);
    }
    if (hit) state.SkipWithError("the halves met");
    Sprite_Init();
}

void BM_PreciseInstanceInclusive(benchmark::State& state) { RunPrecise(state, false); }
void BM_PreciseInstanceCentred(benchmark::State& state) { RunPrecise(state, true); }

}  // namespace

// Argument: the angle of both instances (0 unit scale, 30 rotated).
BENCHMARK(BM_PreciseInstanceInclusive)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreciseInstanceCentred)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);
