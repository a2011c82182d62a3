#pragma once
// The graphics module's interface: backend choice and device creation, the factory with its
// adapters and outputs, and the swap chain. The device and its context are in GfxDevice.h.
#include "platform/gfx/GfxDevice.h"

#include <string>
#include <vector>

enum class GfxBackend : uint32_t {
    Window,    // an SDL2 window with an OpenGL 3.3 core context
    Headless,  // EGL on Mesa's surfaceless platform; no display needed
    Null,      // no GPU: records calls
};

// PRISMVALE_GFX_BACKEND ("window", "headless", "null") when set; else headless when
// EGL_PLATFORM is "surfaceless", null when SDL_VIDEODRIVER is "dummy", otherwise the window.
GfxBackend GfxBackend_FromEnvironment();
// The backend GfxCreateDevice uses from now on (by default the one from the environment).
void GfxSetBackend(GfxBackend backend);
GfxBackend GfxGetBackend();

// Hardware asks for a GPU driver, Warp for the software renderer. Levels are tried in the
// order given (null: 11_1 down to 9_1); the first one the driver reaches is taken.
// GFX_ERROR_UNSUPPORTED when the driver type is not there or reaches none of the levels.
GfxResult GfxCreateDevice(GfxDriverType driverType, uint32_t flags, const GfxFeatureLevel* levels,
                          uint32_t levelCount, GfxDevice** device, GfxFeatureLevel* obtainedLevel,
                          GfxContext** context);

// A display the window shell reports: its desktop rectangle, name and refresh rate.
struct GfxDisplay {
    std::string name;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t refreshHz = 0;  // 0 when unknown
};
// Replaces the list the factory enumerates as outputs. With an empty list there is one display,
// "Headless", 1920 x 1080 at 60 Hz.
void GfxSetDisplays(const std::vector<GfxDisplay>& displays);
std::vector<GfxDisplay> GfxGetDisplays();

#include "platform/gfx/GfxSdlAttributes.h"

// Driver messages (shader compiler logs, incomplete framebuffers). Null: dropped.
using GfxMessageFn = void (*)(const char* text);
void GfxSetMessageHandler(GfxMessageFn fn);
void GfxMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

class GfxOutput : public GfxObject {
public:
    GfxResult GetDesc(GfxOutputDesc* desc) const;
    // The display's current mode; the refresh rate is 0/1 when unknown.
    GfxResult GetDisplayMode(GfxModeDesc* mode) const;
    // There is no portable wait for the vertical blank; only the null backend's test output
    // (GfxNull_SetVBlankWait) has one.
    GfxResult WaitForVBlank();

private:
    explicit GfxOutput(const GfxDisplay& display, bool counted = false) : m_display(display), m_counted(counted) {}
    GfxDisplay m_display;
    bool m_counted;
    friend class GfxAdapter;
    friend class GfxSwapChain;
};

// One adapter: the renderer the backend draws with; its outputs are every display.
class GfxAdapter : public GfxObject {
public:
    GfxResult GetDesc(GfxAdapterDesc* desc) const;
    // GFX_ERROR_NOT_FOUND past the last display.
    GfxResult EnumOutputs(uint32_t index, GfxOutput** output);
    GfxResult GetParent(class GfxFactory** factory);

private:
    explicit GfxAdapter(const GfxAdapterDesc& desc) : m_desc(desc) {}
    GfxAdapterDesc m_desc;
    friend class GfxFactory;
    friend class GfxDevice;
};

class GfxFactory : public GfxObject {
public:
    // GFX_ERROR_NOT_FOUND past the last adapter.
    GfxResult EnumAdapters(uint32_t index, GfxAdapter** adapter);
    GfxResult CreateSwapChain(GfxDevice* device, const GfxSwapChainDesc* desc, GfxSwapChain** swapChain);
    // Alt+Enter belongs to the window shell; nothing to do.
    GfxResult MakeWindowAssociation(void* window, uint32_t flags) { return GFX_OK; }

private:
    GfxFactory() = default;
    friend GfxResult GfxCreateFactory(GfxFactory** factory);
    friend class GfxAdapter;
};

GfxResult GfxCreateFactory(GfxFactory** factory);

class GfxSwapChain : public GfxDeviceChild {
public:
    // syncInterval 0 or 1. GFX_STATUS_OCCLUDED when the window cannot be seen.
    GfxResult Present(uint32_t syncInterval, uint32_t flags);
    // Count and format 0/Unknown keep the current ones, width and height 0 take the window's.
    // GFX_ERROR_INVALID_CALL while a reference to a back buffer is still held.
    GfxResult ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, GfxFormat format, uint32_t flags);
    // GFX_ERROR_NOT_CURRENTLY_AVAILABLE when the system refuses full screen.
    GfxResult SetFullscreenState(bool fullscreen, GfxOutput* target);
    GfxResult GetFullscreenState(bool* fullscreen);
    GfxResult GetBuffer(uint32_t index, GfxTexture2D** buffer);
    // No portable vertical-blank wait exists, so there is no containing output but the null
    // backend's test output.
    GfxResult GetContainingOutput(GfxOutput** output);
    void GetDesc(GfxSwapChainDesc* desc) const { *desc = m_desc; }

protected:
    GfxSwapChain(GfxDevice* device, const GfxSwapChainDesc& desc) : GfxDeviceChild(device), m_desc(desc) {}

    virtual GfxResult OnPresent(uint32_t syncInterval) = 0;
    // Makes a back buffer of the size and format in m_desc.
    virtual GfxResult OnCreateBackBuffer() = 0;
    // The window's drawable size, for sizes given as 0.
    virtual void OnWindowSize(uint32_t* width, uint32_t* height) = 0;
    virtual GfxResult OnSetFullscreen(bool fullscreen) = 0;
    // Whether the chain has an output whose vertical-blank wait is counted.
    virtual bool OnHasCountedOutput() const { return false; }

    GfxSwapChainDesc m_desc;
    GfxRef<GfxTexture2D> m_backBuffer;
    bool m_fullscreen = false;

    friend class GfxFactory;
};
