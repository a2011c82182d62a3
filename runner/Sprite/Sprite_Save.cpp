/*
 * Writes sprite frames out as PNG files and moves a sprite's textures in or out of residency.
 * Saving works from the CPU bitmaps that GetFrameBitmap returns, so a frame without one is logged
 * and refused. Residency calls go through the function held by the sprite's kind, which leads to
 * the vector, skeleton or bitmap handler below. The latter two flush pending vertices before they
 * release a texture.
 */
#include "runner/Sprite/Sprite_Save.h"

#include <algorithm>
#include <cstring>

#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/Image_PNGWrite.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder_Flush.h"
#include "runner/Platform/Console.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_KindParts.h"

bool Sprite_SaveFrame(const CSprite& sprite, int32_t frame, const char* file)
{
    const CBitmap32* b = sprite.GetFrameBitmap(frame);
    if (!b) {
        g_ReleaseLog->Output("sprite_save() failed - no bitmap data available\n");
        return false;
    }
    // The bitmap's own size: a frame read back from a reduced page is smaller than the sprite.
    return write_png_file(file, reinterpret_cast<const uint8_t*>(b->GetPixels()), b->GetWidth(), b->GetHeight());
}

bool Sprite_SaveStrip(const CSprite& sprite, const char* file)
{
    const int32_t w = sprite.width, h = sprite.height, n = sprite.frameCount;
    // All frames are checked before anything is allocated, which also lets the copy loop use each
    // bitmap without a null test.
    for (int32_t i = 0; i < n; ++i)
        if (!sprite.GetFrameBitmap(i)) {
            g_ReleaseLog->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return false;
        }
    // The total width is computed in 64 bits, so a large frame count cannot overflow before the
    // size check.
    if (n <= 0 || !Image_Fits(int64_t(w) * n, h)) return false;
    CBitmap32 strip(w * n, h, 0x000000u);
    uint32_t* out = strip.GetPixels();
    for (int32_t i = 0; i < n; ++i) {
        const CBitmap32* b = sprite.GetFrameBitmap(i);
        // Copies only what both sizes share: a smaller bitmap leaves black around it and a larger
        // one is cropped, never spilling into the next frame.
        const int32_t cw = std::min(w, b->GetWidth()), ch = std::min(h, b->GetHeight());
        // Rows are w * n pixels long. With w = 16 and n = 4, row 1 of frame 2 starts at 1 * 64 +
        // 32 = 96.
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(out + size_t(y) * size_t(w) * size_t(n) + size_t(i) * size_t(w),
                        b->GetPixels() + size_t(y) * size_t(b->GetWidth()), size_t(cw) * 4);
    }
    return write_png_file(file, reinterpret_cast<const uint8_t*>(out), w * n, h);
}

int32_t Sprite_SetResidency(CSprite& sprite, bool prefetch, const char* caller)
{
    return sprite.Kind().setResidency(sprite, prefetch, caller);
}

namespace {
void SetTextureResidency(GPUTexture* texture, bool prefetch)
{
    if (prefetch) PrefetchD3DTexture(texture);
    else FlushD3DTexture(texture);
}
}  // namespace

int32_t SpriteVector_SetResidency(CSprite& sprite, bool, const char* caller)
{
    g_ReleaseLog->Output("%s: not supported for vector sprites (sprite id %d)\n", caller, sprite.index);
    return -1;
}

// An invalid page texture is logged and skipped so the other pages are still handled. The answer
// is -1 on every path, so it does not tell whether textures were changed.
int32_t SpriteSkeleton_SetResidency(CSprite& sprite, bool prefetch, const char* caller)
{
    if (!sprite.skeleton || !sprite.skeleton->IsValid()) {
        g_ReleaseLog->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", caller, sprite.index);
        return -1;
    }
    if (!prefetch) VertexBuilder_Flush();
    for (int32_t i = 0; i < sprite.skeleton->GetPageCount(); ++i) {
        GPUTexture* texture = TexturePage_GetGPUTexture(sprite.skeleton->GetPageTexture(i));
        if (!texture) {
            g_ReleaseLog->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", caller, sprite.index);
            continue;
        }
        SetTextureResidency(texture, prefetch);
    }
    return -1;
}

int32_t SpriteBitmap_SetResidency(CSprite& sprite, bool prefetch, const char*)
{
    // Vertices already queued may still draw with these textures, so they go out before any
    // release. Prefetching needs no flush.
    if (!prefetch) VertexBuilder_Flush();
    for (int32_t i = 0; i < sprite.frameCount; ++i) {
        GPUTexture* texture = TexturePage_GetGPUTexture(sprite.GetTexture(i));
        if (texture) SetTextureResidency(texture, prefetch);
    }
    return 0;
}
