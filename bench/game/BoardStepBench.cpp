// One Step of the board during play: a live ripple, 20 live background polygons and 4 combo
// pop-ups, the frame colour at rest. Goal: at most 20 us a step. The step ticks the ripple
// automaton on every 4th step at 60 frames a second; the two benchmarks below make it tick on
// every step or never, and their difference is the tick alone.
#include <benchmark/benchmark.h>

#include "bench/game/BenchBoard.h"

namespace {

// The scene refreshed outside the timing before the pop-ups run out (each lives 240 steps).
struct Board : gamebench::BenchBoard {
    void RefreshNowAndThen(benchmark::State& state)
    {
        if (++steps % 200 != 0) return;
        state.PauseTiming();
        gamebench::SetMember(object, "combos", gamebench::EmptyArray());
        Liven();
        state.ResumeTiming();
    }
    int steps = 0;
};

// Steps at 60 a second, the ripple ticking on every 4th.
void BM_BoardStep(benchmark::State& state)
{
    Board b;
    if (!b.device.ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        b.Step();
        b.RefreshNowAndThen(state);
    }
}
BENCHMARK(BM_BoardStep)->Unit(benchmark::kMicrosecond);

// tick 1: every step ticks; tick 0: none does.
void BM_BoardStepTicking(benchmark::State& state)
{
    Board b;
    if (!b.device.ok) return state.SkipWithError("no device");
    const double timer = state.range(0) ? 0 : 1e9;
    for (auto _ : state) {
        gamebench::SetMember(b.object, "automata_tick", timer);
        b.Step();
        b.RefreshNowAndThen(state);
    }
}
BENCHMARK(BM_BoardStepTicking)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
