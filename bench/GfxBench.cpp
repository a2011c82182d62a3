// Draw throughput of the graphics device layer: 10 000 textured quads a frame in batches of
// 1000, each batch copied into one dynamic vertex buffer at a growing offset and drawn with the
// engine's built-in textured program, on the software renderer and on the null backend.
#include "platform/gfx/GfxBuiltinShaders.h"
#include "platform/gfx/GfxShaderBlob.h"
#include "platform/gfx/Gfx.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each benchmark hands a backend to RunQuads, which builds a QuadScene once and then times Frame
// followed by Finish. The constructor creates the device, and Build makes the resources, computes
// the vertices on the CPU and binds the pipeline state. Frame binds nothing but the vertex buffer
// and relies on the other bindings staying in place. A scene whose setup failed reports it through
// Ok, and neither Frame nor Finish may be called on it.
constexpr uint32_t kQuads = 10000;
// Must divide kQuads evenly: Frame draws kQuads / kBatch whole batches, so a remainder would go
// undrawn yet still be counted in quads_per_s.
constexpr uint32_t kBatch = 1000;
constexpr uint32_t kVertexBytes = 24;  // u, v, colour, x, y, z
constexpr uint32_t kTargetSide = 256;

struct QuadVertex {
    float u, v;
    uint32_t color;
    float x, y, z;
};
// Strides, offsets and buffer sizes use kVertexBytes while the copy reads an array of QuadVertex,
// so padding or a new field would make the two disagree.
static_assert(sizeof(QuadVertex) == kVertexBytes);

class QuadScene {
public:
    explicit QuadScene(GfxBackend backend)
    {
        // EGL and Mesa read these variables when they start, so they must be set before the device
        // is created. They select rendering without a display on the llvmpipe software rasteriser,
        // overwrite existing values and stay set for the rest of the process.
        if (backend == GfxBackend::Headless) {
            setenv("EGL_PLATFORM", "surfaceless", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        }
        GfxSetBackend(backend);
        // On failure m_ok stays false and Build, which needs both the device and the context, is
        // not run.
        if (GfxFailed(GfxCreateDevice(GfxDriverType::Warp, 0, nullptr, 0, m_device.Put(), nullptr, m_context.Put())))
            return;
        m_ok = Build();
    }

    bool Ok() const { return m_ok; }

    void Frame()
    {
        GfxContext* c = m_context.Get();
        const float clear[4] = {0, 0, 0, 1};
        c->ClearRenderTargetView(m_view.Get(), clear);
        for (uint32_t batch = 0; batch < kQuads / kBatch; ++batch) {
            const uint32_t bytes = kBatch * 6 * kVertexBytes;
            const uint32_t offset = batch * bytes;
            GfxMappedSubresource mapped;
            // Discarding on the first batch lets the driver hand out fresh storage instead of
            // waiting for the last frame's draws. The later maps promise not to touch ranges
            // already handed to a draw, which holds because each batch writes only its own range.
            c->Map(m_ring.Get(), 0, batch == 0 ? GfxMap::WriteDiscard : GfxMap::WriteNoOverwrite, 0, &mapped);
            // The ring has the same layout as m_vertices. Batch 3 starts at byte 3 * 144,000 =
            // 432,000, which is vertex 18,000 at 24 bytes each.
            std::memcpy(static_cast<uint8_t*>(mapped.data) + offset, &m_vertices[size_t(batch) * kBatch * 6], bytes);
            c->Unmap(m_ring.Get(), 0);
            GfxBuffer* buffers[] = {m_ring.Get()};
            const uint32_t stride = kVertexBytes;
            // The byte offset selects the batch, so the draw starts at vertex 0 each time.
            c->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
            c->Draw(kBatch * 6, 0);
        }
    }

    // Waits for the frame by reading one pixel back.
    void Finish()
    {
        GfxContext* c = m_context.Get();
        const GfxBox box{0, 0, 0, 1, 1, 1};
        c->CopySubresourceRegion(m_readback.Get(), 0, 0, 0, 0, m_target.Get(), 0, &box);
        GfxMappedSubresource mapped;
        // Mapping for reading waits until the copy is done, and the copy comes after the draws
        // into the target. Without this the loop could time only the queueing of commands.
        if (GfxSucceeded(c->Map(m_readback.Get(), 0, GfxMap::Read, 0, &mapped))) {
            benchmark::DoNotOptimize(*static_cast<uint32_t*>(mapped.data));
            c->Unmap(m_readback.Get(), 0);
        }
    }

private:
    // Returns false at the first creation that fails. Binding comes last, so it happens only once
    // everything exists.
    bool Build()
    {
        GfxDevice* d = m_device.Get();
        GfxTexture2DDesc td;
        td.width = td.height = kTargetSide;
        td.format = GfxFormat::RGBA8_UNorm;
        td.bindFlags = GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE;
        if (GfxFailed(d->CreateTexture2D(&td, nullptr, m_target.Put()))) return false;
        if (GfxFailed(d->CreateRenderTargetView(m_target.Get(), m_view.Put()))) return false;
        // The description is reused so that the readback texture keeps the target's format, which
        // the copy needs. A staging texture cannot be bound, hence the cleared bind flags.
        td.width = td.height = 1;
        td.usage = GfxUsage::Staging;
        td.bindFlags = 0;
        td.cpuAccessFlags = GFX_CPU_ACCESS_READ;
        if (GfxFailed(d->CreateTexture2D(&td, nullptr, m_readback.Put()))) return false;

        std::vector<uint32_t> texels(16 * 16);
        // A checkerboard: the low bit is the parity of column plus row. Texel 1 gives 1 and is
        // white, texel 17 (column 1, row 1) gives 17 ^ 1 = 16 and is grey.
        for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = ((i ^ (i >> 4)) & 1) ? 0xFFFFFFFFu : 0xFF808080u;
        GfxTexture2DDesc sd;
        sd.width = sd.height = 16;
        sd.format = GfxFormat::RGBA8_UNorm;
        sd.bindFlags = GFX_BIND_SHADER_RESOURCE;
        GfxSubresourceData data;
        data.sysMem = texels.data();
        // One row is 16 texels of 4 bytes.
        data.sysMemPitch = 64;
        if (GfxFailed(d->CreateTexture2D(&sd, &data, m_texture.Put()))) return false;
        if (GfxFailed(d->CreateShaderResourceView(m_texture.Get(), m_textureView.Put()))) return false;

        const std::vector<uint8_t> vsCode = GfxGlslContainer_Make(GfxBuiltin_VertexSource(3));
        const std::vector<uint8_t> psCode = GfxGlslContainer_Make(GfxBuiltin_PixelSource(3));
        if (GfxFailed(d->CreateVertexShader(vsCode.data(), vsCode.size(), m_vs.Put()))) return false;
        if (GfxFailed(d->CreatePixelShader(psCode.data(), psCode.size(), m_ps.Put()))) return false;
        // The last number of each element is its byte offset in QuadVertex: 0, 8 and 12.
        const GfxInputElementDesc elements[] = {{"TEXCOORD", 0, GfxFormat::RG32_Float, 0, 0},
                                                {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 8},
                                                {"POSITION", 0, GfxFormat::RGB32_Float, 0, 12}};
        if (GfxFailed(d->CreateInputLayout(elements, 3, vsCode.data(), vsCode.size(), m_layout.Put()))) return false;

        GfxBufferDesc bd;
        // Room for a whole frame, 1,440,000 bytes, so the ten batches never overlap within it.
        bd.byteWidth = kQuads * 6 * kVertexBytes;
        bd.usage = GfxUsage::Dynamic;
        bd.bindFlags = GFX_BIND_VERTEX_BUFFER;
        bd.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
        if (GfxFailed(d->CreateBuffer(&bd, nullptr, m_ring.Put()))) return false;
        // Identity matrices; lighting, fog and alpha test off.
        std::vector<float> matrices(48, 0.0f);
        // Steps of 5 walk the diagonal of a 4 x 4 matrix: 0, 5, 10, 15 for the first and 16, 21,
        // 26, 31 for the second.
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < 4; ++i) matrices[size_t(m * 16 + i * 5)] = 1;
        const uint32_t zeros[8] = {};
        m_constants[0] = Constants(matrices.data(), 192);
        m_constants[1] = Constants(zeros, 16);
        m_constants[2] = Constants(zeros, 32);
        if (!m_constants[0] || !m_constants[1] || !m_constants[2]) return false;

        GfxBlendDesc blend;
        blend.renderTarget = {true, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, GfxBlendOp::Add,
                              GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, GfxBlendOp::Add, GFX_COLOR_WRITE_ALL};
        if (GfxFailed(d->CreateBlendState(&blend, m_blend.Put()))) return false;
        GfxDepthStencilDesc depth;
        depth.depthEnable = false;
        if (GfxFailed(d->CreateDepthStencilState(&depth, m_depth.Put()))) return false;
        GfxRasterizerDesc raster;
        raster.cullMode = GfxCull::None;
        // With this on, drawing depends on the scissor rectangle set further down.
        raster.scissorEnable = true;
        if (GfxFailed(d->CreateRasterizerState(&raster, m_raster.Put()))) return false;
        GfxSamplerDesc sampler;
        sampler.filter = GfxFilter::MinMagMipPoint;
        if (GfxFailed(d->CreateSamplerState(&sampler, m_sampler.Put()))) return false;

        // 8 x 8 pixel quads on a grid that wraps over the target.
        m_vertices.reserve(size_t(kQuads) * 6);
        // 2 / 32 of clip space is 8 of the target's 256 pixels.
        const float cell = 2.0f / 32;
        for (uint32_t q = 0; q < kQuads; ++q) {
            // Quad 33 lands in column 1, row 1, at (-0.9375, 0.9375). Quad 1024 is back on quad 0,
            // so the frame covers the target almost ten times and blending has layers to mix.
            const float x0 = -1 + cell * float(q % 32), y0 = 1 - cell * float((q / 32) % 32);
            const float x1 = x0 + cell, y1 = y0 - cell;
            // The multiplication wraps at 32 bits and scatters the colours. Quad 1 gets
            // 0xC03779B1, where the top byte is the alpha, about 75%.
            const uint32_t color = 0xC0000000u | (q * 2654435761u & 0xFFFFFFu);
            const QuadVertex a{0, 0, color, x0, y0, 0}, b{1, 0, color, x1, y0, 0};
            const QuadVertex c{0, 1, color, x0, y1, 0}, e{1, 1, color, x1, y1, 0};
            // Two triangles that share the diagonal from b to c.
            m_vertices.insert(m_vertices.end(), {a, b, c, c, b, e});
        }

        GfxContext* c = m_context.Get();
        GfxRenderTargetView* views[] = {m_view.Get()};
        c->OMSetRenderTargets(1, views, nullptr);
        GfxViewport vp;
        vp.width = vp.height = float(kTargetSide);
        c->RSSetViewports(1, &vp);
        const GfxRect scissor{0, 0, int32_t(kTargetSide), int32_t(kTargetSide)};
        c->RSSetScissorRects(1, &scissor);
        c->RSSetState(m_raster.Get());
        c->OMSetBlendState(m_blend.Get(), nullptr, 0xFFFFFFFFu);
        c->OMSetDepthStencilState(m_depth.Get(), 0);
        c->VSSetShader(m_vs.Get());
        c->PSSetShader(m_ps.Get());
        c->IASetInputLayout(m_layout.Get());
        c->IASetPrimitiveTopology(GfxTopology::TriangleList);
        GfxBuffer* vsBuffers[] = {m_constants[0].Get(), m_constants[1].Get()};
        c->VSSetConstantBuffers(0, 2, vsBuffers);
        GfxBuffer* psBuffers[] = {m_constants[2].Get()};
        c->PSSetConstantBuffers(0, 1, psBuffers);
        GfxShaderResourceView* srvs[] = {m_textureView.Get()};
        c->PSSetShaderResources(0, 1, srvs);
        GfxSamplerState* samplers[] = {m_sampler.Get()};
        c->PSSetSamplers(0, 1, samplers);
        return true;
    }

    // Bytes must point to at least size readable bytes. If creation fails the returned reference
    // is empty, which Build tests for.
    GfxRef<GfxBuffer> Constants(const void* bytes, uint32_t size)
    {
        GfxBufferDesc d;
        d.byteWidth = size;
        d.bindFlags = GFX_BIND_CONSTANT_BUFFER;
        GfxSubresourceData data;
        data.sysMem = bytes;
        GfxRef<GfxBuffer> b;
        m_device->CreateBuffer(&d, &data, b.Put());
        return b;
    }

    GfxRef<GfxDevice> m_device;
    GfxRef<GfxContext> m_context;
    GfxRef<GfxTexture2D> m_target, m_readback, m_texture;
    GfxRef<GfxRenderTargetView> m_view;
    GfxRef<GfxShaderResourceView> m_textureView;
    GfxRef<GfxVertexShader> m_vs;
    GfxRef<GfxPixelShader> m_ps;
    GfxRef<GfxInputLayout> m_layout;
    GfxRef<GfxBuffer> m_ring;
    GfxRef<GfxBuffer> m_constants[3];
    GfxRef<GfxBlendState> m_blend;
    GfxRef<GfxDepthStencilState> m_depth;
    GfxRef<GfxRasterizerState> m_raster;
    GfxRef<GfxSamplerState> m_sampler;
    std::vector<QuadVertex> m_vertices;
    // Set only from the result of Build, so it also stays false when there is no device.
    bool m_ok = false;
};

void RunQuads(benchmark::State& state, GfxBackend backend)
{
    QuadScene scene(backend);
    if (!scene.Ok()) {
        state.SkipWithError("no device");
        return;
    }
    scene.Frame();  // shader variants are made on first use
    scene.Finish();
    for (auto _ : state) {
        scene.Frame();
        scene.Finish();
    }
    // An iteration is one frame, that is 10 draws and 10,000 quads. The rate flag divides these
    // totals by the measured time.
    const double frames = double(state.iterations());
    state.counters["draws_per_s"] = benchmark::Counter(frames * (kQuads / kBatch), benchmark::Counter::kIsRate);
    state.counters["quads_per_s"] = benchmark::Counter(frames * kQuads, benchmark::Counter::kIsRate);
}

void BM_GfxQuadBatchesSoftwareRenderer(benchmark::State& state)
{
    RunQuads(state, GfxBackend::Headless);
}
// The software renderer works on threads of its own, whose work the benchmark thread's CPU time
// would miss, so times and rates use the wall clock.
BENCHMARK(BM_GfxQuadBatchesSoftwareRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GfxQuadBatchesNull(benchmark::State& state)
{
    RunQuads(state, GfxBackend::Null);
}
BENCHMARK(BM_GfxQuadBatchesNull)->Unit(benchmark::kMicrosecond);

}  // namespace
