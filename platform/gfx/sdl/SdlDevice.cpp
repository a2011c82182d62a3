// The window backend: one OpenGL 3.3 core context made on a hidden SDL window, made current on
// the window a swap chain presents to.
#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/os/SdlLibrary.h"

namespace {

// Owns the context and the hidden window that gives it a drawable while no swap chain window is
// bound. Windows passed in from outside are used but not destroyed here.
class SdlPlatform final : public GlPlatform {
public:
    ~SdlPlatform() override
    {
        // Teardown runs in reverse of Create: the context is released and deleted before its
        // window goes, and video stops last. The checks let this also clean up after a Create that
        // failed halfway.
        if (m_context) {
            Sdl().GL_MakeCurrent(m_hidden, nullptr);
            Sdl().GL_DeleteContext(m_context);
        }
        if (m_hidden) Sdl().DestroyWindow(m_hidden);
        if (m_ownsVideo) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Create()
    {
        // Video that is already running belongs to someone else, so m_ownsVideo stays false and
        // the destructor leaves it up.
        if (!Sdl().WasInit(SDL_INIT_VIDEO)) {
            if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
            m_ownsVideo = true;
        }
        // SDL reads the GL attributes when it creates the window and context, so they must be set
        // first.
        GfxSdl_SetWindowAttributes();
        m_hidden = Sdl().CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_hidden) return false;
        m_context = Sdl().GL_CreateContext(m_hidden);
        return m_context != nullptr;
    }

    bool MakeCurrent() override { return Sdl().GL_MakeCurrent(Current(), m_context) == 0; }

    // Null selects the hidden window. m_window changes only after GL_MakeCurrent succeeds, so a
    // refused window leaves the previous target in force for MakeCurrent.
    bool BindWindow(void* window) override
    {
        auto* w = static_cast<SDL_Window*>(window);
        if (w && !(Sdl().GetWindowFlags(w) & SDL_WINDOW_OPENGL)) return false;
        if (Sdl().GL_MakeCurrent(w ? w : m_hidden, m_context) != 0) return false;
        m_window = w;
        return true;
    }

    void WindowSize(void* window, uint32_t* width, uint32_t* height) override
    {
        if (!window) return;
        int w = 0, h = 0;
        // The drawable size is in pixels, which can exceed the window size on high-DPI displays.
        // An empty result leaves the caller's values as they were.
        Sdl().GL_GetDrawableSize(static_cast<SDL_Window*>(window), &w, &h);
        if (w > 0 && h > 0) {
            *width = uint32_t(w);
            *height = uint32_t(h);
        }
    }

    bool IsWindowVisible(void* window) override
    {
        return window && !(Sdl().GetWindowFlags(static_cast<SDL_Window*>(window)) &
                           (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
    }

    bool SetFullscreen(void* window, bool fullscreen) override
    {
        // Desktop fullscreen covers the screen without changing the display mode.
        return window && Sdl().SetWindowFullscreen(static_cast<SDL_Window*>(window),
                                                 fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    }

    bool SwapWindow(void* window, uint32_t syncInterval) override
    {
        if (!window) return false;
        // Starting at -1, m_interval makes the first swap set the interval. Nonzero values all
        // become 1, so an interval of 2 still waits for one refresh.
        if (int(syncInterval) != m_interval) {
            Sdl().GL_SetSwapInterval(syncInterval ? 1 : 0);
            m_interval = int(syncInterval);
        }
        Sdl().GL_SwapWindow(static_cast<SDL_Window*>(window));
        return true;
    }

    bool HasWindows() const override { return true; }

private:
    SDL_Window* Current() const { return m_window ? m_window : m_hidden; }

    SDL_Window* m_hidden = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    int m_interval = -1;
    bool m_ownsVideo = false;
};

}  // namespace

void GfxSdl_SetWindowAttributes()
{
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    Sdl().GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Sdl().GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Sdl().GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    Sdl().GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    Sdl().GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The window receives only a colour blit from the back buffer, so it needs neither depth nor
    // stencil.
    Sdl().GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Sdl().GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

GfxResult GfxSdl_CreateDevice(GfxDriverType driverType, GfxDevice** device)
{
    auto platform = std::make_unique<SdlPlatform>();
    // On failure the unique_ptr destroys the half-built platform, which undoes the steps that had
    // succeeded.
    if (!platform->Create()) return GFX_ERROR_UNSUPPORTED;
    return GlDevice::Create(std::move(platform), driverType, device);
}

void* GfxTesting_CreateWindow(int width, int height, bool visible)
{
    // SDL counts these initialisations, so each window holds one reference to the video subsystem.
    // GfxTesting_DestroyWindow gives it back, as does the failure path below.
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    GfxSdl_SetWindowAttributes();
    SDL_Window* window = Sdl().CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (!window) Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    return window;
}

void GfxTesting_ShowWindow(void* window, bool visible)
{
    if (visible)
        Sdl().ShowWindow(static_cast<SDL_Window*>(window));
    else
        Sdl().HideWindow(static_cast<SDL_Window*>(window));
}

void GfxTesting_DestroyWindow(void* window)
{
    // A null window holds no video reference, so quitting for it would take away someone else's.
    if (!window) return;
    Sdl().DestroyWindow(static_cast<SDL_Window*>(window));
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}
