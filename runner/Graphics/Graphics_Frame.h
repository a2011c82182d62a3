#pragma once
// The device's life and the frame bracket: start-up makes device, swap chain and the
// device-dependent objects; every frame is drawn into the screen target between Start_Frame
// and End_Frame, which copies it onto the back buffer and presents it. A removed device is
// made again in the frame that finds it gone.
#include <cstdint>

// The start-up flags word (the header's info flags).
enum : uint32_t {
    DISPLAY_FLAG_FULLSCREEN = 0x1,
    DISPLAY_FLAG_VSYNC = 0x2,
    DISPLAY_FLAG_LINEAR_FILTER = 0x8,
    DISPLAY_FLAG_KEEP_ASPECT = 0x10,
    DISPLAY_FLAG_SHOW_ONCE = 0x4000,
};

bool GR_D3D_Init(void* window, int width, int height, uint32_t flags);
bool Display_Init(void* window, int width, int height, uint32_t flags);
// 0 when neither the hardware nor the software driver gave a device.
int Display_CreateDevice();
void Display_CreateSwapChain(void* window, int width, int height, uint32_t flags);
void Display_RecoverDevice();
void Display_ReleaseDeviceObjects();
void Display_Shutdown();
void Graphics_Shutdown();

bool Start_Frame();
bool End_Frame(bool present);
void Display_BeginFrame();
void Display_FinishFrame();
void Display_Present();
void Display_BlitScreenTarget();

void Graphics_SetRenderSize(int width, int height);
void Display_GetRenderSize(int* width, int* height);
// The screen target's pixel (0xAABBGGRR); 0 outside it or when it cannot be read.
uint32_t Display_ReadPixel(int x, int y);

// The largest back buffer allowed: the screen in full screen, the windowed size otherwise.
int Display_GetTargetWidth();
int Display_GetTargetHeight();
void Display_SetTargetSize(int width, int height);
// Right and bottom edge of the first output, read when the swap chain was made.
int Display_GetOutputWidth();
int Display_GetOutputHeight();
bool Display_DeviceReady();
uint32_t Display_StartUpFlags();
bool Display_FullscreenActive();
// A swap chain whose present waits for the vertical blank: only one on a real display.
bool Display_PresentPaces();

// Frames ended since start-up.
uint32_t Graphics_FrameCounter();
// µs the last presentation took, less its vsync pacing, plus what the room drawing added since:
// its clears and the application surface's pop.
int64_t Graphics_RenderTimeMicros();
void Graphics_AddRenderTime(int64_t micros);
// The projection flips y for render targets.
inline int Graphics_ProjectionFlip() { return 1; }
// Bits 2, 4, 8 and 16: the sample counts render targets may use.
uint32_t Graphics_MultisampleMask();

// A mode application: the swap chain takes the size and the full-screen state.
void Display_ResizeSwapChain(int width, int height, bool fullscreen);

// What sits above the graphics layer, installed at start-up: the message pump the first
// presentation runs, whether a display reset is due this frame, whether the window has the
// keyboard focus, and the debug overlay's frame (begun with the frame, drawn as it finishes).
struct DisplayHooks {
    void (*pumpMessages)() = nullptr;
    bool (*resetDue)() = nullptr;
    bool (*hasFocus)() = nullptr;
    void (*overlayBeginFrame)() = nullptr;
    void (*overlayEndFrame)() = nullptr;
};
void Display_SetHooks(const DisplayHooks& hooks);
const DisplayHooks& Display_Hooks();
// Every surface is freed at a reset and when the device is lost; the surfaces install their
// routine.
void Display_SetSurfaceFreeHook(void (*freeAll)());
void Display_FreeSurfaces();
