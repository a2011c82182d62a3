/*
 * Turns the size and full-screen requests held in the window state into an actual display mode.
 * The frame countdown either applies a pending size to the window alone or, at its last step, runs
 * a full reset. The reset frees the surfaces, lets Display_ApplyMode settle the window,
 * back-buffer and target sizes, and then deals with the GPU states. These steps share the window
 * state, the display mapping and s_mode, and a pending size stays set until Display_ApplyMode
 * consumes it.
 */
#include "runner/IO/Display_Mode.h"

#include "platform/window/Window.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Base/GameHeader.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/Console.h"

namespace {
DisplayModeState s_mode;

void ScreenSize(int* w, int* h)
{
    window::Rect screen;
    // Without display bounds the caller's incoming width and height stand, so they must be set
    // beforehand.
    if (!window::DisplayBounds(0, &screen)) screen = window::Rect{0, 0, *w, *h};
    *w = screen.width;
    *h = screen.height;
}

}  // namespace

DisplayModeState& Display_ModeState() { return s_mode; }

void Display_Start(int32_t width, int32_t height, bool fullscreen)
{
    s_mode = DisplayModeState();
    s_mode.windowedWidth = width;
    s_mode.windowedHeight = height;
    DisplayMapping& d = Display_Mapping();
    d.targetWidth = width;
    d.targetHeight = height;
    Display_SetTargetSize(width, height);
    // The header asked for full screen: the first frame resets the display into it.
    if (fullscreen) Window_State().countdown = 1;
}

void Display_BeforeModalDialog() {}

void Display_FrameCountdown()
{
    WindowState& w = Window_State();
    // What the last change made the window system report has been pumped by now.
    s_mode.applyingSize = false;
    // Starting from 3, two frames apply the pending size and the third resets the display.
    if (w.countdown >= 2) {
        Display_ApplyPendingWindowSize();
        --w.countdown;
    } else if (w.countdown == 1) {
        Display_Reset();
        w.countdown = 0;
    }
}

bool Display_Reset()
{
    Display_FreeSurfaces();
    Display_ApplyMode();
    Graphics_Clear(0, 1.0f, 0, 7);
    if (g_GameHeader.major >= 2)
        GPUState_ReapplyAll();
    else
        GPUState_ResetDevice();
    return true;
}

void Display_ApplyMode()
{
    WindowState& w = Window_State();
    DisplayMapping& d = Display_Mapping();
    s_mode.applyingSize = true;
    Display_ClearVsyncFailure();
    const bool fullscreen = w.fullscreenRequest;
    // Back in windowed mode, the size saved during full screen serves as the request unless a
    // newer one is pending; either way it is used up.
    if (!fullscreen && w.savedWidth > 0 && w.savedHeight > 0) {
        if (w.pendingWidth <= 0 || w.pendingHeight <= 0) {
            w.pendingWidth = w.savedWidth;
            w.pendingHeight = w.savedHeight;
        }
        w.savedWidth = w.savedHeight = -1;
    }
    const bool pending = w.pendingWidth > 0 && w.pendingHeight > 0;
    // Compared before the branches below overwrite the back-buffer size.
    const bool sizeChanges =
        pending && (w.pendingWidth != d.backBufferWidth || w.pendingHeight != d.backBufferHeight);
    const bool centre = sizeChanges && !w.keepPosition;

    if (fullscreen) {
        if (!s_mode.fullscreenActive) window::SetFullscreen(true);
        s_mode.fullscreenActive = true;
        // Seeded with the current size as the fallback for ScreenSize. With 800x600 pending on a
        // 1920x1080 screen, buffer and target become 1920x1080 and 800x600 is saved.
        int sw = d.backBufferWidth, sh = d.backBufferHeight;
        ScreenSize(&sw, &sh);
        d.backBufferWidth = d.targetWidth = sw;
        d.backBufferHeight = d.targetHeight = sh;
        // Kept for the return to windowed mode.
        if (pending) {
            w.savedWidth = w.pendingWidth;
            w.savedHeight = w.pendingHeight;
        }
        if (centre) g_DebugLog->Output("Resizing fullscreen window...\n");
    } else {
        if (s_mode.fullscreenActive) window::SetFullscreen(false);
        s_mode.fullscreenActive = false;
        if (pending) {
            // A request equal to the back-buffer size leaves the target at its own value.
            if (w.pendingWidth != d.backBufferWidth || w.pendingHeight != d.backBufferHeight) {
                d.targetWidth = w.pendingWidth;
                d.targetHeight = w.pendingHeight;
            }
            d.backBufferWidth = s_mode.windowedWidth = w.pendingWidth;
            d.backBufferHeight = s_mode.windowedHeight = w.pendingHeight;
            w.baseWidth = w.pendingWidth;
            w.baseHeight = w.pendingHeight;
        }
        window::SetClientSize(d.backBufferWidth, d.backBufferHeight);
        if (centre) {
            g_DebugLog->Output("Resizing window...\n");
            Window_CentreClient(d.backBufferWidth, d.backBufferHeight);
        }
    }
    Display_SetTargetSize(d.targetWidth, d.targetHeight);
    Display_ResizeSwapChain(d.backBufferWidth, d.backBufferHeight, fullscreen);
    RecreateScreenTexture();
    Graphics_SetRenderSize(d.backBufferWidth, d.backBufferHeight);
    Graphics_Clear(0, 1.0f, 0, 7);
    // -1 marks the request as consumed, so the next reset does not apply it again.
    w.pendingWidth = w.pendingHeight = -1;
    w.keepPosition = false;
    w.resized = false;
}

void Display_ApplyPendingWindowSize()
{
    const WindowState& w = Window_State();
    // In full screen the size waits for Display_ApplyMode, which saves it for the return to a
    // window.
    if (s_mode.fullscreenActive || w.fullscreenRequest) return;
    if (w.pendingWidth <= 0 || w.pendingHeight <= 0 || !window::Exists()) return;
    s_mode.applyingSize = true;
    // The top-left corner stays where it is.
    window::SetClientSize(w.pendingWidth, w.pendingHeight);
    // The recorded back-buffer size and the pending values are left for the reset to settle.
    Graphics_SetRenderSize(w.pendingWidth, w.pendingHeight);
}
