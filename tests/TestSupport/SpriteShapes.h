#pragma once
// Sprites made in code for collision and instance tests: a size, an origin, a frame count and
// at most one mask (used for every frame), installed in the real sprite table.
#include <cstdint>
#include <vector>

#include "runner/Sprite/Sprite.h"

struct SpriteShape {
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t frameCount = 1;
    // Image-space box, right and bottom inside.
    float bbox[4] = {0, 0, 0, 0};
    bool precise = false;
    bool rotatedRect = false;
    // width x height bytes, 1 solid; empty: no built mask (the whole box is solid).
    std::vector<uint8_t> mask;
};

// A size x size square filling its box.
inline SpriteShape Sprite_Square(int32_t size, int32_t ox = 0, int32_t oy = 0)
{
    SpriteShape s;
    s.width = s.height = size;
    s.bbox[2] = s.bbox[3] = float(size - 1);
    s.xOrigin = ox;
    s.yOrigin = oy;
    return s;
}

// Appends the shape to the table; its index.
inline int32_t Sprite_Install(const SpriteShape& shape)
{
    const int32_t index = Sprite_CreateEmpty();
    CSprite* s = Sprite_Get(index);
    s->width = shape.width;
    s->height = shape.height;
    s->xOrigin = shape.xOrigin;
    s->yOrigin = shape.yOrigin;
    s->frameCount = shape.frameCount;
    for (int i = 0; i < 4; ++i) s->bbox[i] = shape.bbox[i];
    s->precise = shape.precise;
    s->rotatedRect = shape.rotatedRect;
    if (!shape.mask.empty()) {
        s->masks.assign(1, CollisionMask{shape.mask});
        s->masksBuilt = true;
    }
    return index;
}
