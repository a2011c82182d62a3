#pragma once
// Sprite frames written as PNG files, and page textures made resident or released.
#include <cstdint>

class CSprite;

// Frame `frame` as one PNG; logs and answers false when the frame has no bitmap.
bool Sprite_SaveFrame(const CSprite& sprite, int32_t frame, const char* file);
// Every frame side by side on opaque black; nothing is written when a frame has no bitmap.
bool Sprite_SaveStrip(const CSprite& sprite, const char* file);

// The page textures of a sprite made resident (prefetch) or released after the pending batch
// is drawn. `caller` prefixes the log lines. 0 done; -1 for a sprite kind without pages here.
int32_t Sprite_SetResidency(CSprite& sprite, bool prefetch, const char* caller);
