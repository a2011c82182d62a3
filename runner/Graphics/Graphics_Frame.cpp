// The frame bracket: each frame is drawn into the screen target, which the end of the frame
// copies onto the back buffer with one quad and presents.
#include "runner/Graphics/Graphics_Frame.h"

#include "platform/window/Window.h"
#include "runner/Base/Profiler.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"

#include <algorithm>

namespace {

// Cull mode 1 would cull clockwise (front) faces.
constexpr uint32_t kCullNone = 0;

// Shows the window once per start-up, pumping messages after each of the 1 or 10 calls. The
// pending flag is cleared before the loop, so a present reached from the message pump does not
// start it again.
void ShowWindowOnFirstPresent()
{
    DisplayState& s = Display_State();
    if (!s.showPending) return;
    s.showPending = false;
    const int times = (s.flags & DISPLAY_FLAG_SHOW_ONCE) ? 1 : 10;
    for (int i = 0; i < times; ++i) {
        window::Show();
        if (Display_Hooks().pumpMessages) Display_Hooks().pumpMessages();
    }
}

bool ResetDue() { return Display_Hooks().resetDue && Display_Hooks().resetDue(); }

}  // namespace

void Display_SetViewportAndScissor(int width, int height) { Graphics_SetViewport(0, 0, width, height); }

bool Display_DeviceReady() { return Display_State().deviceReady; }
uint32_t Display_StartUpFlags() { return Display_State().flags; }
bool Display_FullscreenActive() { return Display_State().fullscreenActive; }
// True only when a swap chain presents to a real window.
bool Display_PresentPaces()
{
    const DisplayState& s = Display_State();
    return s.swapChain && s.window && GfxGetBackend() == GfxBackend::Window;
}
int Display_GetTargetWidth() { return Display_State().targetWidth; }
int Display_GetTargetHeight() { return Display_State().targetHeight; }
int Display_GetOutputWidth() { return Display_State().outputWidth; }
int Display_GetOutputHeight() { return Display_State().outputHeight; }
uint32_t Graphics_FrameCounter() { return Display_State().frameCounter; }
int64_t Graphics_RenderTimeMicros() { return Display_State().renderTimeMicros; }
void Graphics_AddRenderTime(int64_t micros)
{
    // Without a device no frame ends to start the count again.
    if (GR_D3D_Device) Display_State().renderTimeMicros += micros;
}
uint32_t Graphics_MultisampleMask() { return Display_State().multisampleMask; }

// Only stores the limit. The render size is held to it at the next Graphics_SetRenderSize.
void Display_SetTargetSize(int width, int height)
{
    Display_State().targetWidth = width;
    Display_State().targetHeight = height;
}

void Display_GetRenderSize(int* width, int* height)
{
    *width = Display_State().renderWidth;
    *height = Display_State().renderHeight;
}

// Clamps before comparing, so asking again for 1920x1080 under a 1280x720 target changes nothing.
// Without a device the size and view are still recorded.
void Graphics_SetRenderSize(int width, int height)
{
    DisplayState& s = Display_State();
    width = std::min(width, s.targetWidth);
    height = std::min(height, s.targetHeight);
    if (width == s.renderWidth && height == s.renderHeight) return;
    s.renderWidth = width;
    s.renderHeight = height;
    if (GR_D3D_Device) {
        // Vertices already batched belong to the old viewport and must be drawn before it changes.
        VertexBuilder_Flush();
        Display_SetViewportAndScissor(width, height);
    }
    Graphics_SetView2D(0, 0, float(width), float(height), 0);
}

// Returns 0 when there is no screen target, no device or no readable pixel, which cannot be told
// from a pixel that is really 0.
uint32_t Display_ReadPixel(int x, int y)
{
    GPUTexture* screen = Texture_Screen();
    if (!screen || !GR_D3D_Device) return 0;
    // Batched drawing has to reach the texture before it is read.
    VertexBuilder_Flush();
    uint32_t* pixels = GetD3DTexturePixels(screen, x, y, 1, 1);
    if (!pixels) return 0;
    const uint32_t pixel = pixels[0];
    // The pixel buffer belongs to the caller, so its value is copied out before it is freed.
    MemoryManager::Free(pixels);
    return pixel;
}

// Safe to repeat: a second call in an open frame only clears the presented flag and does not set
// the target again.
void Display_BeginFrame()
{
    DisplayState& s = Display_State();
    s.presented = false;
    if (s.frameBegun || !GR_D3D_Device) return;
    ResetTextureStages();
    SetRenderTarget(0, Texture_Screen());
    s.frameBegun = true;
    if (Display_Hooks().overlayBeginFrame) Display_Hooks().overlayBeginFrame();
}

bool Start_Frame()
{
    if (!GR_D3D_Device) return false;
    const ProfilerScope phase(kProfilePhase, kPhase_Start_Frame);
    Display_BeginFrame();
    return true;
}

// The overlay hook runs before the flush, so whatever it batches is still drawn in this frame.
// Does nothing if no frame is open.
void Display_FinishFrame()
{
    DisplayState& s = Display_State();
    if (!s.frameBegun) return;
    if (Display_Hooks().overlayEndFrame) Display_Hooks().overlayEndFrame();
    VertexBuilder_Flush();
    VertexBuilder_NextFrame();
    s.frameBegun = false;
}

// Draws the screen target over the back buffer, then puts back the matrices, state and targets it
// found.
void Display_BlitScreenTarget()
{
    GPUTexture* screen = Texture_Screen();
    if (!screen) return;
    PushRenderTargets();
    // Direct3D cannot sample a texture that is also bound as a target, so the screen target must
    // come off before the quad reads it.
    for (int slot = 0; slot < 4; ++slot) SetRenderTarget(slot, nullptr);
    ScreenSpaceMatrices matrices;
    StateManager_SaveMirror();
    StateManager_SetRenderState(GPU_RS_BLENDENABLE, 0);
    StateManager_SetRenderState(GPU_RS_COLORWRITEENABLE, 15);
    StateManager_SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
    StateManager_SetRenderState(GPU_RS_CULLMODE, kCullNone);
    StateManager_SetRenderState(GPU_RS_ZTESTENABLE, 0);
    Display_SetViewportAndScissor(GR_D3D_BackBufferWidth, GR_D3D_BackBufferHeight);
    if (auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLESTRIP, screen, 24, 4))) {
        // Each row is x, y, u, v. The bottom edge, y = -1, takes v = 1 because texture rows count
        // downward while y here points up.
        const float corners[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        for (int i = 0; i < 4; ++i) v[i] = Vertex24{corners[i][2], corners[i][3], 0xFFFFFFFFu, corners[i][0], corners[i][1], 0};
    }
    // The quad is drawn at this flush, so matrices and state may only be restored after it.
    VertexBuilder_Flush();
    matrices.Restore();
    StateManager_RestoreMirror();
    // Blending ends up on, whatever the saved state held.
    StateManager_SetRenderState(GPU_RS_BLENDENABLE, 1);
    Display_SetViewportAndScissor(GR_D3D_BackBufferWidth, GR_D3D_BackBufferHeight);
    PopRenderTargets();
}

// Copies the frame to the back buffer and presents it, then deals with the result. A due reset or
// a missing swap chain ends it before Present, and Display_AfterPresent is skipped as well.
void Display_Present()
{
    DisplayState& s = Display_State();
    s.presented = true;
    ShowWindowOnFirstPresent();
    Display_BlitScreenTarget();
    if (ResetDue() || !s.swapChain) return;
    const GfxResult hr = s.swapChain->Present(Display_ChooseSyncInterval(), 0);
    if (hr == GFX_ERROR_DEVICE_REMOVED || hr == GFX_ERROR_DEVICE_RESET) {
        // Both results mean the device is gone, so everything on it is made again.
        Display_RecoverDevice();
    } else if (hr == GFX_ERROR_INVALID_CALL) {
        // The swap chain and screen texture are rebuilt only while the game has focus, followed by
        // a pause of one second.
        if (Display_Hooks().hasFocus && Display_Hooks().hasFocus()) {
            Display_CreateSwapChain(s.window, GR_D3D_BackBufferWidth, GR_D3D_BackBufferHeight, s.flags);
            RecreateScreenTexture();
            Timing_SleepMicros(1000000, false);
        }
    } else if (hr != GFX_STATUS_OCCLUDED) {
        GR_CHECK(hr, "");
    }
    Display_AfterPresent();
}

// Closes the frame and, when asked, presents it. The frame counter advances in both cases; without
// a device nothing happens and the result is false.
bool End_Frame(bool present)
{
    if (!GR_D3D_Device) return false;
    const ProfilerScope phase(kProfilePhase, kPhase_End_Frame);
    DisplayState& s = Display_State();
    Display_FinishFrame();
    if (present) {
        const int64_t start = Timing_GetMicros();
        Display_Present();
        // Waiting for vsync is not counted as render time: 17000 microseconds with 15000 of
        // waiting leaves 2000. The value replaces the old total, and Graphics_AddRenderTime adds
        // to it until the next frame ends.
        s.renderTimeMicros = std::max<int64_t>(0, Timing_GetMicros() - start - Display_LastVsyncMicros());
    } else {
        Display_VsyncTiming();
        s.renderTimeMicros = 0;
    }
    ++s.frameCounter;
    return true;
}
