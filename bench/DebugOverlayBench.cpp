// The debug overlay's end of frame with a full marker table and the header shown, on the null
// device, against the same end of frame with nothing shown (the frame rate is measured and the
// screen set up and restored either way).
#include <benchmark/benchmark.h>

#include "bench/GraphicsBenchDevice.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Function/Function_Debug.h"
#include "runner/IO/Window_Main.h"

namespace {

void OverlayFrame(benchmark::State& state, uint32_t options)
{
    benchdevice::Device device(GfxBackend::Null);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    Window_State().baseWidth = 1280;
    Window_State().baseHeight = 720;
    const uint32_t saved = Runner_DebugOptions;
    Runner_DebugOptions = options;
    for (auto _ : state) {
        state.PauseTiming();
        DebugOverlay_BeginFrame();
        for (int i = 1; i < DEBUG_OVERLAY_MARKERS; ++i) {
            DebugOverlay_BeginMarker(0xFF00FF00u + uint32_t(i), "m");
            DebugOverlay_EndMarker();
        }
        VertexBuilder_NextFrame();
        state.ResumeTiming();
        DebugOverlay_EndFrame();
    }
    Runner_DebugOptions = saved;
    DebugOverlay_Reset();
    Window_ResetState();
}

void BM_DebugOverlayEndFrameShown(benchmark::State& state)
{
    OverlayFrame(state, DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_TIMING | DEBUG_OVERLAY_MENU);
}
BENCHMARK(BM_DebugOverlayEndFrameShown);

void BM_DebugOverlayEndFrameHidden(benchmark::State& state) { OverlayFrame(state, 0); }
BENCHMARK(BM_DebugOverlayEndFrameHidden);

}  // namespace
