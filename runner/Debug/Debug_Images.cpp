// The debugger's view of images: the pages and surfaces that exist, and one image's pixels read
// back from the device.
#include <functional>

#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_Values.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Surface_List.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/MemoryManager.h"

namespace {
// A reply's byte count is an s32.
constexpr int64_t kImageMostBytes = int64_t(1) << 30;
}  // namespace

void Debug_WriteImageList(DebugWriter& out, bool enabled)
{
    const int32_t pagesAt = out.BeginCount();
    const int32_t surfacesAt = out.BeginCount();
    if (!enabled) {
        out.EndCount(pagesAt, 0);
        out.EndCount(surfacesAt, 0);
        return;
    }
    uint32_t pages = 0, surfaces = 0;
    for (int id = 0; id < TexturePage_AllocatedCount(); ++id) {
        if (!TexturePage_Exists(id)) continue;
        out.S32(id);
        ++pages;
    }
    Surface_ForEach([&](const SurfaceRecord& s) {
        out.S32(s.id);
        out.S32(s.textureId);
        ++surfaces;
    });
    out.EndCount(pagesAt, pages);
    out.EndCount(surfacesAt, surfaces);
}

void Debug_WriteImage(DebugWriter& out, int32_t id, bool texturePage)
{
    int32_t pageId = id, surfaceId = -1, width = 0, height = 0;
    if (texturePage) {
        const TexturePage* page = TexturePage_Get(id);
        if (page) {
            width = page->width;
            height = page->height;
        }
    } else if (const SurfaceRecord* s = Surface_Find(id)) {
        pageId = s->textureId;
        surfaceId = s->id;
        width = s->width;
        height = s->height;
    } else {
        pageId = -1;
    }
    // The device belongs to the main thread: the "Debugger Thread" reads no pixels.
    GPUTexture* texture = pageId >= 0 && !Debug_OnServiceThread() ? TexturePage_GetGPUTexture(pageId) : nullptr;
    const int64_t size = int64_t(width) * height * 4;
    // Flushes the pending batch first; null without a device.
    uint32_t* pixels =
        texture && size <= kImageMostBytes ? GetD3DTexturePixels(texture, 0, 0, width, height) : nullptr;
    if (!pixels) {
        out.S32(-1);
        return;
    }
    const auto bytes = int32_t(size);
    out.S32(pageId);
    out.S32(surfaceId);
    out.U32(uint32_t(width));
    out.U32(uint32_t(height));
    out.U32(uint32_t(bytes));
    out.Bytes(pixels, bytes);
    MemoryManager::Free(pixels);
}
