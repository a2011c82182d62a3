// Run-time sprites from PNG files and PNG files from pixels, each beside libpng doing the bare
// job: sprite_add of a 1024 x 1024 PNG against decoding it with libpng's simplified reader, and
// write_png_file of a 1920 x 1080 image against libpng's simplified writer. Goal: each at most
// 1.5x its peer. sprite_add holds three image-sized blocks (decoded texels, the frame, the
// page's copy) where the peer holds one; freed together they pass glibc's trim threshold, so
// each iteration faults its pages in again. GLIBC_TUNABLES=glibc.malloc.trim_threshold=... with
// a raised mmap_threshold shows the figure without that.
#include <png.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchLoad.h"
#include "bench/GraphicsBenchDevice.h"
#include "runner/Graphics/Image_PNGWrite.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Runtime.h"
#include "runner/Support/LoadSave.h"

namespace {

// Smooth gradients with a little grain, as artwork and screenshots are.
std::vector<uint32_t> Picture(int w, int h)
{
    std::vector<uint32_t> texels(size_t(w) * size_t(h));
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t grain = (seed >> 16) & 7;
            texels[size_t(y) * size_t(w) + size_t(x)] =
                0xFF000000u | ((uint32_t(x + y) / 8 & 255) << 16) | (((uint32_t(y) / 4 + grain) & 255) << 8) |
                ((uint32_t(x) / 4 + grain) & 255);
        }
    return texels;
}

// A folder for the program side and the save area, gone with the benchmark.
struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "spritebench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        path = pattern;
        setenv("PRISMVALE_SAVE_DIR", (path + "/save").c_str(), 1);
        Runner_SetGameFile((path + "/data.win").c_str());
    }
    ~Folder()
    {
        Runner_SetGameFile(nullptr);
        unsetenv("PRISMVALE_SAVE_DIR");
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::vector<uint8_t> EncodeWithLibpng(const std::vector<uint32_t>& texels, int w, int h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, texels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, texels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

constexpr int kSide = 1024;

void BM_SpriteAddPng1024(benchmark::State& state)
{
    benchdevice::Device device{GfxBackend::Null};
    if (!device.ok) return state.SkipWithError("no device");
    Folder folder;
    const std::vector<uint8_t> png = EncodeWithLibpng(Picture(kSide, kSide), kSide, kSide);
    std::ofstream(folder.path + "/picture.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    Sprite_Init();
    for (auto _ : state) {
        const int32_t s = Sprite_Add("picture.png", 1, false, false, false, false, 0, 0);
        if (s < 0) return state.SkipWithError("sprite_add failed");
        Sprite_Delete(s);
    }
    state.counters["load"] = LoadAverage();
    Sprite_FreeAll();
    TexturePage_FreeAll();
}
BENCHMARK(BM_SpriteAddPng1024)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode1024(benchmark::State& state)
{
    const std::vector<uint8_t> png = EncodeWithLibpng(Picture(kSide, kSide), kSide, kSide);
    for (auto _ : state) {
        // Each image decodes into memory of its own, as each added sprite's does.
        std::vector<uint32_t> texels(size_t(kSide) * kSide);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr);
        benchmark::DoNotOptimize(texels.data());
    }
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_LibpngDecode1024)->Unit(benchmark::kMillisecond);

constexpr int kShotW = 1920, kShotH = 1080;

void BM_WritePngFile1080p(benchmark::State& state)
{
    Folder folder;
    const std::vector<uint32_t> texels = Picture(kShotW, kShotH);
    for (auto _ : state)
        if (!write_png_file("shot.png", reinterpret_cast<const uint8_t*>(texels.data()), kShotW, kShotH))
            return state.SkipWithError("write failed");
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_WritePngFile1080p)->Unit(benchmark::kMillisecond);

void BM_LibpngWriteFile1080p(benchmark::State& state)
{
    Folder folder;
    const std::vector<uint32_t> texels = Picture(kShotW, kShotH);
    const std::string path = folder.path + "/peer.png";
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kShotW;
        image.height = kShotH;
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_write_to_file(&image, path.c_str(), 0, texels.data(), 0, nullptr))
            return state.SkipWithError("libpng write failed");
    }
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_LibpngWriteFile1080p)->Unit(benchmark::kMillisecond);

}  // namespace
