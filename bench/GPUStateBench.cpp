// The GPU state cache on the null backend: a render state set and set back before the next draw
// (no device work; the goal is at most 5 ns per pair), and the state manager making one blend
// object after a blend change.
#include "platform/gfx/Gfx.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/StateManager.h"

#include <benchmark/benchmark.h>

namespace {

struct NullDevice {
    NullDevice()
    {
        GfxSetBackend(GfxBackend::Null);
        GfxCreateDevice(GfxDriverType::Hardware, 0, nullptr, 0, GR_D3D_Device.Put(), nullptr, GR_D3D_Context.Put());
        GPUState_InitDefaults();
        GPUState_FlushDirty();
        StateManager_Apply(true);
    }
    ~NullDevice()
    {
        StateManager_ReleaseAll();
        GR_D3D_Context = nullptr;
        GR_D3D_Device = nullptr;
    }
};

void BM_RenderStateSetAndRestore(benchmark::State& state)
{
    NullDevice device;
    for (auto _ : state) {
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
        benchmark::DoNotOptimize(GPUState_AnyDirty());
    }
}
BENCHMARK(BM_RenderStateSetAndRestore);

void BM_ApplyAfterBlendChange(benchmark::State& state)
{
    NullDevice device;
    uint32_t mode = 0;
    for (auto _ : state) {
        GPUState_SetBlendMode(int(mode));
        mode = (mode + 1) & 3;
        GPUState_FlushDirty();
        StateManager_Apply(true);
    }
}
BENCHMARK(BM_ApplyAfterBlendChange);

}  // namespace
