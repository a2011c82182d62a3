// The layer work of instance churn: 10 000 instances over 100 depths put on their depth-managed
// layers and taken off again, each pair making and destroying layers as depths fill and empty.
// Goal: at most 1 µs of layer work per put-and-take pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kDepths = 100;

void BM_LayerPutAndTake(benchmark::State& state)
{
    Console_SetNewFormatGame(true);
    Layer_InitPools();
    CRoom* room = Room_Create();
    std::vector<CInstance*> instances;
    for (int i = 0; i < kInstances; ++i) {
        auto* instance = new CInstance(0.0f, 0.0f, 100001 + i, -1, false);
        instance->depth = float(i % kDepths) * 10.0f;
        instances.push_back(instance);
    }
    for (auto _ : state) {
        for (CInstance* i : instances) Room_AddInstanceToLayer(room, i);
        for (CInstance* i : instances) Layer_RemoveInstance(room, i);
    }
    benchmark::DoNotOptimize(room->layerCount);
    state.SetItemsProcessed(state.iterations() * kInstances);
    Room_Destroy(room, false);
    for (CInstance* i : instances) delete i;
    Console_SetNewFormatGame(false);
}
BENCHMARK(BM_LayerPutAndTake)->Unit(benchmark::kMillisecond);

}  // namespace
