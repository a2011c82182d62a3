/*
 * Puts one front over the window, headless and null backends: it picks the backend, creates
 * devices and swap chains on it, and describes adapters and displays. The backend comes from
 * GfxSetBackend or, failing that, from the environment on first use, and GfxCreateDevice
 * dispatches on it. Swap chain methods check arguments and device removal here, then leave the
 * real work to hooks whose names start with On. Objects handed out through out-parameters carry a
 * reference that the caller must release. The backend choice, display list and vblank wait are
 * shared by the whole process.
 */
#include "platform/gfx/Gfx.h"

#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/GfxTesting.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <atomic>
#include <mutex>

namespace {

// Guards g_backendChosen, g_backend, g_displays and g_nullVBlankWait. It is not recursive, so code
// holding it must not call a function here that locks it again. The atomics below are read without
// it.
std::mutex g_lock;
bool g_backendChosen = false;
GfxBackend g_backend = GfxBackend::Window;
std::vector<GfxDisplay> g_displays;
std::atomic<GfxMessageFn> g_messageFn{nullptr};
// Stands for an older runtime that does not know level 11_1 and refuses a list naming it.
std::atomic<bool> g_refuseLevel11_1{false};
std::function<void()> g_nullVBlankWait;
std::atomic<bool> g_refuseDevices{false};

// An unset variable matches nothing. The comparison is exact and case-sensitive, so "Window" does
// not match "window".
bool EnvIs(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// The enum can carry any number a caller casts into it, so values outside the listed levels fall
// out of the switch and are rejected.
bool IsKnownLevel(GfxFeatureLevel level)
{
    switch (level) {
    case GfxFeatureLevel::Level_9_1:
    case GfxFeatureLevel::Level_9_2:
    case GfxFeatureLevel::Level_9_3:
    case GfxFeatureLevel::Level_10_0:
    case GfxFeatureLevel::Level_10_1:
    case GfxFeatureLevel::Level_11_0:
    case GfxFeatureLevel::Level_11_1: return true;
    }
    return false;
}

GfxDisplay DefaultDisplay()
{
    GfxDisplay d;
    d.name = "Headless";
    d.width = 1920;
    d.height = 1080;
    d.refreshHz = 60;
    return d;
}

// Cuts text that does not fit and still terminates it. The text goes through "%s" so that a
// percent sign in a display name is copied and not read as a format.
void CopyText(char* dest, size_t size, const std::string& text)
{
    std::snprintf(dest, size, "%s", text.c_str());
}

}  // namespace

void GfxSetMessageHandler(GfxMessageFn fn)
{
    g_messageFn = fn;
}

void GfxMessage(const char* format, ...)
{
    // Loaded once, so a handler cleared by another thread between the test and the call cannot
    // turn into a call through null.
    GfxMessageFn fn = g_messageFn;
    if (!fn) return;
    // Longer messages are cut to 2047 characters plus the terminator.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fn(text);
}

// The first match wins, so PRISMVALE_GFX_BACKEND overrides the EGL and SDL variables. A value it
// does not recognise is passed over: "foo" there together with SDL_VIDEODRIVER=dummy gives Null.
GfxBackend GfxBackend_FromEnvironment()
{
    if (EnvIs("PRISMVALE_GFX_BACKEND", "window")) return GfxBackend::Window;
    if (EnvIs("PRISMVALE_GFX_BACKEND", "headless")) return GfxBackend::Headless;
    if (EnvIs("PRISMVALE_GFX_BACKEND", "null")) return GfxBackend::Null;
    if (EnvIs("EGL_PLATFORM", "surfaceless")) return GfxBackend::Headless;
    if (EnvIs("SDL_VIDEODRIVER", "dummy")) return GfxBackend::Null;
    return GfxBackend::Window;
}

void GfxSetBackend(GfxBackend backend)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_backend = backend;
    g_backendChosen = true;
}

GfxBackend GfxGetBackend()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_backendChosen) {
        // Runs under g_lock, so GfxBackend_FromEnvironment must not take it. The result is kept,
        // and later changes to the environment have no effect.
        g_backend = GfxBackend_FromEnvironment();
        g_backendChosen = true;
    }
    return g_backend;
}

// Each limit is a lower bound, tested from the largest down: 10000 misses 16384 but passes 8192,
// giving Level_10_1. The result is never above Level_11_0.
GfxFeatureLevel GfxFeatureLevel_ForTextureSize(uint32_t maxTextureSize)
{
    if (maxTextureSize >= 16384) return GfxFeatureLevel::Level_11_0;
    if (maxTextureSize >= 8192) return GfxFeatureLevel::Level_10_1;
    if (maxTextureSize >= 4096) return GfxFeatureLevel::Level_9_3;
    return GfxFeatureLevel::Level_9_1;
}

GfxAdapterDesc GfxBackend_AdapterDesc()
{
    GfxAdapterDesc d;
    // Asking for the description also settles the backend if nothing has chosen one yet.
    switch (GfxGetBackend()) {
    case GfxBackend::Window: CopyText(d.description, sizeof d.description, "OpenGL"); break;
    case GfxBackend::Headless: CopyText(d.description, sizeof d.description, "OpenGL (headless)"); break;
    case GfxBackend::Null: CopyText(d.description, sizeof d.description, "Null device"); break;
    }
    return d;
}

void GfxTesting_RefuseLevel11_1(bool refuse) { g_refuseLevel11_1 = refuse; }
void GfxTesting_RefuseDevices(bool refuse) { g_refuseDevices = refuse; }

GfxResult GfxCreateDevice(GfxDriverType driverType, uint32_t flags, const GfxFeatureLevel* levels,
                          uint32_t levelCount, GfxDevice** device, GfxFeatureLevel* obtainedLevel,
                          GfxContext** context)
{
    static const GfxFeatureLevel kAllLevels[] = {
        GfxFeatureLevel::Level_11_1, GfxFeatureLevel::Level_11_0, GfxFeatureLevel::Level_10_1,
        GfxFeatureLevel::Level_10_0, GfxFeatureLevel::Level_9_3,  GfxFeatureLevel::Level_9_2,
        GfxFeatureLevel::Level_9_1,
    };
    // Cleared before any check, so a caller never sees a stale pointer after a failure. Both
    // out-parameters are optional.
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (!levels) {
        levels = kAllLevels;
        levelCount = uint32_t(std::size(kAllLevels));
    }
    if (levelCount == 0 || (driverType != GfxDriverType::Hardware && driverType != GfxDriverType::Warp) ||
        (flags & ~uint32_t(GFX_CREATE_DEVICE_BGRA_SUPPORT)))
        return GFX_E_INVALIDARG;
    if (g_refuseDevices) return GFX_ERROR_UNSUPPORTED;
    // The whole list is checked before a device is made, so a bad entry fails the call even when
    // an earlier entry could have been met.
    for (uint32_t i = 0; i < levelCount; ++i) {
        if (!IsKnownLevel(levels[i])) return GFX_E_INVALIDARG;
        if (g_refuseLevel11_1 && levels[i] == GfxFeatureLevel::Level_11_1) return GFX_E_INVALIDARG;
    }

    GfxDevice* made = nullptr;
    GfxResult r = GFX_ERROR_UNSUPPORTED;
    switch (GfxGetBackend()) {
    case GfxBackend::Window: r = GfxSdl_CreateDevice(driverType, &made); break;
    case GfxBackend::Headless: r = GfxHeadless_CreateDevice(driverType, &made); break;
    case GfxBackend::Null: r = GfxNull_CreateDevice(driverType, &made); break;
    }
    if (GfxFailed(r)) return r;

    const GfxFeatureLevel reached = made->GetFeatureLevel();
    const GfxFeatureLevel* chosen = nullptr;
    // Takes the first entry the device can reach, in the caller's order and not the highest one.
    // With the default list and a device at 11_0, 11_1 is skipped and 11_0 chosen; a list of 9_1
    // then 11_0 would give 9_1. The comparison relies on enum values that rise with the level.
    for (uint32_t i = 0; i < levelCount && !chosen; ++i)
        if (uint32_t(levels[i]) <= uint32_t(reached)) chosen = &levels[i];
    if (!chosen) {
        made->Release();
        return GFX_ERROR_UNSUPPORTED;
    }
    // The device reports the level that was agreed on, which may be lower than what it could
    // reach.
    made->m_featureLevel = *chosen;
    if (obtainedLevel) *obtainedLevel = *chosen;
    if (context) made->GetImmediateContext(context);
    // The creation reference passes to the caller. With no device pointer to receive it, it is
    // dropped here, after the context has been fetched.
    if (device)
        *device = made;
    else
        made->Release();
    return GFX_OK;
}

void GfxSetDisplays(const std::vector<GfxDisplay>& displays)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_displays = displays;
}

// Returns a copy, so the caller can use it without the lock. The list is never empty: with no
// displays set, the default 1920x1080 one stands in.
std::vector<GfxDisplay> GfxGetDisplays()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_displays.empty()) return {DefaultDisplay()};
    return g_displays;
}

GfxResult GfxOutput::GetDesc(GfxOutputDesc* desc) const
{
    if (!desc) return GFX_E_INVALIDARG;
    *desc = GfxOutputDesc{};
    CopyText(desc->deviceName, sizeof desc->deviceName, m_display.name);
    // Edges and not sizes: a display at x 1920 with width 1920 ends at 3840.
    desc->desktopCoordinates = {m_display.x, m_display.y, m_display.x + m_display.width,
                                m_display.y + m_display.height};
    desc->attachedToDesktop = true;
    return GFX_OK;
}

GfxResult GfxOutput::GetDisplayMode(GfxModeDesc* mode) const
{
    if (!mode) return GFX_E_INVALIDARG;
    *mode = GfxModeDesc{};
    mode->width = uint32_t(m_display.width);
    mode->height = uint32_t(m_display.height);
    // A fraction, so 60 Hz is stored as 60/1.
    mode->refreshRate = {m_display.refreshHz, 1};
    mode->format = GfxFormat::BGRA8_UNorm;
    return GFX_OK;
}

GfxResult GfxAdapter::GetDesc(GfxAdapterDesc* desc) const
{
    if (!desc) return GFX_E_INVALIDARG;
    *desc = m_desc;
    return GFX_OK;
}

GfxResult GfxAdapter::EnumOutputs(uint32_t index, GfxOutput** output)
{
    if (!output) return GFX_E_INVALIDARG;
    *output = nullptr;
    // Each call takes a new snapshot, so the display behind an index can change if GfxSetDisplays
    // runs between two calls.
    const std::vector<GfxDisplay> displays = GfxGetDisplays();
    if (index >= displays.size()) return GFX_ERROR_NOT_FOUND;
    *output = new GfxOutput(displays[index]);
    return GFX_OK;
}

GfxResult GfxAdapter::GetParent(GfxFactory** factory)
{
    // Makes a new factory on each call, not the one the adapter came from, so factory pointers
    // cannot be compared for identity.
    return GfxCreateFactory(factory);
}

GfxResult GfxCreateFactory(GfxFactory** factory)
{
    if (!factory) return GFX_E_INVALIDARG;
    *factory = new GfxFactory();
    return GFX_OK;
}

GfxResult GfxFactory::EnumAdapters(uint32_t index, GfxAdapter** adapter)
{
    if (!adapter) return GFX_E_INVALIDARG;
    *adapter = nullptr;
    // There is one adapter, at index 0; a loop over the adapters ends at index 1 with this code.
    if (index > 0) return GFX_ERROR_NOT_FOUND;
    *adapter = new GfxAdapter(GfxBackend_AdapterDesc());
    return GFX_OK;
}

GfxResult GfxFactory::CreateSwapChain(GfxDevice* device, const GfxSwapChainDesc* desc, GfxSwapChain** swapChain)
{
    if (swapChain) *swapChain = nullptr;
    if (!device || !desc || !swapChain) return GFX_E_INVALIDARG;
    if (device->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    GfxSwapChainDesc d = *desc;
    if (d.bufferCount == 0 || d.bufferCount > 16 || !(d.bufferUsage & GFX_USAGE_RENDER_TARGET_OUTPUT) ||
        d.sampleDesc.count != 1 ||
        (d.bufferDesc.format != GfxFormat::BGRA8_UNorm && d.bufferDesc.format != GfxFormat::RGBA8_UNorm))
        return GFX_E_INVALIDARG;
    GfxSwapChain* made = nullptr;
    GfxResult r = device->OnCreateSwapChain(d, &made);
    if (GfxFailed(r)) return r;
    // The hook receives pointers to the stored size and may change it, so the limit below is
    // tested on m_desc and not on the requested values.
    made->OnWindowSize(&made->m_desc.bufferDesc.width, &made->m_desc.bufferDesc.height);
    const uint32_t largest = device->MaxTextureSize();
    r = made->m_desc.bufferDesc.width > largest || made->m_desc.bufferDesc.height > largest
            ? GFX_E_INVALIDARG
            : made->OnCreateBackBuffer();
    if (GfxFailed(r)) {
        // Drops the only reference held here; *swapChain is still null from the top of the
        // function.
        made->Release();
        return r;
    }
    GFX_LOG(device, "CreateSwapChain #%u %ux%u %s windowed=%d", made->Serial(), made->m_desc.bufferDesc.width,
            made->m_desc.bufferDesc.height, GfxFormat_Name(d.bufferDesc.format), d.windowed);
    r = GFX_OK;
    // Failing to go fullscreen does not fail the creation. The caller gets a usable windowed chain
    // along with GFX_STATUS_OCCLUDED, which counts as a success code, so a comparison with GFX_OK
    // would misread it.
    if (!d.windowed) {
        if (GfxSucceeded(made->OnSetFullscreen(true)))
            made->m_fullscreen = true;
        else
            r = GFX_STATUS_OCCLUDED;
    }
    *swapChain = made;
    return r;
}

GfxResult GfxSwapChain::Present(uint32_t syncInterval, uint32_t flags)
{
    GfxDevice* device = GetDevice();
    if (device->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if (syncInterval > 4) return GFX_E_INVALIDARG;
    GFX_LOG(device, "Present %u", syncInterval);
    if (device->Logging()) device->CallLog()->FrameEnded();
    const GfxResult r = OnPresent(syncInterval);
    // Asked again because the device can be lost during OnPresent; removal then takes precedence
    // over whatever the hook returned.
    return device->IsRemoved() ? GFX_ERROR_DEVICE_REMOVED : r;
}

GfxResult GfxSwapChain::ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, GfxFormat format,
                                      uint32_t flags)
{
    GfxDevice* device = GetDevice();
    if (device->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if (bufferCount > 16 || (format != GfxFormat::Unknown && format != GfxFormat::BGRA8_UNorm &&
                             format != GfxFormat::RGBA8_UNorm))
        return GFX_E_INVALIDARG;
    // The swap chain's own reference is the only one allowed to remain.
    if (m_backBuffer && m_backBuffer->RefCount() > 1) return GFX_ERROR_INVALID_CALL;
    // Kept so that a refused size or a failed back buffer leaves the old description in place.
    GfxSwapChainDesc previous = m_desc;
    // A count of 0 and the format Unknown both mean "keep the current value".
    if (bufferCount) m_desc.bufferCount = bufferCount;
    if (format != GfxFormat::Unknown) m_desc.bufferDesc.format = format;
    m_desc.bufferDesc.width = width;
    m_desc.bufferDesc.height = height;
    OnWindowSize(&m_desc.bufferDesc.width, &m_desc.bufferDesc.height);
    if (m_desc.bufferDesc.width > device->MaxTextureSize() || m_desc.bufferDesc.height > device->MaxTextureSize()) {
        m_desc = previous;
        return GFX_E_INVALIDARG;
    }
    GFX_LOG(device, "ResizeBuffers %u %ux%u", m_desc.bufferCount, m_desc.bufferDesc.width, m_desc.bufferDesc.height);
    // Lets go of the old texture before making the new one, so the two need not exist side by
    // side. The reference check above ensures that this frees it.
    m_backBuffer = nullptr;
    const GfxResult r = OnCreateBackBuffer();
    if (GfxFailed(r)) m_desc = previous;
    return r;
}

GfxResult GfxSwapChain::SetFullscreenState(bool fullscreen, GfxOutput* target)
{
    GfxDevice* device = GetDevice();
    if (device->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    GFX_LOG(device, "SetFullscreenState %d", fullscreen);
    const GfxResult r = OnSetFullscreen(fullscreen);
    // A refused switch to fullscreen is reported with one fixed code whatever the backend said; on
    // the way back to windowed its own code is passed on. m_fullscreen changes only after success.
    if (GfxFailed(r)) return fullscreen ? GFX_ERROR_NOT_CURRENTLY_AVAILABLE : r;
    m_fullscreen = fullscreen;
    return GFX_OK;
}

GfxResult GfxSwapChain::GetFullscreenState(bool* fullscreen)
{
    if (!fullscreen) return GFX_E_INVALIDARG;
    if (GetDevice()->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    *fullscreen = m_fullscreen;
    return GFX_OK;
}

GfxResult GfxSwapChain::GetBuffer(uint32_t index, GfxTexture2D** buffer)
{
    if (buffer) *buffer = nullptr;
    if (!buffer) return GFX_E_INVALIDARG;
    if (GetDevice()->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    if (index != 0 || !m_backBuffer) return GFX_E_INVALIDARG;
    GFX_LOG(GetDevice(), "GetBuffer #%u", m_backBuffer->Serial());
    // This reference belongs to the caller. Until it is released the count stays above 1 and
    // ResizeBuffers answers GFX_ERROR_INVALID_CALL.
    m_backBuffer->AddRef();
    *buffer = m_backBuffer.Get();
    return GFX_OK;
}

GfxResult GfxSwapChain::GetContainingOutput(GfxOutput** output)
{
    if (output) *output = nullptr;
    if (!output) return GFX_E_INVALIDARG;
    if (GetDevice()->IsRemoved()) return GFX_ERROR_DEVICE_REMOVED;
    // Below, index 0 is always valid because GfxGetDisplays falls back to the default display.
    if (!OnHasCountedOutput()) return GFX_ERROR_UNSUPPORTED;
    *output = new GfxOutput(GfxGetDisplays()[0], true);
    return GFX_OK;
}

GfxResult GfxOutput::WaitForVBlank()
{
    if (!m_counted) return GFX_ERROR_UNSUPPORTED;
    std::function<void()> wait;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Copied under the lock but called outside it. A wait that blocks for a frame would
        // otherwise hold up every user of g_lock, and one that calls GfxNull_SetVBlankWait would
        // deadlock. With no wait set, the call returns at once.
        wait = g_nullVBlankWait;
    }
    if (wait) wait();
    return GFX_OK;
}

// An empty function removes the wait, after which GfxNull_HasVBlankWait returns false. A wait
// already copied by WaitForVBlank can still run after this returns.
void GfxNull_SetVBlankWait(std::function<void()> wait)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_nullVBlankWait = std::move(wait);
}

bool GfxNull_HasVBlankWait()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return bool(g_nullVBlankWait);
}
