// Textures and the vertex builder: quads through the builder against plain array writes, draw calls
// per steady frame, "fioq" decoding against zlib inflating the same texels, and a 2048 × 2048 page
// decoded, given its mip chain and uploaded.
#include "platform/gfx/Gfx.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Graphics/Texture_PageFormat.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/MemoryManager.h"
#include "tools/datawriter/PageEncoder.h"
#include "bench/GraphicsBenchDevice.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using benchdevice::Device;

// The fields add up to 24 bytes without padding, which has to equal the stride passed to
// VertexBuilder_Alloc.
struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// A repeatable opaque pattern of short runs and slow gradients, so every codec gets the same
// input. The low byte steps every 4 columns, the next every 3 rows and the third along diagonals
// 64 wide: x = 100, y = 30 gives 25, 10 and 2, that is 0xFF020A19. The masks wrap each value at
// 256, as happens to the row byte from y = 768.
std::vector<uint32_t> PageTexels(int side)
{
    std::vector<uint32_t> t(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            t[size_t(y) * side + x] = 0xFF000000u | uint32_t((x / 4) & 0xFF) | uint32_t((y / 3) & 0xFF) << 8 |
                                      uint32_t(((x + y) / 64) & 0xFF) << 16;
    return t;
}

// Writes two triangles covering a unit square, six vertices with the shared corners repeated.
// Quads fill rows of 100, so q = 250 lands at x = 50, y = 2. The destination needs room for 144
// bytes.
void WriteQuad(V24* v, int q)
{
    const float x = float(q % 100), y = float(q / 100);
    const V24 quad[6] = {{0, 0, ~0u, x, y, 0},         {1, 0, ~0u, x + 1, y, 0}, {0, 1, ~0u, x, y + 1, 0},
                         {1, 0, ~0u, x + 1, y, 0},     {1, 1, ~0u, x + 1, y + 1, 0}, {0, 1, ~0u, x, y + 1, 0}};
    std::memcpy(v, quad, sizeof quad);
}

constexpr int kQuads = 10000;

void BM_QuadsThroughBuilder(benchmark::State& state)
{
    Device device(GfxBackend::Null);
    if (!device.ok) return state.SkipWithError("no device");
    GPUTexture* textures[2] = {CreateD3DTexture(4, 4, 0, 0, kTextureFormat_RGBA8),
                               CreateD3DTexture(4, 4, 0, 0, kTextureFormat_RGBA8)};
    // Argument 1 changes texture on every quad and 0 keeps the first one throughout, so
    // draws/frame shows how far texture changes break up the batches.
    const bool alternate = state.range(0) != 0;
    uint64_t draws = 0, frames = 0;
    for (auto _ : state) {
        // Treated as a running total: the difference is taken after the flush, so draws still
        // pending when the last quad is written are counted in this frame.
        const uint64_t before = VertexBuilder_Stats().drawCalls;
        for (int q = 0; q < kQuads; ++q)
            WriteQuad(static_cast<V24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, textures[alternate ? q & 1 : 0], 24, 6)), q);
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
        draws += VertexBuilder_Stats().drawCalls - before;
        ++frames;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    state.counters["draws/frame"] = double(draws) / double(frames);
    state.counters["ring entries"] = VertexBuilder_Stats().ringEntries;
    // Freed by hand while the device is alive, since the local device is destroyed only when the
    // function returns.
    FreeD3DTexture(textures[0]);
    FreeD3DTexture(textures[1]);
}
BENCHMARK(BM_QuadsThroughBuilder)->Arg(0)->Arg(1)->ArgName("alternating")->Unit(benchmark::kMicrosecond);

// The same six vertices written into a plain array: the floor the builder is measured against.
void BM_QuadsIntoPlainArray(benchmark::State& state)
{
    std::vector<V24> vertices(size_t(kQuads) * 6);
    for (auto _ : state) {
        for (int q = 0; q < kQuads; ++q) WriteQuad(&vertices[size_t(q) * 6], q);
        // Exposing the pointer and then clobbering memory forces the stores to happen; otherwise
        // the compiler could drop writes that nothing reads.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_QuadsIntoPlainArray)->Unit(benchmark::kMicrosecond);

constexpr int kDecodeSide = 1024;

void BM_DecodeFioq(benchmark::State& state)
{
    const std::vector<uint32_t> texels = PageTexels(kDecodeSide);
    const std::vector<uint8_t> page = PageEncoder_Fioq(texels.data(), kDecodeSide, kDecodeSide);
    for (auto _ : state) {
        int w = 0, h = 0;
        auto out = DecodePage(page.data(), page.size(), &w, &h);
        benchmark::DoNotOptimize(out.get());
    }
    // Throughput counts decoded bytes, 1024 * 1024 * 4 = 4,194,304 per pass, as the zlib benchmark
    // does, so the rates compare directly whatever the encoded sizes are.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size() * 4));
    state.counters["encoded bytes"] = double(page.size());
}
BENCHMARK(BM_DecodeFioq)->Unit(benchmark::kMillisecond);

void BM_InflateZlib(benchmark::State& state)
{
    const std::vector<uint32_t> texels = PageTexels(kDecodeSide);
    // Starts as the worst-case size for the buffer; compress2 then overwrites it with the real
    // length. Only that many bytes of packed are valid afterwards.
    uLongf packedSize = compressBound(uLong(texels.size() * 4));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(texels.data()), uLong(texels.size() * 4), 6);
    std::vector<uint32_t> out(texels.size());
    for (auto _ : state) {
        // Reset on every pass because uncompress reads it as the capacity and writes back the size
        // produced.
        uLongf outSize = uLongf(out.size() * 4);
        uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size() * 4));
    state.counters["encoded bytes"] = double(packedSize);
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);

// Writes the PNG in two calls: the first has no buffer and only reports the size needed, the
// second fills the buffer. The row stride of 0 means tightly packed rows.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& texels, int side)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(side);
    image.height = uint32_t(side);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, texels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, texels.data(), 0, nullptr);
    // The second call stores the length actually written, so the vector is trimmed to it.
    out.resize(size);
    return out;
}

// Decode, software mip chain and upload of a 2048 × 2048 page, then its release.
void BM_PageSetup(benchmark::State& state)
{
    Device device(GfxBackend::Headless);
    if (!device.ok) return state.SkipWithError("no device");
    constexpr int kSide = 2048;
    const std::vector<uint32_t> texels = PageTexels(kSide);
    const std::vector<uint8_t> encoded =
        state.range(0) == 0 ? EncodePng(texels, kSide) : PageEncoder_Fioq(texels.data(), kSide, kSide);
    auto* source = static_cast<uint8_t*>(MemoryManager::Alloc(encoded.size(), __FILE__, __LINE__, false));
    std::memcpy(source, encoded.data(), encoded.size());
    // The texture object is made once from the encoded bytes, outside the timing. Each pass then
    // builds its GPU side and releases it again, so the next pass has the full decode to repeat.
    GPUTexture* t = CreateD3DTextureFromImage(source, uint32_t(encoded.size()), nullptr, false);
    for (auto _ : state) {
        EnsureD3DTexture(t, false, 1);
        // Submits the queued commands inside the timed pass, before the texture they refer to is
        // released.
        GR_D3D_Context->Flush();
        FlushD3DTexture(t);
    }
    FreeD3DTexture(t);
}
BENCHMARK(BM_PageSetup)->Arg(0)->Arg(1)->ArgName("fioq")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
