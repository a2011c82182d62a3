// Reading surfaces back on the headless device: surface_getpixel per call and a whole 1280 × 720
// surface, each against the device layer's own staging read of the same rectangle (the floor
// any readback pays), in the same run.
#include "bench/GraphicsBenchDevice.h"
#include "bench/SurfaceBuiltins.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using benchdevice::Device;

constexpr int kWidth = 1280, kHeight = 720;

// Shared set-up for the four benchmarks: one 1280 × 720 surface filled with a single opaque
// colour. The upload and the EnsureD3DTexture call happen here, before any timing loop, so the
// measured reads start from a texture that already holds its pixels.
struct SurfaceSetUp {
    SurfaceSetUp() : device(GfxBackend::Headless)
    {
        // Without a device nothing is created: id stays -1 and texture stays null, so each
        // benchmark has to test device.ok before using either.
        if (!device.ok) return;
        id = Surface_Create(kWidth, kHeight, -1);
        const std::vector<uint32_t> texels(size_t(kWidth) * kHeight, 0xFF336699u);
        WriteD3DTexturePixels(texels.data(), Surface_GetGPUTexture(id), 0, 0, kWidth, kHeight);
        texture = Surface_GetGPUTexture(id);
        EnsureD3DTexture(texture, true, -1);
    }
    ~SurfaceSetUp()
    {
        Surface_FreeAll();
        TexturePage_FreeAll();
    }
    // Declared first so that it is built before the surface needs it and destroyed last; the
    // destructor body frees the surfaces and pages while the device still exists.
    Device device;
    int32_t id = -1;
    GPUTexture* texture = nullptr;
};

// Staging texture, copy, map, rows out, unmap: nothing of the engine's.
void RawRead(GPUTexture* t, int x, int y, int w, int h, uint32_t* out)
{
    // The texture's resources must already exist, the rectangle must lie inside it, and out needs
    // room for w * h texels of four bytes. A new staging texture is made on every call, so its
    // creation is part of the measured cost.
    GfxTexture2DDesc d;
    d.width = uint32_t(w);
    d.height = uint32_t(h);
    d.mipLevels = 1;
    // Taken from the source because the region copy moves texels without converting them.
    d.format = t->resources->desc.format;
    d.usage = GfxUsage::Staging;
    d.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    GfxRef<GfxTexture2D> staging;
    GR_D3D_Device->CreateTexture2D(&d, nullptr, staging.Put());
    GfxBox box;
    box.left = uint32_t(x);
    box.top = uint32_t(y);
    box.right = uint32_t(x + w);
    box.bottom = uint32_t(y + h);
    GR_D3D_Context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, t->resources->texture.Get(), 0, &box);
    GfxMappedSubresource mapped;
    GR_D3D_Context->Map(staging.Get(), 0, GfxMap::Read, 0, &mapped);
    // Mapped rows may be padded, so rowPitch can exceed w * 4. Copying row by row packs the
    // output: at w = 1280, row 2 starts 10,240 bytes into out but at 2 * rowPitch in the mapping.
    for (int row = 0; row < h; ++row)
        std::memcpy(out + size_t(row) * w, static_cast<const uint8_t*>(mapped.data) + size_t(row) * mapped.rowPitch,
                    size_t(w) * 4);
    GR_D3D_Context->Unmap(staging.Get(), 0);
}

void BM_SurfaceGetPixel(benchmark::State& state)
{
    SurfaceSetUp s;
    if (!s.device.ok) return state.SkipWithError("no headless device");
    RValue args[3] = {RValue_Real(s.id), RValue_Real(100), RValue_Real(200)};
    RValue result = RValue_Undefined();
    // Looked up once outside the loop, so only the routine call is timed, not the registry search.
    const BuiltinRoutine getPixel = SurfacePixelRoutine("surface_getpixel");
    for (auto _ : state) {
        getPixel(&result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result.val);
    }
}
BENCHMARK(BM_SurfaceGetPixel)->Unit(benchmark::kMicrosecond);

void BM_RawStagingRead1x1(benchmark::State& state)
{
    SurfaceSetUp s;
    if (!s.device.ok) return state.SkipWithError("no headless device");
    uint32_t texel = 0;
    for (auto _ : state) {
        // The same texel that BM_SurfaceGetPixel asks for, which keeps the two figures comparable.
        RawRead(s.texture, 100, 200, 1, 1, &texel);
        benchmark::DoNotOptimize(texel);
    }
}
BENCHMARK(BM_RawStagingRead1x1)->Unit(benchmark::kMicrosecond);

void BM_SurfaceReadback1280x720(benchmark::State& state)
{
    SurfaceSetUp s;
    if (!s.device.ok) return state.SkipWithError("no headless device");
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        uint32_t* texels = nullptr;
        Surface_ReadPixels(s.id, &w, &h, &texels);
        benchmark::DoNotOptimize(texels);
        // Each read hands over a new buffer that the caller must free. Freeing it in the loop
        // counts towards the time, but otherwise every iteration would hold on to 3,686,400 bytes.
        MemoryManager::Free(texels);
    }
}
BENCHMARK(BM_SurfaceReadback1280x720)->Unit(benchmark::kMillisecond);

void BM_RawStagingRead1280x720(benchmark::State& state)
{
    SurfaceSetUp s;
    if (!s.device.ok) return state.SkipWithError("no headless device");
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        RawRead(s.texture, 0, 0, kWidth, kHeight, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RawStagingRead1280x720)->Unit(benchmark::kMillisecond);

}  // namespace
