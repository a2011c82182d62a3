// Texels in and out of surfaces: readback into bitmaps, blocks written into textures, and the
// quad copy between surfaces.
#include "runner/Graphics/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/TBitmap.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"

namespace {
// The largest surface, 8192 × 8192.
constexpr int64_t kMaxBitmapPixels = int64_t(8192) * 8192;
}  // namespace

// Flushing first lets drawing that is still batched show up in the result. The caller owns the
// block and frees it through MemoryManager.
uint32_t* ReadScreenPixels(int x, int y, int width, int height)
{
    VertexBuilder_Flush();
    return GetD3DTexturePixels(Texture_Screen(), x, y, width, height);
}

// The texels are packed rows of width words. The rectangle may hang over any edge of the texture;
// the part inside is written and the rest ignored.
void WriteD3DTexturePixels(const uint32_t* texels, GPUTexture* t, int x, int y, int width, int height)
{
    VertexBuilder_Flush();
    if (!texels || !t || !GR_D3D_Context || width <= 0 || height <= 0) return;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // The sums are made in 64 bits so that a large x plus width cannot overflow. With x = -10 and
    // width = 50 on a texture 32 wide, x0 is 0 and x1 is 32.
    const int x1 = int(std::min<int64_t>(t->width, int64_t(x) + width));
    const int y1 = int(std::min<int64_t>(t->height, int64_t(y) + height));
    if (x1 <= x0 || y1 <= y0) return;
    EnsureD3DTexture(t, true, 0);
    // Checked only after EnsureD3DTexture, since the texture may have had no resources before that
    // call.
    if (!t->resources || !t->resources->texture) return;
    GfxTexture2D* target = t->resources->texture.Get();
    // Nothing was cut off, so the source rows match the box and one upload is enough. The box's
    // right and bottom edges are exclusive, and the row pitch is in bytes.
    if (x0 == x && y0 == y && x1 - x0 == width && y1 - y0 == height) {
        const GfxBox box{uint32_t(x), uint32_t(y), 0, uint32_t(x + width), uint32_t(y + height), 1};
        GR_D3D_Context->UpdateSubresource(target, 0, &box, texels, uint32_t(width) * 4, 0);
        return;
    }
    // A clipped rectangle goes up one row at a time, each from its own place in the source. With x
    // = -10, y = -5 and width = 50, texture row 0 starts 5 * 50 + 10 = 260 words into the texels.
    for (int row = y0; row < y1; ++row) {
        const GfxBox box{uint32_t(x0), uint32_t(row), 0, uint32_t(x1), uint32_t(row + 1), 1};
        GR_D3D_Context->UpdateSubresource(target, 0, &box, texels + size_t(row - y) * width + (x0 - x),
                                          uint32_t(width) * 4, 0);
    }
}

std::unique_ptr<TBitmap> Surface_CopyToBitmap(int32_t id, int x, int y, int width, int height)
{
    // The bitmap is as large as asked: a script's rectangle must not ask for more than a surface can hold.
    if (!GR_D3D_Device || width <= 0 || height <= 0 || int64_t(width) * height > kMaxBitmapPixels) return nullptr;
    const SurfaceRecord* s = Surface_Find(id);
    GPUTexture* texture = s ? TexturePage_GetGPUTexture(s->textureId) : nullptr;
    if (!texture) return nullptr;
    // Only logged: a rectangle that partly overlaps the surface still gives a bitmap of the full
    // size asked for, and its outside part stays zero.
    if (x < 0 || y < 0 || int64_t(x) + width > s->width || int64_t(y) + height > s->height)
        g_ReleaseLog->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                             width, height);
    // The readback clears what lies outside the texture; only the surface's own area counts.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = int(std::min<int64_t>(s->width, int64_t(x) + width));
    const int y1 = int(std::min<int64_t>(s->height, int64_t(y) + height));
    // No overlap at all gives null, not an empty bitmap.
    if (x1 <= x0 || y1 <= y0) return nullptr;
    uint32_t* inside = GetD3DTexturePixels(texture, x0, y0, x1 - x0, y1 - y0);
    if (!inside) return nullptr;
    auto bitmap = std::make_unique<TBitmap>();
    // Format and size must be set before Lock, which allocates the zeroed block from the pitch and
    // height they give.
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row0 = nullptr;
    int pitch = 0;
    uint8_t* first = bitmap->Lock(0, &row0, &pitch);
    const int w = x1 - x0;
    // The part that was read is shifted to where it lies in the asked rectangle. With x = -2 and y
    // = -1 its first row lands in bitmap row 1, 8 bytes in.
    for (int row = 0; row < y1 - y0; ++row)
        std::memcpy(first + size_t(y0 - y + row) * pitch + size_t(x0 - x) * 4, inside + size_t(row) * w,
                    size_t(w) * 4);
    bitmap->Unlock();
    MemoryManager::Free(inside);
    return bitmap;
}

void SetViewportScissor(int x, int y, int width, int height) { Graphics_SetViewport(x, y, width, height); }

// Copies within one surface go through main memory; between two surfaces a textured quad is drawn
// under a temporary view, and the matrices and viewport are put back afterwards.
void CopyTextureQuad(int32_t destination, int x, int y, int32_t source, int sourceX, int sourceY, int width,
                     int height)
{
    VertexBuilder_Flush();
    GPUTexture* from = Surface_GetGPUTexture(source);
    const SurfaceRecord* to = Surface_Find(destination);
    if (!from || !to || from->width <= 0 || from->height <= 0) return;
    if (source == destination) {
        // A texture cannot be read while it is the target: the part goes through main memory,
        // cut to the surface first so that a script's rectangle never sizes the block.
        const int x0 = std::max(sourceX, 0), y0 = std::max(sourceY, 0);
        // With sourceX = -4, width = 20 and a surface 10 wide, x0 is 0 and w is min(16, 10) - 0 =
        // 10.
        const int w = int(std::min<int64_t>(int64_t(sourceX) + width, to->width) - x0);
        const int h = int(std::min<int64_t>(int64_t(sourceY) + height, to->height) - y0);
        if (w <= 0 || h <= 0) return;
        uint32_t* part = GetD3DTexturePixels(from, x0, y0, w, h);
        // The destination moves by as much as was cut from the left and top: for sourceX = -4 the
        // block is written at x + 4. A failed read passes null, which the write ignores.
        WriteD3DTexturePixels(part, from, x + (x0 - sourceX), y + (y0 - sourceY), w, h);
        MemoryManager::Free(part);
        return;
    }
    float saved[MATRIX_COUNT][16];
    for (int m = 0; m < MATRIX_COUNT; ++m) Matrix_Get(m, saved[m]);
    const Viewport viewport = Graphics_GetViewport();
    // The destination's own view, without touching the visible region.
    const float w = float(to->width), h = float(to->height);
    // The eye sits over the middle of the destination, so the projection spans 0 to w and 0 to h.
    // Quads at z = 0 lie 16000 from the eye, well inside the depth range of 1 to 32000, and the
    // negative height makes y grow downwards.
    const float eye[3] = {w / 2, h / 2, -16000.0f}, at[3] = {w / 2, h / 2, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    float view[16], projection[16], identity[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
    Matrix_SetIdentity(identity);
    Matrix_Set(MATRIX_VIEW, view);
    Matrix_Set(MATRIX_PROJECTION, projection);
    Matrix_Set(MATRIX_WORLD, identity);
    // Texture coordinates are fractions of the source texture: sourceX = 32 and width = 64 on a
    // texture 128 wide run from 0.25 to 0.75.
    const float W = float(from->width), H = float(from->height);
    const float x2 = float(x + width), y2 = float(y + height);
    TexturePage_DrawQuad(from, float(x), float(y), x2, float(y), x2, y2, float(x), y2, sourceX / W, sourceY / H,
                         (sourceX + width) / W, (sourceY + height) / H, 0xFFFFFFFF);
    // The quad has to be drawn before the old matrices return, or it would be placed by the
    // caller's view.
    VertexBuilder_Flush();
    Matrix_Set(MATRIX_VIEW, saved[MATRIX_VIEW]);
    Matrix_Set(MATRIX_PROJECTION, saved[MATRIX_PROJECTION]);
    Matrix_Set(MATRIX_WORLD, saved[MATRIX_WORLD]);
    SetViewportScissor(viewport.x, viewport.y, viewport.width, viewport.height);
}

// The size is filled in even when the answer is 0, but not when it is -1. On 1 the caller has to
// free the block.
int Surface_ReadPixels(int32_t id, int32_t* width, int32_t* height, uint32_t** texels)
{
    const SurfaceRecord* s = Surface_Find(id);
    if (!s) return -1;
    *width = s->width;
    *height = s->height;
    *texels = GetD3DTexturePixels(TexturePage_GetGPUTexture(s->textureId), 0, 0, s->width, s->height);
    return *texels ? 1 : 0;
}

// Answers the record's own size, whereas Surface_GetWidth and Surface_GetHeight answer the cached
// one for the application surface.
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height)
{
    const SurfaceRecord* s = Surface_Find(id);
    if (!s) return false;
    *width = s->width;
    *height = s->height;
    return true;
}

// The texels must hold as many words as the record's width × height, since no length is passed. An
// unknown id is ignored.
void Surface_WritePixels(int32_t id, const uint32_t* texels)
{
    const SurfaceRecord* s = Surface_Find(id);
    if (s) WriteD3DTexturePixels(texels, TexturePage_GetGPUTexture(s->textureId), 0, 0, s->width, s->height);
}
