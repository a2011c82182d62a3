#pragma once
// The sprite draws compiled game code calls directly, with typed arguments. A negative
// sub-image takes self's image_index truncated; an unknown sprite raises
// "Unable to render sprite %d\n".
#include <cstdint>

class CInstance;

void Draw_Sprite(CInstance* self, int32_t sprite, int32_t subImage, float x, float y);
void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t subImage, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha);
