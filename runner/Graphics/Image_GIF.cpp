#include "runner/Graphics/Image_Codecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), s->size - s->at);
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
    return int(n);
}

// The transparent index of the image's graphic control block, or -1.
int TransparentIndex(const SavedImage& image)
{
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = image.ExtensionBlocks[i];
        if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount == 4 && (b.Bytes[0] & 1)) return b.Bytes[3];
    }
    return -1;
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
}  // namespace

std::vector<uint32_t> ReadGIF(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = 0;
    if (!data) return {};
    Source source{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromMemory, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) return {};
    const int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > IMAGE_MAX_PIXELS) return {};
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    *width = w;
    *height = h;
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : image.ImageDesc.ColorMap;
    if (!map || !image.RasterBits) return out;
    const int transparent = TransparentIndex(image);
    // The raster fills the output from the top left, clipped to the logical screen.
    const int rw = image.ImageDesc.Width, rh = image.ImageDesc.Height;
    for (int y = 0; y < std::min(rh, h); ++y)
        for (int x = 0; x < std::min(rw, w); ++x) {
            const int index = image.RasterBits[size_t(y) * rw + x];
            if (index >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[index];
            const uint32_t alpha = index == transparent ? 0 : 255;
            out[size_t(y) * w + x] = uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16 | alpha << 24;
        }
    return out;
}
