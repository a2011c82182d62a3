/*
 * Checks a block of images once, then makes textures from it by index. All calls share s_table,
 * which points into the caller's block, so that block must outlive its use here. Before a
 * successful registration the count is 0 and every index gives the one-pixel texture.
 */
#include "runner/Graphics/BuiltinImages.h"

#include "runner/Base/DataReader.h"
#include "runner/Graphics/Texture_GPU.h"

#include <cstring>

using DataFormat::ReadU32;

namespace {

struct Table {
    const uint8_t* start = nullptr;
    uint32_t count = 0;
    // The furthest image end: [start, start + end) covers every image.
    uint64_t end = 0;
};
Table s_table;

}  // namespace

bool BuiltinImages_Register(const uint8_t* block, size_t length)
{
    // Cleared first, so a refused block also drops the one registered before it.
    s_table = Table();
    if (!block || length < 4) return false;
    const uint32_t count = ReadU32(block);
    // Dividing avoids an overflow in count * 8: a length of 20 leaves room for (20 - 4) / 8 = 2
    // entries.
    if (count > (length - 4) / 8) return false;
    uint64_t end = 4 + uint64_t(count) * 8;
    for (uint32_t i = 0; i < count; ++i) {
        // Held in 64 bits so that offset + size cannot wrap past the length check.
        const uint64_t size = ReadU32(block + 4 + i * 8), offset = ReadU32(block + 8 + i * 8);
        if (offset + size > length) return false;
        if (offset + size > end) end = offset + size;
    }
    s_table.start = block;
    s_table.count = count;
    s_table.end = end;
    return true;
}

int BuiltinImages_Count() { return int(s_table.count); }

GPUTexture* CreateBuiltinD3DTexture(int index)
{
    ImageInfo info;
    if (index < 0 || uint32_t(index) >= s_table.count) {
        const uint32_t empty = 0;
        return CreateD3DTextureFromPixels(&empty, 1, 1, &info);
    }
    const uint8_t* entry = s_table.start + 4 + size_t(index) * 8;
    GPUTexture* t = CreateD3DTextureFromImage(s_table.start + ReadU32(entry + 4), ReadU32(entry), &info, false);
    // Freeing the texture leaves these bytes alone, also once another block has taken this
    // one's place.
    if (t) t->flags |= kTexture_BorrowedSource;
    return t;
}

bool BuiltinImages_Contains(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return s_table.start && p >= s_table.start && p < s_table.start + s_table.end;
}
