// Untrusted texture-page data through the page decoder and the PNG header reader and decoder.
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Graphics/Texture_PageFormat.h"
#include "runner/Platform/Console.h"

#include <cstddef>
#include <cstdint>

namespace {

// Pages larger than this only cost the fuzzer memory; the decoders size buffers from the header.
constexpr int kMaxSide = 512;

struct QuietLog {
    QuietLog() { g_ReleaseLog = &console; }
    DummyConsole console{false};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 1 << 20) return 0;
    int w = 0, h = 0;
    if (Page_IsEngineFormat(data, size) && Page_ReadHeader(data, size, &w, &h) && w <= kMaxSide && h <= kMaxSide) {
        auto texels = DecodePage(data, size, &w, &h);
        if (texels && w > 0 && h > 0) {
            // Every texel the answer claims must be there.
            volatile uint32_t sum = 0;
            for (size_t i = 0; i < size_t(w) * size_t(h); ++i) sum = sum + texels[i];
        }
    }
    if (PNG_ReadHeader(data, size, &w, &h) && w <= kMaxSide && h <= kMaxSide) {
        Texture_SetGlobalScale(1 << (size % 4));
        uint32_t* texels = DecodePNG(data, size, &w, &h, (size & 4) != 0);
        if (texels) {
            volatile uint32_t sum = 0;
            for (size_t i = 0; i < size_t(w) * size_t(h); ++i) sum = sum + texels[i];
        }
        ReleasePNG();
    }
    return 0;
}
