// An empty 1280 x 720 frame through the engine's bracket (Start_Frame, End_Frame with present)
// on the software renderer, against the device layer's own clear, copy and present of the same
// screen target in the same run (the goal: the bracket within 1.2 times the device layer).
#include "platform/gfx/Gfx.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Texture_GPU.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

struct HeadlessDisplay {
    HeadlessDisplay()
    {
        setenv("EGL_PLATFORM", "surfaceless", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        GfxSetBackend(GfxBackend::Headless);
        ok = GR_D3D_Init(nullptr, 1280, 720, DISPLAY_FLAG_SHOW_ONCE);
    }
    ~HeadlessDisplay() { Graphics_Shutdown(); }
    bool ok = false;
};

void BM_EmptyFrameThroughTheBracket(benchmark::State& state)
{
    HeadlessDisplay display;
    if (!display.ok) return state.SkipWithError("no headless device");
    for (auto _ : state) {
        Start_Frame();
        End_Frame(true);
    }
}
BENCHMARK(BM_EmptyFrameThroughTheBracket)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrameOnTheDeviceLayer(benchmark::State& state)
{
    HeadlessDisplay display;
    if (!display.ok) return state.SkipWithError("no headless device");
    GPUTexture* screen = Texture_Screen();
    EnsureD3DTexture(screen, false, -1);
    GfxSwapChain* chain = Display_State().swapChain.Get();
    const float black[4] = {0, 0, 0, 1};
    for (auto _ : state) {
        GR_D3D_Context->ClearRenderTargetView(screen->resources->targetView.Get(), black);
        GR_D3D_Context->CopySubresourceRegion(GR_D3D_BackBuffer.Get(), 0, 0, 0, 0, screen->resources->texture.Get(), 0,
                                              nullptr);
        chain->Present(0, 0);
    }
}
BENCHMARK(BM_EmptyFrameOnTheDeviceLayer)->Unit(benchmark::kMicrosecond);

}  // namespace
