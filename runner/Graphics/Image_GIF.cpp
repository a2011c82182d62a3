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
    if (!gif) return {};
    const int w = gif->SWidth, h = gif->SHeight;
    if (!Image_CheckFits("GIF", w, h)) return {};
    // Records up to the first image only: later frames are not used, and a raster is read line
    // by line into the screen instead of being allocated whole at the size its header claims.
    int transparent = -1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return {};
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return {};
            // A graphic control block: 4 bytes, bit 0 of the first says the fourth is transparent.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1) && transparent < 0)
                transparent = block[4];
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return {};
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return {};
            break;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    if (type != IMAGE_DESC_RECORD_TYPE) return {};
    const GifImageDesc& image = gif->Image;
    const int rw = image.Width, rh = image.Height;
    // Read line by line, a raster past the bound would still cost its whole size in work.
    if (!Image_CheckFits("GIF", rw, rh)) return {};
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : image.ColorMap;
    // Interlaced rasters come in four passes.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(static_cast<size_t>(rw));
    for (int pass = 0; pass < (image.Interlace ? 4 : 1); ++pass)
        for (int y = image.Interlace ? kStart[pass] : 0; y < rh; y += image.Interlace ? kStep[pass] : 1) {
            if (DGifGetLine(gif.get(), line.data(), rw) == GIF_ERROR) return {};
            // The raster fills the output from the top left, clipped to the logical screen.
            if (!map || y >= h) continue;
            for (int x = 0; x < std::min(rw, w); ++x) {
                const int index = line[size_t(x)];
                if (index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                const uint32_t alpha = index == transparent ? 0 : 255;
                out[size_t(y) * w + x] = uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16 | alpha << 24;
            }
        }
    *width = w;
    *height = h;
    return out;
}
