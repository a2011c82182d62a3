// Reading texels back from the device through a staging texture.
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

// Answers a newly allocated width × height block of texels, or null on failure or when the
// rectangle misses the texture entirely. Parts of the rectangle outside the texture come back as
// zero.
uint32_t* GetD3DTexturePixels(GPUTexture* t, int x, int y, int width, int height)
{
    // Draws still waiting in the vertex batch may target this texture, so they go out before it is
    // copied.
    VertexBuilder_Flush();
    if (!t || !GR_D3D_Device || !GR_D3D_Context || width <= 0 || height <= 0) return nullptr;
    EnsureD3DTexture(t, true, -1);
    if (!t->resources || !t->resources->texture) return nullptr;
    const GfxTexture2DDesc& src = t->resources->desc;
    // The answer is an array of 32-bit words, so formats of another texel size are refused.
    if (GfxFormat_Bytes(src.format) != 4) return nullptr;
    // The part of the rectangle inside the texture, and where it sits in the answer.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // The sum is made in 64 bits, so a large x plus width cannot overflow. With x = -2, width = 5
    // and a texture 4 wide, x0 is 0, x1 is 3 and the three columns land at column 2 of the answer.
    const int x1 = int(std::min<int64_t>(src.width, int64_t(x) + width));
    const int y1 = int(std::min<int64_t>(src.height, int64_t(y) + height));
    if (x1 <= x0 || y1 <= y0) return nullptr;
    const int w = x1 - x0, h = y1 - y0;

    GfxTexture2DDesc d;
    d.width = uint32_t(w);
    d.height = uint32_t(h);
    d.mipLevels = 1;
    d.format = src.format;
    d.usage = GfxUsage::Staging;
    d.cpuAccessFlags = GFX_CPU_ACCESS_READ;
    GfxRef<GfxTexture2D> staging;
    const GfxResult hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, staging.Put());
    GR_CHECK(hr, "GR_D3D_Device->CreateTexture2D");
    if (hr < 0) return nullptr;
    GfxBox box;
    box.left = uint32_t(x0);
    box.top = uint32_t(y0);
    box.right = uint32_t(x1);
    box.bottom = uint32_t(y1);
    GR_D3D_Context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, t->resources->texture.Get(), 0, &box);
    GfxMappedSubresource mapped;
    const GfxResult mr = GR_D3D_Context->Map(staging.Get(), 0, GfxMap::Read, 0, &mapped);
    GR_CHECK(mr, "GR_D3D_Context->Map");
    if (mr < 0 || !mapped.data) return nullptr;
    // Cleared only when part of it lies outside the texture; every other texel is written below.
    const bool partial = w != width || h != height;
    auto* out = static_cast<uint32_t*>(
        MemoryManager::Alloc(size_t(width) * size_t(height) * 4, __FILE__, __LINE__, partial));
    if (out) {
        // Rows are copied one at a time because the mapped row pitch may be larger than w * 4, and
        // the answer's rows are width texels apart.
        for (int row = 0; row < h; ++row)
            std::memcpy(out + size_t(y0 - y + row) * width + (x0 - x),
                        static_cast<const uint8_t*>(mapped.data) + size_t(row) * mapped.rowPitch, size_t(w) * 4);
    }
    GR_D3D_Context->Unmap(staging.Get(), 0);
    return out;
}

uint32_t* CopyD3DTexturePixels(GPUTexture* t, int x, int y, int width, int height)
{
    return GetD3DTexturePixels(t, x, y, width, height);
}
