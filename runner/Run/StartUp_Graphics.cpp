// The graphics step of start-up: the window shell's displays go to the device layer, the
// display code gets its hooks into the frame loop, and the device is made for the game window.
// Tests may install their own step.
#include "platform/gfx/Gfx.h"
#include "platform/window/Window.h"
#include "runner/Code/GC.h"
#include "runner/Debug/DebugOverlay.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/IO/Display_Mode.h"
#include "runner/IO/Window_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"

namespace {
GraphicsStartUp s_graphicsStartUp = nullptr;

void FeedDisplays()
{
    std::vector<GfxDisplay> displays;
    for (int i = 0; i < window::DisplayCount(); ++i) {
        window::Rect r;
        if (!window::DisplayBounds(i, &r)) continue;
        GfxDisplay d;
        d.x = r.x;
        d.y = r.y;
        d.width = r.width;
        d.height = r.height;
        d.refreshHz = uint32_t(std::max(0, window::DisplayRefreshRate(i)));
        displays.push_back(d);
    }
    GfxSetDisplays(displays);
}

bool StartDevice(int32_t width, int32_t height, uint32_t infoFlags)
{
    // Each start reads the environment afresh (a restart may run under another one). The window
    // backend presents into the shell's window; a shell without one (headless) leaves it
    // nothing to present into, so frames go to the null device.
    GfxBackend backend = GfxBackend_FromEnvironment();
    if (backend == GfxBackend::Window && !window::NativeHandle()) backend = GfxBackend::Null;
    GfxSetBackend(backend);
    FeedDisplays();
    DisplayHooks hooks;
    hooks.pumpMessages = Runner_ProcessMessages;
    hooks.resetDue = [] { return Window_State().countdown == 1; };
    hooks.hasFocus = [] { return !window::Exists() || window::HasFocus(); };
    hooks.overlayBeginFrame = DebugOverlay_BeginFrame;
    hooks.overlayEndFrame = DebugOverlay_EndFrame;
    Display_SetHooks(hooks);
    Display_SetBackgroundJobs(Run_FreePooledObjects);
    Display_SetVsync((infoFlags & DISPLAY_FLAG_VSYNC) != 0);
    return GR_D3D_Init(window::NativeHandle(), width, height, infoFlags);
}

}  // namespace

void StartUp_SetGraphicsStartUp(GraphicsStartUp start) { s_graphicsStartUp = start; }

bool StartUp_StartGraphics()
{
    GraphicsStartUp start = s_graphicsStartUp ? s_graphicsStartUp : StartDevice;
    return start(g_GameHeader.windowWidth, g_GameHeader.windowHeight, g_GameHeader.infoFlags);
}
