#pragma once
// What the sprite draw files share: frame wrapping, the view culling test and the source of a
// bitmap frame on its page.
#include <cstdint>

class CSprite;
struct GPUTexture;

// s wrapped into [0, n); n > 0.
inline int32_t SpriteDraw_Wrap(int32_t s, int32_t n)
{
    const int32_t i = s % n;
    return i < 0 ? i + n : i;
}

// A real sub-image as an integer, rounded down or toward zero; out-of-range values saturate.
int32_t SpriteDraw_Floor(double value);
int32_t SpriteDraw_Trunc(double value);

// True when the circle of radius r around (x, y) is to be left out of the view.
bool SpriteDraw_Culled(float x, float y, float r);

// A bitmap frame's place on its page: the crop offsets and size within the frame, the position
// on the page and the reciprocals of the page texture's size. False when the page is missing.
struct SpriteFrameSource {
    GPUTexture* texture = nullptr;
    float xoff = 0, yoff = 0, cw = 0, ch = 0, px = 0, py = 0;
    float invWidth = 0, invHeight = 0;
};
bool SpriteDraw_FrameSource(const CSprite* sprite, int32_t frame, SpriteFrameSource* out);
