/*
 * Keeps the list of texture records and turns them into device objects on demand. The create
 * functions only fill a record with an encoded source, a pixel copy or a bare render-target size.
 * EnsureD3DTexture later decides whether the device objects are missing, stale or have the wrong
 * mipmaps, and SetupD3DTexture then finds the texels, creates the texture and its views, and
 * uploads. Flushing drops the device objects but keeps the record, so the next Ensure can rebuild
 * them; freeing also takes the record out of the stages, target levels and list held in the shared
 * TextureGlobals.
 */
#include "runner/Graphics/Texture_GPU.h"

#include "runner/Base/DataReader.h"
#include "runner/Code/Code_Main.h"
#include "runner/Graphics/BuiltinImages.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Texture_Internal.h"
#include "runner/Graphics/Texture_Log.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Graphics/Texture_PageFormat.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Window_Message.h"
#include "runner/Code/ScriptError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using DataFormat::ReadU32;

namespace {

// A "RAW " block starts with four 4-byte fields: the magic, the width, the height and a texel
// kind, where 1 means 16-bit texels. The texels follow directly.
constexpr size_t kRawHeaderBytes = 16;

bool HasMagic(const uint8_t* data, uint32_t length, const char* magic)
{
    return data && length >= 4 && std::memcmp(data, magic, 4) == 0;
}

// Doubles from 1 until n is reached, then applies the cap: with a cap of 2048, 300 gives 512 and
// 5000 gives 2048. Zero or a negative n gives 1, so callers that care must test for it first.
int RoundToPowerOfTwo(int n, int cap)
{
    int p = 1;
    while (p < n && p < cap) p <<= 1;
    return std::min(p, cap);
}

// Pushes the record onto the front of the global list, which makes the list newest first.
// FreeD3DTexture is the counterpart that unlinks and deletes it.
GPUTexture* NewRecord()
{
    auto* t = new GPUTexture;
    TextureGlobals& g = Textures();
    t->next = g.first;
    g.first = t;
    return t;
}

// The device format paired with its texel size in bytes; SetupD3DTexture multiplies that size by
// the width to get the row pitch of its upload.
struct FormatInfo {
    GfxFormat format;
    uint32_t bytes;
};

// An unknown code returns false and leaves *out unset, so the result must be tested before the
// pitch or format is used.
bool MapFormat(uint32_t code, FormatInfo* out)
{
    switch (code) {
    case kTextureFormat_RGBA8: *out = {GfxFormat::RGBA8_UNorm, 4}; return true;
    case kTextureFormat_R16F: *out = {GfxFormat::R16_Float, 2}; return true;
    case kTextureFormat_R32F: *out = {GfxFormat::R32_Float, 4}; return true;
    case kTextureFormat_B5G6R5: *out = {GfxFormat::B5G6R5_UNorm, 2}; return true;
    default: return false;
    }
}

// The texels a texture is made from, decoded or borrowed, and who frees them.
struct FoundTexels {
    const void* texels = nullptr;
    int width = 0, height = 0;
    bool renderTarget = false;
    bool pngHeld = false;
    std::unique_ptr<uint32_t[]> decoded;

    // PNG texels live in the decoder's single cache, not here, so this object has to outlive the
    // upload that reads them. Releasing here covers the early returns of SetupD3DTexture as well.
    ~FoundTexels()
    {
        if (pngHeld) ReleasePNG();
    }
};

// Picks the origin of the texels in a fixed order: encoded source, then pixel copy, and with
// neither the record counts as a render target. A source that yields no texels never falls through
// to the later cases, so a broken image does not turn into a target.
void FindTexels(GPUTexture* t, FoundTexels* found)
{
    found->width = t->width;
    found->height = t->height;
    const uint8_t* src = t->source;
    const uint32_t len = t->sourceLength;
    if (src) {
        if (HasMagic(src, len, "RAW ")) {
            if (len < kRawHeaderBytes) return;
            const uint32_t w = ReadU32(src + 4), h = ReadU32(src + 8);
            // Must agree with CreateD3DTextureFromImage, which reads the same field to choose
            // B5G6R5. A 64 × 32 block of 16-bit texels therefore needs 16 + 64 × 32 × 2 = 4112
            // bytes.
            const uint64_t bpp = ReadU32(src + 12) == 1 ? 2 : 4;
            found->width = int(w);
            found->height = int(h);
            // A short block gets no texels rather than a read past its end.
            if (kRawHeaderBytes + uint64_t(w) * h * bpp <= len) found->texels = src + kRawHeaderBytes;
        } else if (PNG_IsPNG(src, len)) {
            int w = 0, h = 0;
            const uint32_t* texels = DecodePNG(src, len, &w, &h, !(t->flags & kTexture_NotScalable));
            // Set even when decoding failed; ReleasePNG then finds null pointers and only resets
            // the cache.
            found->pngHeld = true;
            found->texels = texels;
            // A refused image gets no texture at the size its header claims.
            found->width = texels ? w : 0;
            found->height = texels ? h : 0;
        } else if (Page_IsEngineFormat(src, len)) {
            int w = 0, h = 0;
            found->decoded = DecodePage(src, len, &w, &h);
            found->texels = found->decoded.get();
            found->width = found->decoded ? w : 0;
            found->height = found->decoded ? h : 0;
        }
        return;
    }
    if (t->pixels) {
        found->texels = t->pixels;
        return;
    }
    found->renderTarget = true;
}

// The next level down: per-channel averages (rounded down) of 2 × 2 blocks, or of pairs when
// the level above is one texel wide or high.
void HalveLevel(const uint8_t* src, int w, int h, uint8_t* dst, int* outW, int* outH)
{
    // An odd last column or row is dropped: a width of 5 gives 2 texels, from columns 0–1 and 2–3.
    // The max keeps a side at 1 once it gets there, and the clamps below then make both sample
    // positions the same.
    const int tw = std::max(1, w / 2), th = std::max(1, h / 2);
    for (int y = 0; y < th; ++y) {
        const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (int x = 0; x < tw; ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const uint8_t* p[4] = {src + (size_t(y0) * w + x0) * 4, src + (size_t(y0) * w + x1) * 4,
                                   src + (size_t(y1) * w + x0) * 4, src + (size_t(y1) * w + x1) * 4};
            uint8_t* o = dst + (size_t(y) * tw + x) * 4;
            // Counts the distinct samples, so that a clamped position is not weighed twice. A 4 ×
            // 1 level has y0 == y1, giving n = 2 and averages of horizontal pairs.
            const int n = (x0 != x1 ? 2 : 1) * (y0 != y1 ? 2 : 1);
            for (int k = 0; k < 4; ++k) {
                int sum = p[0][k];
                if (x0 != x1) sum += p[1][k];
                if (y0 != y1) sum += p[2][k];
                if (x0 != x1 && y0 != y1) sum += p[3][k];
                o[k] = uint8_t(sum / n);
            }
        }
    }
    *outW = tw;
    *outH = th;
}

// The same reduction as HalveLevel for one float per texel: n grows with each distinct neighbour
// added, so the sum is divided by 1, 2 or 4.
void HalveLevelFloat(const float* src, int w, int h, float* dst, int* outW, int* outH)
{
    const int tw = std::max(1, w / 2), th = std::max(1, h / 2);
    for (int y = 0; y < th; ++y) {
        const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (int x = 0; x < tw; ++x) {
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            float sum = src[size_t(y0) * w + x0];
            int n = 1;
            if (x0 != x1) sum += src[size_t(y0) * w + x1], ++n;
            if (y0 != y1) sum += src[size_t(y1) * w + x0], ++n;
            if (x0 != x1 && y0 != y1) sum += src[size_t(y1) * w + x1], ++n;
            dst[size_t(y) * tw + x] = sum / float(n);
        }
    }
    *outW = tw;
    *outH = th;
}

// Builds each level from the one above it on the CPU and uploads it. Both texel layouts handled
// here take 4 bytes, which is why SetupD3DTexture allows mipmaps only for RGBA8 and R32F. Level 0
// must already have been uploaded by the caller.
void UploadMips(GfxTexture2D* texture, const void* texels, int w, int h, uint32_t levels, uint32_t format)
{
    // Level 0 is copied because the texels may be borrowed from the source or the pixel copy, and
    // the swap below turns this buffer into a write target. Both buffers keep the size of level 0,
    // enough for the smaller levels.
    std::vector<uint8_t> prev(static_cast<const uint8_t*>(texels),
                              static_cast<const uint8_t*>(texels) + size_t(w) * h * 4);
    std::vector<uint8_t> next(prev.size());
    for (uint32_t level = 1; level < levels && (w > 1 || h > 1); ++level) {
        int nw = 0, nh = 0;
        if (format == kTextureFormat_R32F)
            HalveLevelFloat(reinterpret_cast<const float*>(prev.data()), w, h, reinterpret_cast<float*>(next.data()),
                            &nw, &nh);
        else
            HalveLevel(prev.data(), w, h, next.data(), &nw, &nh);
        GR_D3D_Context->UpdateSubresource(texture, level, nullptr, next.data(), uint32_t(nw) * 4, 0);
        std::swap(prev, next);
        w = nw;
        h = nh;
    }
}

uint32_t MipLevels(const GPUTexture* t, uint32_t resourceFlags, int mipMode, int w, int h)
{
    const bool wanted = (resourceFlags & kResources_MayHaveMips) &&
                        (mipMode == 1 || (mipMode == 2 && (t->flags & kTexture_Mipmapped)));
    if (!wanted) return 1;
    uint32_t levels = 1;
    // Counts halvings of the longer side down to 1: 256 × 64 gives 9 levels. A mipLimit of 2 would
    // then cut that to 3, the base level plus two.
    for (int side = std::max(w, h); side > 1; side >>= 1) ++levels;
    if (t->mipLimit > 0) levels = std::min(levels, uint32_t(t->mipLimit) + 1);
    return levels;
}

// Reports a failed call through the HRESULT check; true when it succeeded.
bool Checked(GfxResult hr, const char* call)
{
    GR_CHECK(hr, call);
    return hr >= 0;
}

}  // namespace

// One instance is shared by the texture files and is constructed at the first call, so no start-up
// order has to be kept.
TextureGlobals& Textures()
{
    static TextureGlobals g;
    return g;
}

// Creates a record without touching the device. Render targets keep the exact size asked for and
// get no pixel copy, which is how FindTexels recognises them; other textures are rounded up to
// powers of two within maxTextureSize.
GPUTexture* CreateD3DTexture(int width, int height, int mipLimit, uint32_t createFlags, uint32_t format)
{
    GPUTexture* t = NewRecord();
    t->format = format;
    t->mipLimit = mipLimit;
    if (createFlags & kCreate_Mipmapped) t->flags |= kTexture_Mipmapped;
    if (createFlags & kCreate_KeepOnFlush) t->flags |= kTexture_KeepOnFlush;
    if (createFlags & kCreate_RenderTarget) {
        t->width = width;
        t->height = height;
        t->mipLimit = 0;
        if (createFlags & kCreate_Depth) t->flags |= kTexture_HasDepth;
        return t;
    }
    // The record comes back with size 0 × 0 and no pixels. FindTexels would take it for a render
    // target, but SetupD3DTexture stops at the zero width.
    if (width <= 0 || height <= 0) return t;
    const int cap = Textures().maxTextureSize;
    t->width = RoundToPowerOfTwo(width, cap);
    t->height = RoundToPowerOfTwo(height, cap);
    t->pixels = static_cast<uint32_t*>(
        MemoryManager::Alloc(size_t(t->width) * size_t(t->height) * 4 + 16, __FILE__, __LINE__, true));
    return t;
}

// The info receives the rounded size, not the size passed in: 300 × 200 pixels are reported as 512
// × 256 when the cap allows it. Callers need that size to work out texture coordinates.
GPUTexture* CreateD3DTextureFromPixels(const uint32_t* pixels, int width, int height, ImageInfo* info)
{
    GPUTexture* t = CreateD3DTexture(width, height, 0, 0, kTextureFormat_RGBA8);
    if (info) *info = ImageInfo{t->width, t->height, 32, kTextureFormat_RGBA8};
    UploadD3DTexturePixels(t, pixels, width, height);
    return t;
}

// Keeps the data pointer instead of copying, so the block must stay valid for the life of the
// record. FreeD3DTexture frees it unless it is marked as borrowed, lies in the data file or is a
// built-in image. Null is returned only for data too short or of no known kind; an unreadable
// header still yields a record.
GPUTexture* CreateD3DTextureFromImage(const uint8_t* data, uint32_t length, ImageInfo* info, bool scaled)
{
    if (!data || length < 4) return nullptr;
    const bool raw = HasMagic(data, length, "RAW ");
    const bool png = PNG_IsPNG(data, length);
    const bool page = Page_IsEngineFormat(data, length);
    if (!raw && !png && !page) return nullptr;
    GPUTexture* t = NewRecord();
    t->source = data;
    t->sourceLength = length;
    // The size that stays when the header cannot be read, so that callers get a valid record with
    // non-zero sides.
    t->width = 1;
    t->height = 1;
    int bits = 32;
    if (raw) {
        if (length >= kRawHeaderBytes) {
            t->width = int(ReadU32(data + 4));
            t->height = int(ReadU32(data + 8));
            if (ReadU32(data + 12) == 1) {
                t->format = kTextureFormat_B5G6R5;
                bits = 16;
            }
        } else {
            g_ReleaseLog->Output("an error occured\n");
        }
    } else {
        int w = 0, h = 0;
        const bool ok = png ? PNG_ReadHeader(data, length, &w, &h) : Page_ReadHeader(data, length, &w, &h);
        if (ok) {
            t->width = w;
            t->height = h;
        } else {
            g_ReleaseLog->Output("an error occured\n");
        }
        if (!scaled) t->flags |= kTexture_NotScalable;
    }
    if (info) *info = ImageInfo{t->width, t->height, bits, t->format};
    return t;
}

// Copies into the top-left corner of the pixel copy and crops whatever does not fit. The source is
// stepped by its own width and the destination by the texture's, so a cropped image still keeps
// its rows aligned.
void UploadD3DTexturePixels(GPUTexture* t, const uint32_t* pixels, int width, int height)
{
    if (!t || !pixels || !t->pixels || width <= 0 || height <= 0 || t->width <= 0 || t->height <= 0) return;
    if (t->format == kTextureFormat_B5G6R5) return;
    const int w = std::min(width, t->width), h = std::min(height, t->height);
    const size_t pitch = size_t(t->width);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = t->pixels + pitch * y;
        std::memcpy(row, pixels + size_t(width) * y, size_t(w) * 4);
        // Filtering at the edge reads one texel beyond the image; repeat the edge there.
        if (w < t->width) row[w] = row[w - 1];
    }
    // Repeats the last image row once below it, corner included. For 300 × 200 in 512 × 256, row
    // 200 copies row 199, and texel 300 of that row copies texel 299.
    if (h < t->height) {
        uint32_t* below = t->pixels + pitch * h;
        std::memcpy(below, below - pitch, size_t(w) * 4);
        if (w < t->width) below[w] = below[w - 1];
    }
    // Refreshes level 0 when device objects exist. Without them nothing is lost, since
    // SetupD3DTexture uploads the whole pixel copy later.
    if (t->resources && t->resources->texture && GR_D3D_Context)
        GR_D3D_Context->UpdateSubresource(t->resources->texture.Get(), 0, nullptr, t->pixels, uint32_t(t->width) * 4, 0);
}

// Sends part of the pixel copy to the device, so t->pixels must be changed before the call. False
// means only that there is no pixel copy; an empty rectangle or absent device objects count as
// success.
bool UpdateD3DTextureRect(GPUTexture* t, int x, int y, int width, int height)
{
    if (!t || !t->pixels) return false;
    // Clips to the texture: x = -8 with a width of 32 leaves columns 0 to 23.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(t->width, x + width), y1 = std::min(t->height, y + height);
    if (!t->resources || !t->resources->texture || !GR_D3D_Context || x1 <= x0 || y1 <= y0) return true;
    GfxBox box;
    box.left = uint32_t(x0);
    box.top = uint32_t(y0);
    box.right = uint32_t(x1);
    box.bottom = uint32_t(y1);
    // The source pointer starts at the clipped corner, but the pitch remains that of a full
    // texture row, because the rectangle lies inside the larger copy.
    GR_D3D_Context->UpdateSubresource(t->resources->texture.Get(), 0, &box, t->pixels + size_t(y0) * t->width + x0,
                                      uint32_t(t->width) * 4, 0);
    return true;
}

// Makes the device objects from scratch for the record. They are gathered in a local owner and
// handed to the record only at the end, so an early return drops the partial set and leaves the
// record's current resources as they were.
void SetupD3DTexture(GPUTexture* t, int mipMode)
{
    if (!t || !GR_D3D_Device || !GR_D3D_Context) return;
    // Checked on the record's own size before anything is decoded, so a forged header never
    // makes the decoder allocate for it.
    if (t->width > kMaxTextureDimension || t->height > kMaxTextureDimension) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      t->width, t->height, kMaxTextureDimension);
        Window_ShowMessage(text);
        return;
    }
    FoundTexels found;
    FindTexels(t, &found);
    // Tested again because the decoded size can differ from the record's: a refused image gives 0
    // × 0, and global scaling can make a PNG smaller.
    if (found.width <= 0 || found.height <= 0 || found.width > kMaxTextureDimension ||
        found.height > kMaxTextureDimension)
        return;
    FormatInfo fmt;
    if (!MapFormat(t->format, &fmt)) return;
    auto res = std::make_unique<D3DTextureResources>();
    // Render targets are left out because they have no texels from which lower levels could be
    // computed.
    if (!found.renderTarget && (t->format == kTextureFormat_RGBA8 || t->format == kTextureFormat_R32F))
        res->flags |= kResources_MayHaveMips;
    const uint32_t levels = MipLevels(t, res->flags, mipMode, found.width, found.height);

    GfxTexture2DDesc& d = res->desc;
    d.width = uint32_t(found.width);
    d.height = uint32_t(found.height);
    d.mipLevels = levels;
    d.arraySize = 1;
    d.format = fmt.format;
    d.sampleDesc.count = 1;
    d.sampleDesc.quality = 0;
    d.usage = GfxUsage::Default;
    d.bindFlags = GFX_BIND_SHADER_RESOURCE;
    if (found.renderTarget) {
        uint32_t quality = 0;
        if (g_MultisampleLevel != 0) {
            Checked(GR_D3D_Device->CheckMultisampleQualityLevels(fmt.format, uint32_t(g_MultisampleLevel), &quality),
                    "GR_D3D_Device->CheckMultisampleQualityLevels");
        }
        // With multisampling, drawing goes to a separate surface and the plain texture is only
        // sampled; EnsureD3DTexture resolves the one into the other. Without it, the plain texture
        // is both drawn to and sampled, so it needs the render-target binding itself.
        if (quality > 0) {
            GfxTexture2DDesc md = d;
            md.sampleDesc.count = uint32_t(g_MultisampleLevel);
            md.bindFlags = GFX_BIND_RENDER_TARGET;
            if (Checked(GR_D3D_Device->CreateTexture2D(&md, nullptr, res->multisample.Put()),
                        "GR_D3D_Device->CreateTexture2D"))
                res->flags |= kResources_Multisampled;
        } else {
            d.bindFlags |= GFX_BIND_RENDER_TARGET;
        }
    }
    if (!Checked(GR_D3D_Device->CreateTexture2D(&d, nullptr, res->texture.Put()), "GR_D3D_Device->CreateTexture2D"))
        return;
    if (found.texels) {
        GR_D3D_Context->UpdateSubresource(res->texture.Get(), 0, nullptr, found.texels,
                                          uint32_t(found.width) * fmt.bytes, 0);
        if (levels > 1) UploadMips(res->texture.Get(), found.texels, found.width, found.height, levels, t->format);
    }
    if (levels > 1) res->flags |= kResources_HasMips;
    Checked(GR_D3D_Device->CreateShaderResourceView(res->texture.Get(), res->view.Put()),
            "GR_D3D_Device->CreateShaderResourceView");
    if (found.renderTarget) {
        GfxTexture2D* target = res->multisample ? res->multisample.Get() : res->texture.Get();
        Checked(GR_D3D_Device->CreateRenderTargetView(target, res->targetView.Put()),
                "GR_D3D_Device->CreateRenderTargetView");
        if (t->flags & kTexture_HasDepth) {
            GfxTexture2DDesc dd = d;
            dd.mipLevels = 1;
            dd.format = GfxFormat::D24_UNorm_S8_UInt;
            dd.bindFlags = GFX_BIND_DEPTH_STENCIL;
            // A depth surface must have the same sample count as the colour target it is bound
            // with.
            if (res->multisample) dd.sampleDesc.count = uint32_t(g_MultisampleLevel);
            if (Checked(GR_D3D_Device->CreateTexture2D(&dd, nullptr, res->depth.Put()), "GR_D3D_Device->CreateTexture2D"))
                Checked(GR_D3D_Device->CreateDepthStencilView(res->depth.Get(), res->depthView.Put()),
                        "GR_D3D_Device->CreateDepthStencilView");
        }
    }
    // Remembers which device made these objects; EnsureD3DTexture rebuilds them once the global
    // generation differs.
    res->generation = GR_D3D_DeviceGeneration;
    delete t->resources;
    t->resources = res.release();
    // The flag pairs each "unpacked" line with one "flushed" line. It is set even at debug level
    // 0, so raising the level later does not report objects made before.
    if (!(t->flags & kTexture_Reported)) {
        t->flags |= kTexture_Reported;
        if (Texture_GetDebugLevel() != 0) Texture_LogUnpacked(t);
    }
}

// Needs a non-null record. The source and the pixel copy stay, which is what allows a later
// rebuild.
void Texture_ReleaseResources(GPUTexture* t)
{
    if (t->flags & kTexture_Reported) {
        t->flags &= ~kTexture_Reported;
        if (Texture_GetDebugLevel() != 0) Texture_LogFlushed(t);
    }
    delete t->resources;
    t->resources = nullptr;
}

// The gate to pass before using a texture's device objects. If the setup fails, resources stays
// null, so callers must still test it, and the next call tries again.
void EnsureD3DTexture(GPUTexture* t, bool resolve, int mipMode)
{
    if (!t) return;
    D3DTextureResources* res = t->resources;
    bool remake = !res || res->generation != GR_D3D_DeviceGeneration;
    // Existing mipmaps must match what the mode asks for. Mode 0 leaves want false, so a texture
    // that has mipmaps is rebuilt without them; -1 skips the comparison and accepts either.
    if (!remake && mipMode != -1) {
        const bool may = res->flags & kResources_MayHaveMips;
        bool want = false;
        if (mipMode == 1) want = may;
        else if (mipMode == 2) want = may && (t->flags & kTexture_Mipmapped);
        remake = want != bool(res->flags & kResources_HasMips);
    }
    if (remake) {
        if (res) Texture_ReleaseResources(t);
        SetupD3DTexture(t, mipMode);
        res = t->resources;
    }
    // Shaders sample the plain texture, so newer multisampled drawing has to be resolved into it
    // first. Clearing the flag avoids resolving again until something is drawn.
    if (resolve && res && (res->flags & kResources_MultisampleNewer) && res->multisample && GR_D3D_Context) {
        GR_D3D_Context->ResolveSubresource(res->texture.Get(), 0, res->multisample.Get(), 0, res->desc.format);
        res->flags &= ~kResources_MultisampleNewer;
    }
}

void PrefetchD3DTexture(GPUTexture* t)
{
    if (!t) return;
    EnsureD3DTexture(t, true, int(GPUState_GetSamplerState(0, GPU_SS_MIPENABLE)));
}

// Takes the texture out of the vertex builder and the target levels before its device objects go,
// so neither is left referring to deleted views. The record itself stays in the list.
void FlushD3DTexture(GPUTexture* t)
{
    if (!t) return;
    VertexBuilder_ForgetTexture(t);
    Texture_RemoveFromLevels(t);
    Texture_ReleaseResources(t);
}

void FlushAllD3DTextures(bool all)
{
    // Stepping through next during the loop works because flushing does not unlink records.
    for (GPUTexture* t = Textures().first; t; t = t->next)
        if (all || !(t->flags & kTexture_KeepOnFlush)) FlushD3DTexture(t);
}

// Frees the record and what it owns. It refuses with a script error while the texture is a colour
// target of any level up to the current one; the screen texture is exempt from that test.
void FreeD3DTexture(GPUTexture* t)
{
    if (!t) return;
    TextureGlobals& g = Textures();
    if (t != g.screen) {
        for (int level = 0; level <= g.currentLevel; ++level)
            for (GPUTexture* c : g.levels[level].colour)
                if (c == t) {
                    VM_ErrorMessage("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                    return;
                }
    }
    VertexBuilder_ForgetTexture(t);
    Texture_RemoveFromLevels(t);
    // Stages are cleared before the resources are released, so that no stage keeps a pointer to
    // the deleted record.
    for (int s = 0; s < kTextureStages; ++s)
        if (g.stages[s] == t) {
            BindD3DTexture(s, nullptr, true);
            g.stages[s] = nullptr;  // also without a device, which the binding needs
        }
    Texture_ReleaseResources(t);
    // The encoded source is freed only when it was handed over: borrowed blocks, blocks inside the
    // data file and built-in images belong to others.
    if (t->source && !(t->flags & kTexture_BorrowedSource) && !Code_IsInDataFile(t->source) &&
        !BuiltinImages_Contains(t->source))
        MemoryManager::Free(const_cast<uint8_t*>(t->source));
    MemoryManager::Free(t->pixels);
    // Walks the links rather than the records, so that removing the first record needs no special
    // case.
    for (GPUTexture** p = &g.first; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            break;
        }
    if (g.white == t) g.white = nullptr;
    if (g.screen == t) g.screen = nullptr;
    delete t;
}

GPUTexture* Texture_First() { return Textures().first; }
