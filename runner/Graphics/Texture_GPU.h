#pragma once
// The back-end texture record. It keeps what is needed to make its device objects at any time
// (the encoded source or a pixel copy, size, format, flags); the objects themselves are made on
// first use and may be released again without losing the texture.
#include "platform/gfx/GfxDevice.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kTextureFormat_RGBA8 = 6,
    kTextureFormat_R16F = 9,
    kTextureFormat_R32F = 10,
    kTextureFormat_B5G6R5 = 11,
};

enum : uint32_t {
    kTexture_NotScalable = 0x002,
    kTexture_Mipmapped = 0x010,     // marked for mipmaps
    kTexture_Reported = 0x080,      // device objects exist and were reported
    kTexture_KeepOnFlush = 0x100,   // kept by a flush of all textures
    kTexture_HasDepth = 0x200,
    kTexture_BorrowedSource = 0x400,  // the encoded source belongs to someone else (the data file)
};

// Create flags of CreateD3DTexture.
enum : uint32_t {
    kCreate_RenderTarget = 0x2,
    kCreate_Depth = 0x4,
    kCreate_Mipmapped = 0x20,
    kCreate_KeepOnFlush = 0x40,
};

enum : uint32_t {
    kResources_MultisampleNewer = 1,
    kResources_Multisampled = 2,
    kResources_MayHaveMips = 4,
    kResources_HasMips = 8,
};

struct D3DTextureResources {
    GfxTexture2DDesc desc;
    GfxRef<GfxTexture2D> texture;
    GfxRef<GfxShaderResourceView> view;
    GfxRef<GfxTexture2D> multisample;
    GfxRef<GfxRenderTargetView> targetView;
    GfxRef<GfxTexture2D> depth;
    GfxRef<GfxDepthStencilView> depthView;
    uint32_t generation = 0;
    uint32_t flags = 0;
};

struct GPUTexture {
    uint32_t format = kTextureFormat_RGBA8;
    int width = 0, height = 0;
    int mipLimit = 0;     // 0: none; otherwise at most limit + 1 levels
    int textureId = -1;   // owning texture page, for the debug lines
    uint32_t flags = 0;
    D3DTextureResources* resources = nullptr;
    uint32_t* pixels = nullptr;        // pixel copy: width × height texels and 16 spare bytes
    const uint8_t* source = nullptr;   // encoded image ("RAW ", PNG, "fioq", "2zoq")
    uint32_t sourceLength = 0;
    GPUTexture* next = nullptr;
};

struct ImageInfo {
    int width = 0, height = 0;
    int bitsPerPixel = 0;
    uint32_t format = 0;
};

GPUTexture* CreateD3DTexture(int width, int height, int mipLimit, uint32_t createFlags, uint32_t format);
GPUTexture* CreateD3DTextureFromPixels(const uint32_t* pixels, int width, int height, ImageInfo* info);
// Only the header is read here; the texels are decoded at first use.
GPUTexture* CreateD3DTextureFromImage(const uint8_t* data, uint32_t length, ImageInfo* info, bool scaled);
void UploadD3DTexturePixels(GPUTexture* texture, const uint32_t* pixels, int width, int height);
bool UpdateD3DTextureRect(GPUTexture* texture, int x, int y, int width, int height);

// Mip modes: 0 none, 1 whenever the texture may have them, 2 only when it is marked; -1 any.
void SetupD3DTexture(GPUTexture* texture, int mipMode);
void EnsureD3DTexture(GPUTexture* texture, bool resolve, int mipMode);
void PrefetchD3DTexture(GPUTexture* texture);
void FlushD3DTexture(GPUTexture* texture);
void FlushAllD3DTextures(bool all);
void FreeD3DTexture(GPUTexture* texture);

// Width × height texels read back from the texture (0xAABBGGRR), texels outside it left 0; null
// when nothing of the rectangle lies inside. Freed with MemoryManager::Free.
uint32_t* GetD3DTexturePixels(GPUTexture* texture, int x, int y, int width, int height);
uint32_t* CopyD3DTexturePixels(GPUTexture* texture, int x, int y, int width, int height);

// Stages and render-target levels.
void SetD3DTexture(int stage, GPUTexture* texture);
void BindD3DTexture(int stage, GPUTexture* texture, bool forced);
GPUTexture* Texture_GetStage(int stage);
bool SetRenderTarget(int slot, GPUTexture* texture);
bool PushRenderTargets();
void PopRenderTargets();
int Texture_CurrentTargetLevel();
// Back to level 0 with every slot empty, as each frame starts.
void Texture_ResetTargetLevels();
GPUTexture* Texture_GetRenderTarget(int slot);
GPUTexture* Texture_GetDepthTarget();

void CreateDefaultTextures();
void RecreateScreenTexture();
void FreeDefaultTextures();
void ResetTextureStages();
void UpdateMaxTextureSize();
GPUTexture* Texture_White();
GPUTexture* Texture_Screen();
// The first record of the list of all textures, newest first.
GPUTexture* Texture_First();
uint64_t Texture_SwapCount();
// Empties the stage records (start-up), without touching the device.
void Texture_ClearStages();
