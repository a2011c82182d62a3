// The images embedded in older vector data blocks, decoded onto texture pages. Pages take
// pixels as bytes R, G, B, A, which is how the direct and palette images are stored.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/VectorSprite.h"

namespace {

std::vector<uint32_t> DecodeJpeg(const uint8_t* tables, size_t tablesSize, const uint8_t* data, size_t size, int* w,
                                 int* h)
{
    if (!tables || tablesSize == 0) return ReadJPEG(data, size, w, h);
    std::vector<uint8_t> whole(tables, tables + tablesSize);
    whole.insert(whole.end(), data, data + size);
    return ReadJPEG(whole.data(), whole.size(), w, h);
}

// One alpha byte per pixel from a zlib block over the decoded pixels. Inflated straight into a
// buffer of one byte a pixel: a small block from the save area must not inflate without bound.
void ApplyAlphaPlane(const uint8_t* alpha, size_t size, std::vector<uint32_t>* pixels)
{
    std::vector<uint8_t> plane(pixels->size());
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return;
    zs.next_in = const_cast<uint8_t*>(alpha);
    zs.avail_in = uInt(std::min<size_t>(size, UINT32_MAX));
    zs.next_out = plane.data();
    zs.avail_out = uInt(plane.size());
    const int result = inflate(&zs, Z_FINISH);
    const size_t n = plane.size() - zs.avail_out;
    inflateEnd(&zs);
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) return;
    for (size_t i = 0; i < n; ++i) (*pixels)[i] = ((*pixels)[i] & 0x00FFFFFFu) | uint32_t(plane[i]) << 24;
}

}  // namespace

bool CSprite::DecodeVectorImage(VectorItem* image, int32_t type, int32_t width, int32_t height, const uint8_t* data,
                                size_t dataSize, const uint8_t* alpha, size_t alphaSize, const uint8_t* palette,
                                size_t paletteSize, const uint8_t* tables, size_t tablesSize)
{
    if (!image || type < 0 || type > 9) return false;
    std::vector<uint32_t> pixels;
    int w = width, h = height;
    const bool sized = Image_Fits(w, h);
    switch (type) {
    case 0:
    case 1:
    case 2:
        if (!data) return false;
        pixels = DecodeJpeg(type == 0 ? tables : nullptr, tablesSize, data, dataSize, &w, &h);
        if (type == 2 && alpha && !pixels.empty()) ApplyAlphaPlane(alpha, alphaSize, &pixels);
        break;
    case 3: {
        if (!data) return false;
        const uint32_t* texels = DecodePNG(data, dataSize, &w, &h, false);
        if (texels && w > 0 && h > 0) pixels.assign(texels, texels + size_t(w) * size_t(h));
        ReleasePNG();
        break;
    }
    case 4:
        if (!data) return false;
        pixels = ReadGIF(data, dataSize, &w, &h);
        break;
    case 5:
    case 8: {
        // Rows of palette indices, each padded to a multiple of 4 bytes.
        const size_t stride = (size_t(w) + 3) & ~size_t(3);
        if (!sized || !data || dataSize / stride < size_t(h)) return false;
        const size_t entries = palette ? paletteSize / 4 : 0;
        pixels.assign(size_t(w) * size_t(h), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t k = data[size_t(y) * stride + size_t(x)];
                if (k < entries) std::memcpy(&pixels[size_t(y) * size_t(w) + size_t(x)], palette + k * 4, 4);
            }
        }
        break;
    }
    default:
        if (!sized || !data || dataSize / 4 < uint64_t(w) * uint64_t(h)) return false;
        pixels.resize(size_t(w) * size_t(h));
        std::memcpy(pixels.data(), data, pixels.size() * 4);
        break;
    }
    if (pixels.empty() || w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) return false;
    const int page =
        TexturePage_CreateFromData(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
    if (page < 0 || !TexturePage_Exists(page)) return false;
    image->page = page;
    image->texture = TexturePage_GetGPUTexture(page);
    image->width = w;
    image->height = h;
    return true;
}
