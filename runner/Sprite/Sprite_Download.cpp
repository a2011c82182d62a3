/*
 * Turns encoded image bytes, from memory or from an HTTP transfer, into sprites. Both routes
 * describe the job in a SpriteImageRequest and share one decoder. For a download the request
 * travels as the transfer's user data: the loaded callback fills the sprite and a map for the
 * image event, and the release callback frees the request.
 */
#include "runner/Sprite/Sprite_Download.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/Networking/LoadSave_Http.h"
#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Platform/Console.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_Direct.h"

namespace {

bool Decode(CSprite* sprite, const SpriteImageRequest& r, const uint8_t* data, size_t size)
{
    const bool precise = r.options & SPRITE_REQUEST_PRECISE, transparent = r.options & SPRITE_REQUEST_TRANSPARENT,
               smooth = r.options & SPRITE_REQUEST_SMOOTH;
    // Null pixels count as a failed load. Alpha is kept exactly when transparency was not asked
    // for.
    const auto load = [&](const uint32_t* pixels, int w, int h) {
        return pixels && sprite->LoadFromPixels(pixels, w, h, r.frames, precise, transparent, smooth, r.xOrigin,
                                                r.yOrigin, !transparent);
    };
    int w = 0, h = 0;
    // The size is tested first in each branch, so the signature bytes are read only when they
    // exist.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        const std::vector<uint32_t> pixels = ReadJPEG(data, size, &w, &h);
        if (!pixels.empty() && load(pixels.data(), w, h)) return true;
    }
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
        const std::vector<uint32_t> pixels = ReadGIF(data, size, &w, &h);
        if (!pixels.empty() && load(pixels.data(), w, h)) return true;
    }
    if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) {
        const uint32_t* pixels = DecodePNG(data, size, &w, &h, false);
        // The result is stored so that ReleasePNG() runs after the pixels have been used, on
        // success and failure alike.
        const bool loaded = load(pixels, w, h);
        ReleasePNG();
        return loaded;
    }
    return false;
}

}  // namespace

void Sprite_ReleaseImageRequest(HTTP_REQ_CONTEXT* request)
{
    delete static_cast<SpriteImageRequest*>(request->userData);
    // Cleared so that a second call would delete null, which does nothing.
    request->userData = nullptr;
}

int32_t Sprite_AddFromImageData(const void* data, int32_t length, int32_t frames, bool removeBack, bool smooth,
                                int32_t xOrigin, int32_t yOrigin)
{
    if (!data || length <= 0) return -1;
    const uint32_t options = (removeBack ? SPRITE_REQUEST_TRANSPARENT : 0u) | (smooth ? SPRITE_REQUEST_SMOOTH : 0u);
    int32_t index = -1;
    // Used here only to make the slot and the record; the unique_ptr frees the record on return.
    // Neither the precise nor the preload bit is set.
    const std::unique_ptr<SpriteImageRequest> r(Sprite_CreateAsync(&index, xOrigin, yOrigin, frames, options));
    CSprite* sprite = Sprite_Get(index);
    if (!sprite || !Decode(sprite, *r, static_cast<const uint8_t*>(data), size_t(length))) {
        // The slot was appended just above, so it is still the last one and can be taken away
        // again.
        Sprite_DropLast();
        return -1;
    }
    Sprite_Rebind(index);
    return index;
}

bool Sprite_IsUrl(const char* file) { return Http_IsWebUrl(file); }

void Sprite_StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool transparent,
                          bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    const uint32_t options = (precise ? SPRITE_REQUEST_PRECISE : 0u) | (transparent ? SPRITE_REQUEST_TRANSPARENT : 0u) |
                             (smooth ? SPRITE_REQUEST_SMOOTH : 0u) | (preload ? SPRITE_REQUEST_PRELOAD : 0u);
    auto* r = new SpriteImageRequest{index, frames, xOrigin, yOrigin, options};
    g_HttpErrorLog = true;
    // A negative answer means the request did not start, so the record is freed here; otherwise
    // that is left to the release callback.
    if (LoadSave_HttpGetRequest(url, Sprite_OnImageLoaded, Sprite_ReleaseImageRequest, r) < 0) delete r;
}

SpriteImageRequest* Sprite_CreateAsync(int32_t* outIndex, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                                       uint32_t options)
{
    const int32_t index = Sprite_CreateEmpty();
    if (outIndex) *outIndex = index;
    // The caller owns the returned record.
    return new SpriteImageRequest{index, frames, xOrigin, yOrigin, options};
}

int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex)
{
    const auto* r = static_cast<const SpriteImageRequest*>(user);
    const int32_t status = request->status.load();
    const size_t size = request->data ? size_t(request->received.load()) : 0;
    // A transfer that broke off holds part of an image at best.
    const bool whole = size > 0 && !LoadSave_HttpFailed(request);
    *mapIndex = DsMap_CreateWithPairs({{"filename", 0, request->url ? request->url : ""},
                                       {"id", double(r->index), nullptr},
                                       {"http_status", double(status), nullptr},
                                       {"status", whole ? 0.0 : -1.0, nullptr}});
    // Looked up by index again because the sprite may have been deleted during the transfer. The
    // map was filled before decoding, so its status tells of the transfer and not of the decoding.
    CSprite* sprite = Sprite_Get(r->index);
    if (status == 200 && whole && sprite) {
        if (!Decode(sprite, *r, request->data, std::min(size, size_t(request->capacity))))
            g_ReleaseLog->Output("Failed to decode data in Sprite_Add %s\n", request->url ? request->url : "");
    }
    // Done after a failed decode too, since a load may have cleared the sprite before failing.
    Sprite_Rebind(r->index);
    Room_MarkSpriteInstancesDirty(r->index);
    return ASYNC_EVENT_IMAGE_LOADED;
}
