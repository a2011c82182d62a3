#include "runner/Base/Profiler.h"

#include <benchmark/benchmark.h>

namespace {

void StartProfiledFrame()
{
    Profiler::Init(nullptr, 0);
    Profiler::SetEnabled(true);
    Profiler::BeginFrame();
}

// One push/pop pair on the real clock, the node already in the tree.
void BM_ProfilerPushPop(benchmark::State& state)
{
    StartProfiledFrame();
    for (auto _ : state) {
        Profiler_Push(kProfilePhase, kPhase_HandleStep);
        Profiler_Pop();
    }
    Profiler::EndFrame();
    Profiler::Free();
}
BENCHMARK(BM_ProfilerPushPop);

// The same pair when its node is the last of many siblings, as for a code entry called
// among many others from one event.
void BM_ProfilerPushPopAmongSiblings(benchmark::State& state)
{
    const uint32_t siblings = static_cast<uint32_t>(state.range(0));
    StartProfiledFrame();
    for (uint32_t id = 0; id < siblings; ++id) {
        Profiler_Push(kProfileCode, id);
        Profiler_Pop();
    }
    for (auto _ : state) {
        Profiler_Push(kProfileCode, siblings - 1);
        Profiler_Pop();
    }
    Profiler::EndFrame();
    Profiler::Free();
}
BENCHMARK(BM_ProfilerPushPopAmongSiblings)->Arg(16)->Arg(256);

}  // namespace
