// The headless backend: an OpenGL core context on Mesa's surfaceless EGL platform. There is no
// window; presentation only flushes, and frames are read back through staging textures.
#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/gl/GlDevice.h"

#include <epoxy/egl.h>

#include <cstring>
#include <mutex>

namespace {

// One display for the whole process: initialising it loads the driver, which is slow, and
// terminating it while contexts of other devices live would pull those away.
EGLDisplay SurfacelessDisplay()
{
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    std::call_once(once, [] {
        const char* clients = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!clients || !std::strstr(clients, "EGL_MESA_platform_surfaceless")) return;
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) display = d;
    });
    return display;
}

class HeadlessPlatform final : public GlPlatform {
public:
    ~HeadlessPlatform() override
    {
        if (m_context == EGL_NO_CONTEXT) return;
        if (eglGetCurrentContext() == m_context)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }

    bool Create()
    {
        m_display = SurfacelessDisplay();
        if (m_display == EGL_NO_DISPLAY) return false;
        const char* extensions = eglQueryString(m_display, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context") ||
            !std::strstr(extensions, "EGL_KHR_no_config_context"))
            return false;
        if (!eglBindAPI(EGL_OPENGL_API)) return false;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        return m_context != EGL_NO_CONTEXT;
    }

    bool MakeCurrent() override
    {
        return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }
    bool BindWindow(void*) override { return true; }
    void WindowSize(void*, uint32_t*, uint32_t*) override {}
    bool IsWindowVisible(void*) override { return true; }
    bool SetFullscreen(void*, bool) override { return true; }
    bool SwapWindow(void*, uint32_t) override { return false; }
    bool HasWindows() const override { return false; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
};

}  // namespace

GfxResult GfxHeadless_CreateDevice(GfxDriverType driverType, GfxDevice** device)
{
    auto platform = std::make_unique<HeadlessPlatform>();
    if (!platform->Create()) return GFX_ERROR_UNSUPPORTED;
    return GlDevice::Create(std::move(platform), driverType, device);
}
