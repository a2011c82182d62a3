#pragma once
// The texture-page table: every image the engine draws lies on a page, a GPU texture known by a
// small stable id. Slots are only ever marked free, never removed, so ids stay valid.
#include <cstddef>
#include <cstdint>

struct GPUTexture;
class CBitmap32;

struct TexturePage {
    GPUTexture* texture = nullptr;
    int16_t width = 0, height = 0;      // the image's size on the page
    float invWidth = 0, invHeight = 0;  // reciprocals of the texture's real size
    bool inUse = false;
};

// A rectangle on a page (the data file's 22-byte record, read in place).
struct TexturePageEntry {
    int16_t x, y, width, height;
    int16_t xOffset, yOffset, cropWidth, cropHeight;
    int16_t fullWidth, fullHeight;
    int16_t texture;  // texture id once loaded
};
static_assert(sizeof(TexturePageEntry) == 22);

int TexturePage_Alloc();
int TexturePage_CreateFromImage(const uint8_t* data, size_t length, bool scaled);
// Raw 32-bit pixels when size is width × height × 4, else an encoded image.
int TexturePage_CreateFromData(int width, int height, const uint8_t* data, size_t size);
int TexturePage_CreateFromBitmap(const CBitmap32* bitmap);
int TexturePage_CreateTarget(int width, int height, bool renderTarget, int formatKind);
int TexturePage_AddTexture(GPUTexture* texture, int width, int height);
bool TexturePage_Exists(int id);
TexturePage* TexturePage_Get(int id);
GPUTexture* TexturePage_GetGPUTexture(int id);
void TexturePage_Free(int id);
// Game end: every live page's texture too.
void TexturePage_FreeAll();
// Graphics start-up: slots only, textures untouched.
void TexturePage_FreeTable();
int TexturePage_AllocatedCount();
double TexturePage_GetUVWidth(int id);
double TexturePage_GetUVHeight(int id);
void TexturePage_Preload(int id);
void TexturePage_SetPriority(int id, int priority);
// The one-texel white page, made on first use.
int TexturePage_WhiteId();
GPUTexture* TexturePage_WhiteTexture();
// The end of the graphics layer frees the white page, so a restart makes it again.
void TexturePage_FreeWhite();

// The data file's side of the page table, installed at start-up: a page made for each TXTR
// image (marked for mipmaps when the record has mip levels), and the binding step after.
int32_t TexturePage_CreateForLoad(const uint8_t* image, size_t length, bool scaled, uint32_t mipLevels);
void TexturePage_FinishLoad();

// Page entries scripts may name. Script numbers are never trusted as addresses: only the data
// file's entries and those registered by their run-time makers resolve.
void TextureEntry_SetLoadedSource(uint32_t (*count)(), const uint8_t* (*entry)(uint32_t));
void TextureEntry_Register(TexturePageEntry* entry);
void TextureEntry_Unregister(TexturePageEntry* entry);
bool TextureEntry_IsValid(const void* entry);
TexturePageEntry* TextureEntry_FromValue(const void* value);
// The texture a script names by page index, page entry or -1; null for none and for a value
// that is neither a page nor a live entry.
GPUTexture* TextureEntry_GPUTextureOf(const void* value);
