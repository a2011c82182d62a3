/*
 * Shows rendered frames in a window through OpenGL. Frames go into an offscreen texture sized from
 * m_desc; presenting blits that texture to framebuffer 0 and swaps the window. Window size,
 * visibility and swapping are asked of the device's GlPlatform. Presenting, fullscreen changes and
 * destruction call Use() on the device before their platform work.
 */
#include "platform/gfx/gl/GlDevice.h"

namespace {

GlDevice* GlOf(GfxDeviceChild* child)
{
    return static_cast<GlDevice*>(child->GetDevice());
}

}  // namespace

GlSwapChain::GlSwapChain(GlDevice* device, const GfxSwapChainDesc& desc) : GfxSwapChain(device, desc) {}

GlSwapChain::~GlSwapChain()
{
    m_backBuffer = nullptr;
    GlDevice* device = GlOf(this);
    device->Use();
    // A null window moves the context off outputWindow. SdlPlatform falls back to its hidden
    // window, so later MakeCurrent calls do not reach for a window that may be gone.
    device->Platform().BindWindow(nullptr);
}

GfxResult GlSwapChain::OnCreateBackBuffer()
{
    GfxTexture2DDesc d;
    d.width = m_desc.bufferDesc.width;
    d.height = m_desc.bufferDesc.height;
    d.format = m_desc.bufferDesc.format;
    d.bindFlags = GFX_BIND_RENDER_TARGET;
    GfxTexture2D* texture = nullptr;
    const GfxResult r = GlOf(this)->MakeTexture2D(d, nullptr, &texture);
    if (GfxSucceeded(r)) m_backBuffer = GfxRef<GfxTexture2D>::Adopt(texture);
    return r;
}

void GlSwapChain::OnWindowSize(uint32_t* width, uint32_t* height)
{
    // Both start as the request, so a zero side that the platform leaves alone ends up as 1. A
    // 0x600 request on a 1280x720 window becomes 1280x600.
    uint32_t w = *width, h = *height;
    GlPlatform& platform = GlOf(this)->Platform();
    if (platform.HasWindows()) {
        platform.WindowSize(m_desc.outputWindow, &w, &h);
    } else {
        const GfxDisplay display = GfxGetDisplays()[0];
        w = uint32_t(std::max(1, display.width));
        h = uint32_t(std::max(1, display.height));
    }
    if (*width == 0) *width = std::max(1u, w);
    if (*height == 0) *height = std::max(1u, h);
}

GfxResult GlSwapChain::OnSetFullscreen(bool fullscreen)
{
    GlDevice* device = GlOf(this);
    device->Use();
    return device->Platform().SetFullscreen(m_desc.outputWindow, fullscreen) ? GFX_OK : GFX_E_FAIL;
}

// Render targets keep row 0 at the top; the window's framebuffer has it at the bottom, so the
// back buffer is blitted upside down.
GfxResult GlSwapChain::OnPresent(uint32_t syncInterval)
{
    GlDevice* device = GlOf(this);
    device->Use();
    GlPlatform& platform = device->Platform();
    if (!platform.HasWindows()) {
        glFlush();
        return GFX_OK;
    }
    if (!platform.IsWindowVisible(m_desc.outputWindow)) return GFX_STATUS_OCCLUDED;
    auto* back = static_cast<GlTexture2D*>(m_backBuffer.Get());
    GlContext& gl = device->Gl();
    const GLuint from = back->LevelFramebuffer(0);
    const GLint w = GLint(m_desc.bufferDesc.width), h = GLint(m_desc.bufferDesc.height);
    uint32_t dw = uint32_t(w), dh = uint32_t(h);
    platform.WindowSize(m_desc.outputWindow, &dw, &dh);
    gl.BindReadFramebuffer(from);
    gl.BindDrawFramebuffer(0);
    // The scissor test clips blits too, so a leftover rectangle would crop the frame.
    gl.SetScissorTest(false);
    const bool same = dw == uint32_t(w) && dh == uint32_t(h);
    glBlitFramebuffer(0, 0, w, h, 0, GLint(dh), GLint(dw), 0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    // The calls above changed the framebuffer bindings and the scissor test, so both state groups
    // are flagged as stale.
    gl.MarkDirty(GFX_DIRTY_RENDER_TARGETS | GFX_DIRTY_RASTERIZER);
    platform.SwapWindow(m_desc.outputWindow, syncInterval);
    return GFX_OK;
}
