#pragma once
// Sprites whose image is downloaded: the slot exists at once, 1 x 1 and empty, and is filled
// when the request finishes (asynchronous event 60, on the main thread).
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// One per pending download; freed by the request's release routine.
struct SpriteImageRequest {
    int32_t index = -1;
    int32_t frames = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    uint32_t options = 0;  // SPRITE_REQUEST_* bits
};
constexpr uint32_t SPRITE_REQUEST_PRECISE = 1, SPRITE_REQUEST_TRANSPARENT = 2, SPRITE_REQUEST_SMOOTH = 4,
                   SPRITE_REQUEST_PRELOAD = 8;

bool Sprite_IsUrl(const char* file);
void Sprite_StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool transparent,
                          bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
// A new empty slot and the request record that will fill it (for callers that start the download
// themselves); the slot's index is also written to outIndex.
SpriteImageRequest* Sprite_CreateAsync(int32_t* outIndex, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                                       uint32_t options);
// The request's process routine: decodes what arrived into the sprite and makes the event's map.
int32_t Sprite_OnImageLoaded(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);
// The request's release routine: frees its SpriteImageRequest.
void Sprite_ReleaseImageRequest(HTTP_REQ_CONTEXT* request);
// A new "__newsprite<n>" sprite from JPEG, GIF or PNG bytes on the calling thread; -1, and no
// slot left behind, when they do not decode.
int32_t Sprite_AddFromImageData(const void* data, int32_t length, int32_t frames, bool removeBack, bool smooth,
                                int32_t xOrigin, int32_t yOrigin);
