/*
 * Owns the table that maps small integer ids to GPU textures and their image sizes. The creating
 * calls take a slot, make or adopt a texture and link the two both ways, the page pointing at the
 * texture and the texture holding the id. Lookups go through Live, so a bad or freed id gives
 * null, false or a default instead of an index error. Freed slots are handed out again, so an id
 * held after TexturePage_Free may later name another image.
 */
#include "runner/Graphics/TexturePage.h"

#include <memory>
#include <vector>

#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

namespace {

// Pages are held by pointer so that a TexturePage* stays good while the vector grows; it dies with
// TexturePage_FreeTable.
std::vector<std::unique_ptr<TexturePage>> s_pages;
int s_white = -1;

bool Live(int id) { return id >= 0 && size_t(id) < s_pages.size() && s_pages[size_t(id)]->inUse; }

void Record(int id, GPUTexture* texture, int width, int height)
{
    TexturePage* page = s_pages[size_t(id)].get();
    page->texture = texture;
    page->width = int16_t(width);
    page->height = int16_t(height);
    // The reciprocals use the texture's own size, which may exceed the image's: a 100-wide image
    // on a 128-wide texture gets 1/128. A missing size gives 0 and avoids a division by zero.
    page->invWidth = texture && texture->width > 0 ? 1.0f / float(texture->width) : 0.0f;
    page->invHeight = texture && texture->height > 0 ? 1.0f / float(texture->height) : 0.0f;
    if (texture) texture->textureId = id;
}

// A page that could not get its texture goes back to the free slots.
int Finish(int id, GPUTexture* texture, int width, int height)
{
    if (!texture) {
        s_pages[size_t(id)]->inUse = false;
        return -1;
    }
    Record(id, texture, width, height);
    return id;
}

}  // namespace

int TexturePage_Alloc()
{
    // Takes the lowest free slot and resets it, so nothing of the former page shows through. The
    // page counts as live from here on, though its texture is still null.
    for (size_t i = 0; i < s_pages.size(); ++i)
        if (!s_pages[i]->inUse) {
            *s_pages[i] = TexturePage{};
            s_pages[i]->inUse = true;
            return int(i);
        }
    s_pages.push_back(std::make_unique<TexturePage>());
    s_pages.back()->inUse = true;
    return int(s_pages.size() - 1);
}

int TexturePage_CreateFromImage(const uint8_t* data, size_t length, bool scaled)
{
    const int id = TexturePage_Alloc();
    ImageInfo info;
    // Capped, not cast: a plain cast of 0x100000010 would leave a length of 16.
    const uint32_t clipped = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(length);
    GPUTexture* texture = CreateD3DTextureFromImage(data, clipped, &info, scaled);
    return Finish(id, texture, info.width, info.height);
}

int TexturePage_CreateFromData(int width, int height, const uint8_t* data, size_t size)
{
    if (!data || width <= 0 || height <= 0) return -1;
    const int id = TexturePage_Alloc();
    GPUTexture* texture;
    // The size alone decides: a 16 × 16 image is taken as raw pixels only when exactly 1024 bytes
    // are given. The product is formed in size_t so that it is not limited to int.
    if (size == size_t(width) * size_t(height) * 4) {
        texture = CreateD3DTextureFromPixels(reinterpret_cast<const uint32_t*>(data), width, height, nullptr);
    } else {
        const uint32_t clipped = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
        texture = CreateD3DTextureFromImage(data, clipped, nullptr, false);
    }
    return Finish(id, texture, width, height);
}

int TexturePage_CreateTarget(int width, int height, bool renderTarget, int /*formatKind*/)
{
    const int id = TexturePage_Alloc();
    // All callers ask for 8-bit RGBA.
    GPUTexture* texture = CreateD3DTexture(width, height, 0, renderTarget ? 2u : 0u, kTextureFormat_RGBA8);
    return Finish(id, texture, width, height);
}

int TexturePage_AddTexture(GPUTexture* texture, int width, int height)
{
    if (!texture) return -1;
    const int id = TexturePage_Alloc();
    TexturePage* page = s_pages[size_t(id)].get();
    page->texture = texture;
    page->width = int16_t(width);
    page->height = int16_t(height);
    // Unlike Record, this uses the size passed in, so the image spans texture coordinates 0 to 1
    // whatever the texture's own size.
    page->invWidth = width > 0 ? 1.0f / float(width) : 0.0f;
    page->invHeight = height > 0 ? 1.0f / float(height) : 0.0f;
    texture->textureId = id;
    return id;
}

bool TexturePage_Exists(int id) { return Live(id); }

TexturePage* TexturePage_Get(int id) { return Live(id) ? s_pages[size_t(id)].get() : nullptr; }

GPUTexture* TexturePage_GetGPUTexture(int id) { return Live(id) ? s_pages[size_t(id)]->texture : nullptr; }

void TexturePage_Free(int id)
{
    if (!Live(id)) return;
    TexturePage* page = s_pages[size_t(id)].get();
    if (page->texture) {
        // The vertex builder has to drop the texture while the pointer still names it, before it
        // is freed.
        VertexBuilder_ForgetTexture(page->texture);
        FreeD3DTexture(page->texture);
    }
    *page = TexturePage{};
    // Otherwise the next page to reuse this slot would be taken for the white one.
    if (id == s_white) s_white = -1;
}

void TexturePage_FreeAll()
{
    for (size_t i = 0; i < s_pages.size(); ++i) TexturePage_Free(int(i));
    TexturePage_FreeTable();
}

void TexturePage_FreeTable()
{
    s_pages.clear();
    s_white = -1;
}

// Counts slots, free ones included, so it is one more than the highest id in the table.
int TexturePage_AllocatedCount() { return int(s_pages.size()); }

double TexturePage_GetUVWidth(int id)
{
    const TexturePage* p = TexturePage_Get(id);
    // The share of the texture's width the image fills: 100 × 1/128 = 0.78125. An id with no page
    // gives 1.
    return p ? double(float(p->width) * p->invWidth) : 1.0;
}

double TexturePage_GetUVHeight(int id)
{
    const TexturePage* p = TexturePage_Get(id);
    return p ? double(float(p->height) * p->invHeight) : 1.0;
}

// Pages are resident as soon as they are made on this platform.
void TexturePage_Preload(int id) { (void)TexturePage_Exists(id); }
void TexturePage_SetPriority(int id, int /*priority*/) { (void)TexturePage_Exists(id); }

int TexturePage_WhiteId()
{
    // Also true after a failed attempt left -1, so each later call tries again.
    if (!Live(s_white)) {
        static const uint32_t white = 0xFFFFFFFFu;
        // One texel of 4 bytes matches 1 × 1 × 4 and so takes the raw pixel path.
        s_white = TexturePage_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
    }
    return s_white;
}

void TexturePage_FreeWhite()
{
    if (Live(s_white)) TexturePage_Free(s_white);
    s_white = -1;
}

GPUTexture* TexturePage_WhiteTexture() { return TexturePage_GetGPUTexture(TexturePage_WhiteId()); }

int32_t TexturePage_CreateForLoad(const uint8_t* image, size_t length, bool scaled, uint32_t mipLevels)
{
    const int id = TexturePage_CreateFromImage(image, length, scaled);
    // After a failed creation id is -1 and this is null, so both steps below are skipped and -1 is
    // returned.
    GPUTexture* texture = TexturePage_GetGPUTexture(id);
    // The image stays in the data file, whether or not the file holds code.
    if (texture) texture->flags |= kTexture_BorrowedSource;
    if (texture && mipLevels != 0) {
        texture->flags |= 0x010;
        texture->mipLimit = int(mipLevels);
    }
    return id;
}
