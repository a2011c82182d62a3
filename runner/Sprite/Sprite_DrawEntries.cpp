/*
 * Draws a sprite given by index: the sub-image is settled first, then the sprite is looked up, and
 * a failed lookup raises the error and leaves nothing to draw.
 */
#include "runner/Sprite/Sprite_DrawEntries.h"

#include "runner/Object/Instance.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawInternal.h"
#include "runner/Sprite/Sprite_Instance.h"

namespace {
CSprite* Find(int32_t sprite)
{
    CSprite* s = Sprite_Get(sprite);
    if (!s) VM_Error("Unable to render sprite %d\n", sprite);
    return s;
}

int32_t SubImageFor(CInstance* self, int32_t subImage)
{
    // Without self a negative value passes through, and the sprite's own draw wraps it or, for a
    // sequence, ignores it.
    return subImage < 0 && self ? SpriteDraw_Trunc(Instance_GetImageIndex(self)) : subImage;
}
}  // namespace

void Draw_Sprite(CInstance* self, int32_t sprite, int32_t subImage, float x, float y)
{
    subImage = SubImageFor(self, subImage);
    if (CSprite* s = Find(sprite)) s->DrawSimple(subImage, x, y);
}

void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t subImage, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha)
{
    subImage = SubImageFor(self, subImage);
    if (CSprite* s = Find(sprite))
        s->Draw(float(subImage), x, y, xscale, yscale, angle, uint32_t(colour) & 0xFFFFFF, alpha);
}
