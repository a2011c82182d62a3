/*
 * Takes a test from the choice of backend to pixels it can compare. CreateDevice selects the
 * backend and returns a device with its context, MakeTarget and BindTarget decide where drawing
 * lands, ColorProgram and Draw put coloured triangles there, and ReadBack or ReadBytes brings the
 * result into CPU memory. Failed calls are reported with EXPECT_EQ, which marks the test as failed
 * but lets the helper run on, so a caller may receive an empty reference. Pipeline state stays in
 * the context between calls, so program, target and fixed state must be bound before Draw.
 */
#pragma once
// Shared helpers of the graphics device tests: devices on the headless or null backend, render
// targets, read-back through a staging texture and a small position-and-colour program.
#include "platform/gfx/GfxShaderBlob.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// A backend's name in test names and messages; beside the enum's namespace so that gtest finds it.
inline void PrintTo(GfxBackend backend, std::ostream* os)
{
    // Every case returns, so only a value without a case gets past the switch; it is printed with
    // its number, for example GfxBackend7.
    switch (backend) {
    case GfxBackend::Window: *os << "Window"; return;
    case GfxBackend::Headless: *os << "Headless"; return;
    case GfxBackend::Null: *os << "Null"; return;
    }
    *os << "GfxBackend" << static_cast<uint32_t>(backend);
}

namespace gfxtest {

// Null devices made while one lives record their calls: tests that read the call log hold one.
struct RecordNullCalls {
    RecordNullCalls() { GfxNull_RecordCalls(true); }
    ~RecordNullCalls() { GfxNull_RecordCalls(false); }
    // A copy's destructor would switch recording off while the first object still lives, so
    // copying is ruled out.
    RecordNullCalls(const RecordNullCalls&) = delete;
    RecordNullCalls& operator=(const RecordNullCalls&) = delete;
};

// The headless backend on Mesa's software renderer: no display and no GPU needed.
inline void UseHeadless()
{
    // These must be in place before the device is created, because Mesa reads them while it starts
    // up. The last argument, 1, replaces values already present in the environment.
    setenv("EGL_PLATFORM", "surfaceless", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    GfxSetBackend(GfxBackend::Headless);
}

// Hardware first and the software renderer after it, as the engine asks.
inline GfxRef<GfxDevice> CreateDevice(GfxBackend backend, GfxRef<GfxContext>* context = nullptr)
{
    // UseHeadless sets the backend itself, so both branches have chosen one before
    // GfxCreateDevice, which takes no backend argument.
    if (backend == GfxBackend::Headless)
        UseHeadless();
    else
        GfxSetBackend(backend);
    GfxRef<GfxDevice> device;
    GfxRef<GfxContext> ctx;
    // A failure of this first attempt does not fail the test: the second attempt overwrites r, and
    // only the final result is checked.
    GfxResult r = GfxCreateDevice(GfxDriverType::Hardware, GFX_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                                  device.Put(), nullptr, ctx.Put());
    if (GfxFailed(r))
        r = GfxCreateDevice(GfxDriverType::Warp, GFX_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, device.Put(), nullptr,
                            ctx.Put());
    EXPECT_EQ(r, GFX_OK);
    // A caller that passes no context gets only the device; the local reference to the context is
    // then released on return.
    if (context) *context = ctx;
    return device;
}

// Red goes into the lowest byte, so on a little-endian machine the word lies in memory as R, G, B,
// A and can be compared with ReadBack's texels of an RGBA8 target. Rgba(255, 0, 0) gives
// 0xFF0000FF.
inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Holds the references that keep textures and views alive while a test draws. The depth pair stays
// empty unless MakeTarget is asked for it, and the size is kept for BindTarget's viewport.
struct Target {
    GfxRef<GfxTexture2D> texture;
    GfxRef<GfxRenderTargetView> view;
    GfxRef<GfxTexture2D> depthTexture;
    GfxRef<GfxDepthStencilView> depthView;
    uint32_t width = 0, height = 0;
};

inline Target MakeTarget(GfxDevice* device, uint32_t width, uint32_t height, bool depth = false,
                         uint32_t samples = 1, GfxFormat format = GfxFormat::RGBA8_UNorm)
{
    Target t;
    t.width = width;
    t.height = height;
    GfxTexture2DDesc d;
    d.width = width;
    d.height = height;
    d.format = format;
    d.sampleDesc.count = samples;
    // With one sample the texture can also be read by a shader; with more, only the render target
    // flag is set.
    d.bindFlags = GFX_BIND_RENDER_TARGET | (samples == 1 ? uint32_t(GFX_BIND_SHADER_RESOURCE) : 0u);
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, t.texture.Put()), GFX_OK);
    EXPECT_EQ(device->CreateRenderTargetView(t.texture.Get(), t.view.Put()), GFX_OK);
    // The same description is reused with a new format and bind flag, so the depth texture has the
    // size and sample count of the colour texture it is bound with.
    if (depth) {
        d.format = GfxFormat::D24_UNorm_S8_UInt;
        d.bindFlags = GFX_BIND_DEPTH_STENCIL;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, t.depthTexture.Put()), GFX_OK);
        EXPECT_EQ(device->CreateDepthStencilView(t.depthTexture.Get(), t.depthView.Put()), GFX_OK);
    }
    return t;
}

// Binds the target with a viewport over all of it.
inline void BindTarget(GfxContext* context, const Target& t)
{
    // For a target made without depth the last argument below is an empty view, so only colour is
    // bound.
    GfxRenderTargetView* views[] = {t.view.Get()};
    context->OMSetRenderTargets(1, views, t.depthView.Get());
    GfxViewport vp;
    vp.width = float(t.width);
    vp.height = float(t.height);
    context->RSSetViewports(1, &vp);
}

// Copies a texture through a staging texture; texels as 32-bit words, row 0 first.
inline std::vector<uint32_t> ReadBack(GfxDevice* device, GfxContext* context, GfxTexture2D* texture)
{
    // Works for formats of four bytes per texel, since both the vector and the row copy count
    // width * 4 bytes; ReadBytes takes the texel size from the format instead. Only level 0 is
    // copied.
    GfxTexture2DDesc d;
    texture->GetDesc(&d);
    d.mipLevels = 1;
    d.sampleDesc.count = 1;
    d.usage = GfxUsage::Staging;
    d.bindFlags = 0;
    d.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    GfxRef<GfxTexture2D> staging;
    EXPECT_EQ(device->CreateTexture2D(&d, nullptr, staging.Put()), GFX_OK);
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture, 0, nullptr);
    GfxMappedSubresource mapped;
    // Sized and zeroed before the map, so a failed map still returns width * height texels that a
    // test can index.
    std::vector<uint32_t> texels(size_t(d.width) * d.height);
    EXPECT_EQ(context->Map(staging.Get(), 0, GfxMap::Read, 0, &mapped), GFX_OK);
    if (!mapped.data) return texels;
    // The mapped rows may be padded, so each is copied on its own. With a width of 3 and a row
    // pitch of 16, row 1 is read from byte 16 but written at texel 3.
    for (uint32_t y = 0; y < d.height; ++y)
        std::memcpy(&texels[size_t(y) * d.width], static_cast<uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch,
                    size_t(d.width) * 4);
    context->Unmap(staging.Get(), 0);
    return texels;
}

// Bytes of one level of a texture through a staging texture, rows packed.
inline std::vector<uint8_t> ReadBytes(GfxDevice* device, GfxContext* context, GfxTexture2D* texture,
                                      uint32_t level = 0)
{
    GfxTexture2DDesc d;
    texture->GetDesc(&d);
    // Each level halves the size but never goes below one texel: 64x16 at level 5 gives 2x1, where
    // the plain shift would make the height 0.
    const uint32_t w = std::max(1u, d.width >> level), h = std::max(1u, d.height >> level);
    const uint32_t rowBytes = w * GfxFormat_Bytes(d.format);
    GfxTexture2DDesc sd = d;
    sd.width = w;
    sd.height = h;
    sd.mipLevels = 1;
    sd.sampleDesc.count = 1;
    sd.usage = GfxUsage::Staging;
    sd.bindFlags = 0;
    sd.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    GfxRef<GfxTexture2D> staging;
    EXPECT_EQ(device->CreateTexture2D(&sd, nullptr, staging.Put()), GFX_OK);
    // The level selects the source subresource; the destination is 0 because the staging texture
    // has a single level of just that size.
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture, level, nullptr);
    std::vector<uint8_t> bytes(size_t(rowBytes) * h);
    GfxMappedSubresource mapped;
    EXPECT_EQ(context->Map(staging.Get(), 0, GfxMap::Read, 0, &mapped), GFX_OK);
    if (!mapped.data) return bytes;
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&bytes[size_t(y) * rowBytes], static_cast<uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch,
                    rowBytes);
    context->Unmap(staging.Get(), 0);
    return bytes;
}

// Three floats fill bytes 0 to 11 and the colour starts at 12, 16 bytes in all. ColorProgram's
// element offsets and Draw's stride rely on this layout.
struct Vertex {
    float x, y, z;
    uint32_t color;
};

// The inputs are named in_ plus the semantic names in ColorProgram's element list, so a rename has
// to touch both.
inline const char* kColorVertexSource =
    "#version 330 core\n"
    "in vec3 in_POSITION;\n"
    "in vec4 in_COLOR;\n"
    "out vec4 v_color;\n"
    "void main() { gl_Position = vec4(in_POSITION, 1.0); v_color = in_COLOR; }\n";

// v_color must keep the name and type of the vertex program's output, because GLSL 3.30 matches
// the stages by name.
inline const char* kColorPixelSource =
    "#version 330 core\n"
    "in vec4 v_color;\n"
    "out vec4 o_color;\n"
    "void main() { o_color = v_color; }\n";

// Clip-space positions and vertex colours, straight through.
struct ColorProgram {
    GfxRef<GfxVertexShader> vs;
    GfxRef<GfxPixelShader> ps;
    GfxRef<GfxInputLayout> layout;

    explicit ColorProgram(GfxDevice* device, const char* vertexSource = kColorVertexSource,
                          const char* pixelSource = kColorPixelSource)
    {
        const std::vector<uint8_t> vsCode = GfxGlslContainer_Make(vertexSource);
        const std::vector<uint8_t> psCode = GfxGlslContainer_Make(pixelSource);
        EXPECT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), vs.Put()), GFX_OK);
        EXPECT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), ps.Put()), GFX_OK);
        // The UNorm format turns each colour byte into a float from 0 to 1, so 255 in a Vertex
        // arrives in the shader as 1.0.
        const GfxInputElementDesc elements[] = {
            {"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
            {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 12},
        };
        EXPECT_EQ(device->CreateInputLayout(elements, 2, vsCode.data(), vsCode.size(), layout.Put()), GFX_OK);
    }

    // Sets shaders and input layout only; the vertex buffer and topology come from Draw and the
    // target from BindTarget.
    void Bind(GfxContext* context) const
    {
        context->VSSetShader(vs.Get());
        context->PSSetShader(ps.Get());
        context->IASetInputLayout(layout.Get());
    }
};

// A vertex buffer filled once; bound to slot 0 by Draw.
inline GfxRef<GfxBuffer> MakeVertices(GfxDevice* device, const std::vector<Vertex>& vertices)
{
    GfxBufferDesc d;
    d.byteWidth = uint32_t(vertices.size() * sizeof(Vertex));
    d.bindFlags = GFX_BIND_VERTEX_BUFFER;
    GfxSubresourceData data;
    data.sysMem = vertices.data();
    GfxRef<GfxBuffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&d, &data, buffer.Put()), GFX_OK);
    return buffer;
}

// Makes a fresh buffer on each call, so it suits a few small draws per test rather than a loop
// over many.
inline void Draw(GfxDevice* device, GfxContext* context, const std::vector<Vertex>& vertices,
                 GfxTopology topology = GfxTopology::TriangleList)
{
    GfxRef<GfxBuffer> buffer = MakeVertices(device, vertices);
    GfxBuffer* buffers[] = {buffer.Get()};
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    context->IASetPrimitiveTopology(topology);
    context->Draw(uint32_t(vertices.size()), 0);
}

// Two triangles over the clip-space rectangle (x0, y0)-(x1, y1) at depth z.
inline std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, uint32_t color)
{
    // The triangles share the edge from (x0, y1) to (x1, y0). With x0 < x1 and y0 < y1 both run
    // clockwise with y pointing up; swapping one pair of coordinates reverses them, which matters
    // when culling is on.
    return {{x0, y0, z, color}, {x0, y1, z, color}, {x1, y0, z, color},
            {x1, y0, z, color}, {x0, y1, z, color}, {x1, y1, z, color}};
}

// Only creates the state; the caller has to bind it. With scissor set, the caller must also supply
// a scissor rectangle.
inline GfxRef<GfxRasterizerState> NoCulling(GfxDevice* device, bool scissor = false)
{
    GfxRasterizerDesc d;
    d.cullMode = GfxCull::None;
    d.scissorEnable = scissor;
    GfxRef<GfxRasterizerState> state;
    EXPECT_EQ(device->CreateRasterizerState(&d, state.Put()), GFX_OK);
    return state;
}

// With depth off, later draws cover earlier ones whatever their z. The caller binds the state.
inline GfxRef<GfxDepthStencilState> NoDepth(GfxDevice* device)
{
    GfxDepthStencilDesc d;
    d.depthEnable = false;
    GfxRef<GfxDepthStencilState> state;
    EXPECT_EQ(device->CreateDepthStencilState(&d, state.Put()), GFX_OK);
    return state;
}

}  // namespace gfxtest
