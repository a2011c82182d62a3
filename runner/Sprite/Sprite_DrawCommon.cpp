/*
 * Turns real sub-images into integers, decides whether a circle can be left out of the view, and
 * finds where a bitmap frame lies on its texture. Callers round first and then wrap into the frame
 * range. Nothing is kept between calls, but culling reads the current visible bounds and active
 * camera, so its answer holds only for the view set at that moment.
 */
#include "runner/Sprite/Sprite_DrawInternal.h"

#include <cmath>
#include <limits>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Platform/Console.h"
#include "runner/Sprite/Sprite.h"

namespace {
int32_t Saturate(double v)
{
    // Converting NaN or an out-of-range double to int32_t is undefined behaviour. NaN fails both
    // comparisons below, so it has to be caught first.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}
}  // namespace

int32_t SpriteDraw_Floor(double value) { return Saturate(std::floor(value)); }
int32_t SpriteDraw_Trunc(double value) { return Saturate(std::trunc(value)); }

bool SpriteDraw_Culled(float x, float y, float r)
{
    const FloatRect& box = Graphics_GetVisibleBounds();
    if (GR_SkipCulling) return false;
    // The radius must reach each side of the box: with x = -10 and a left side at 0, r = 12 passes
    // and r = 8 does not. A NaN position or radius fails here.
    if (r >= box.y1 - y && r >= y - box.y2 && r >= box.x1 - x && r >= x - box.x2) return false;
    // A perspective camera sees beyond the flat box.
    if (Game_IsNewFormat()) {
        const CCamera* camera = Camera_GetActive();
        if (camera && !camera->Is2D()) return false;
    }
    return true;
}

bool SpriteDraw_FrameSource(const CSprite* sprite, int32_t frame, SpriteFrameSource* out)
{
    // A negative frame becomes a huge index and fails the size checks below.
    const size_t f = size_t(frame);
    TexturePage* page = nullptr;
    if (!sprite->entries.empty()) {
        const TexturePageEntry* e = f < sprite->entries.size() ? sprite->entries[f] : nullptr;
        if (!e || !TexturePage_Exists(e->texture)) return false;
        page = TexturePage_Get(e->texture);
        out->xoff = e->xOffset, out->yoff = e->yOffset, out->cw = e->cropWidth, out->ch = e->cropHeight;
        out->px = e->x, out->py = e->y;
    } else {
        const int32_t id = f < sprite->textures.size() ? sprite->textures[f] : -1;
        if (!TexturePage_Exists(id)) return false;
        page = TexturePage_Get(id);
        // A whole texture has no crop, so the frame starts at 0, 0 and spans the sprite's full
        // size.
        out->xoff = out->yoff = out->px = out->py = 0;
        out->cw = float(sprite->width), out->ch = float(sprite->height);
    }
    // Some fields may already have been written when this returns false, so the output is usable
    // only after true.
    if (!page || !page->texture) return false;
    out->texture = page->texture;
    out->invWidth = page->invWidth, out->invHeight = page->invHeight;
    return true;
}
