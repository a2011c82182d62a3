#pragma once
// Sprites made and changed while the game runs: added from image files or URLs, replaced,
// duplicated and assigned. New sprites take the next slot (slots are never recycled).
#include <cstdint>

// The new index, or -1 (no slot left behind) when the file is missing or does not decode. A URL
// answers its index at once; the image arrives with asynchronous event 60.
int32_t Sprite_Add(const char* file, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
// False right away for a URL (the download replaces it later), and for a file that is missing
// or does not decode (the sprite is then left cleared).
bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
// A copy with its own bitmaps and pages; -1 for a missing sprite.
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t dest, int32_t source);
