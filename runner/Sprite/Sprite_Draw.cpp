// The CSprite draws: frame selection, culling, and dispatch by kind to the vector drawer, the
// skeleton drawer, nine-slice drawing or the page quad drawers.
#include <algorithm>
#include <cmath>

#include "runner/Debug/Profiler.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Script/ScriptError.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawInternal.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

const char* NameOf(const CSprite* s) { return s->name ? s->name : "<undefined>"; }

void LogFailure(const CSprite* s, int number)
{
    if (number == 0)
        Log_Printf("Error attempting to draw sprite %s\n", NameOf(s));
    else
        Log_Printf("Error attempting to draw sprite (%d) %s\n", number, NameOf(s));
}

void RefuseNineSlice()
{
    VM_Error("This function can't be used to draw sprites that have nine-slice drawing enabled");
}

bool NineSliceOn(const CSprite* s) { return s->nineSlice && s->nineSlice->enabled; }

TexturePageEntry* EntryAt(const CSprite* s, int32_t frame)
{
    return size_t(frame) < s->entries.size() ? const_cast<TexturePageEntry*>(s->entries[size_t(frame)]) : nullptr;
}

int32_t TextureAt(const CSprite* s, int32_t frame)
{
    return size_t(frame) < s->textures.size() ? s->textures[size_t(frame)] : -1;
}

// Each bitmap draw below: through the frame's page entry when the sprite has entries, else
// through its whole texture; the numbers are the log lines of the two failures.
template <class EntryDraw, class PageDraw>
void DrawBitmap(const CSprite* s, int32_t frame, int entryFailure, int textureFailure, EntryDraw entryDraw,
                PageDraw pageDraw)
{
    if (!s->entries.empty()) {
        TexturePageEntry* e = EntryAt(s, frame);
        if (!e || !entryDraw(e)) LogFailure(s, entryFailure);
    } else if (!pageDraw(TextureAt(s, frame))) {
        LogFailure(s, textureFailure);
    }
}

float ScaledRadius(const CSprite* s, float xscale, float yscale)
{
    return std::max(std::fabs(float(s->cullRadius) * xscale), std::fabs(float(s->cullRadius) * yscale));
}
}  // namespace

namespace {
// After culling, the transformed draw of Draw and DrawInstance; failures are log line numbers.
void DrawTransformed(CSprite* s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha, int entryFailure, int textureFailure)
{
    if (s->kind == SPRITE_KIND_VECTOR) {
        s->DrawVector(frame, float(s->xOrigin), float(s->yOrigin), x, y, xscale, yscale, angle, colour, alpha);
    } else if (NineSliceOn(s)) {
        s->nineSlice->Draw(x, y, float(s->width) * xscale, float(s->height) * yscale, angle, colour, alpha, frame, s,
                           false);
    } else {
        const float xo = float(s->xOrigin), yo = float(s->yOrigin), radians = angle * kDegToRad;
        DrawBitmap(
            s, frame, entryFailure, textureFailure,
            [&](TexturePageEntry* e) {
                return TexturePageEntry_DrawExt(e, xo, yo, x, y, xscale, yscale, radians, colour, alpha);
            },
            [&](int id) { return TexturePage_DrawExt(id, xo, yo, x, y, xscale, yscale, radians, colour, alpha); });
    }
}

// After culling, the unscaled draw of DrawSimple and DrawInstanceSimple; nine-slice drawing
// takes its own frame.
void DrawPlain(CSprite* s, int32_t frame, int32_t nineSliceFrame, float x, float y, int entryFailure,
               int textureFailure)
{
    if (s->kind == SPRITE_KIND_VECTOR) {
        s->DrawVector(frame, float(s->xOrigin), float(s->yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    } else if (NineSliceOn(s)) {
        s->nineSlice->Draw(x, y, float(s->width), float(s->height), 0, 0xFFFFFFFF, 1, nineSliceFrame, s, false);
    } else {
        const float left = x - float(s->xOrigin), top = y - float(s->yOrigin);
        DrawBitmap(
            s, frame, entryFailure, textureFailure,
            [&](TexturePageEntry* e) { return TexturePageEntry_DrawSimple(e, left, top); },
            [&](int id) { return TexturePage_DrawSimple(id, left, top); });
    }
}
}  // namespace

void CSprite::Draw(float subImage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDraw);
    if (frameCount <= 0 || (sequence && subImage < 0)) return;
    if (kind == SPRITE_KIND_SKELETON)
        return SkeletonSprite_DrawFrame(this, subImage, x, y, xscale, yscale, angle, colour, alpha);
    if (SpriteDraw_Culled(x, y, ScaledRadius(this, xscale, yscale))) return;
    const int32_t frame = SpriteDraw_Wrap(SpriteDraw_Floor(subImage), frameCount);
    DrawTransformed(this, frame, x, y, xscale, yscale, angle, colour, alpha, 0, 0);
}

void CSprite::DrawInstance(CInstance* inst)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDraw);
    if (frameCount <= 0 || !inst) return;
    const float x = inst->x, y = inst->y, xs = inst->imageXScale, ys = inst->imageYScale;
    if (kind == SPRITE_KIND_SKELETON)
        return SkeletonSprite_DrawInstanceFrame(this, inst, xs, ys, inst->imageAngle, inst->imageBlend, inst->imageAlpha);
    if (SpriteDraw_Culled(x, y, ScaledRadius(this, xs, ys))) return;
    const int32_t frame = SpriteDraw_Wrap(SpriteDraw_Trunc(inst->GetImageIndex()), frameCount);
    DrawTransformed(this, frame, x, y, xs, ys, inst->imageAngle, inst->imageBlend, inst->imageAlpha, 3, 4);
}

void CSprite::DrawSimple(int32_t subImage, float x, float y)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDrawSimple);
    if (frameCount <= 0 || (sequence && subImage < 0)) return;
    if (kind == SPRITE_KIND_SKELETON) return SkeletonSprite_DrawSimpleFrame(this, subImage, x, y);
    if (SpriteDraw_Culled(x, y, float(cullRadius))) return;
    const int32_t frame = SpriteDraw_Wrap(subImage, frameCount);
    DrawPlain(this, frame, frame, x, y, 7, 6);
}

void CSprite::DrawInstanceSimple(CInstance* inst)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDrawSimple);
    if (frameCount <= 0 || !inst) return;
    const float x = inst->x, y = inst->y;
    if (kind == SPRITE_KIND_SKELETON) return SkeletonSprite_DrawInstanceFrame(this, inst, 1, 1, 0, 0xFFFFFFFF, 1);
    if (SpriteDraw_Culled(x, y, float(cullRadius))) return;
    const float index = inst->GetImageIndex();
    const int32_t frame = SpriteDraw_Wrap(SpriteDraw_Trunc(index), frameCount);
    // The nine-slice branch truncates the wrapped real value.
    DrawPlain(this, frame, SpriteDraw_Trunc(Sprite_WrapFrame(index, float(frameCount))), x, y, 9, 8);
}

void CSprite::DrawStretched(int32_t subImage, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    if (frameCount <= 0 || (sequence && subImage < 0)) return;
    if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
    const int32_t frame = SpriteDraw_Wrap(subImage, frameCount);
    const float xs = w / float(width), ys = h / float(height);
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
    } else if (kind == SPRITE_KIND_SKELETON) {
        return;
    } else if (NineSliceOn(this)) {
        nineSlice->Draw(x, y, w, h, 0, colour, alpha, frame, this, true);
    } else {
        DrawBitmap(
            this, frame, 10, 11,
            [&](TexturePageEntry* e) { return TexturePageEntry_DrawExt(e, 0, 0, x, y, xs, ys, 0, colour, alpha); },
            [&](int id) { return TexturePage_DrawExt(id, 0, 0, x, y, xs, ys, 0, colour, alpha); });
    }
}

void CSprite::DrawPart(int32_t subImage, float left, float top, float partWidth, float partHeight, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha)
{
    if (frameCount <= 0 || (sequence && subImage < 0) || kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) return RefuseNineSlice();
    const int32_t frame = SpriteDraw_Wrap(subImage, frameCount);
    DrawBitmap(
        this, frame, 12, 13,
        [&](TexturePageEntry* e) {
            return TexturePageEntry_DrawPart(e, left, top, partWidth, partHeight, x, y, xscale, yscale, 0, colour,
                                             alpha);
        },
        [&](int id) {
            return TexturePage_DrawPart(id, left, top, partWidth, partHeight, x, y, xscale, yscale, 0, colour, alpha);
        });
}

void CSprite::DrawGeneral(int32_t subImage, float left, float top, float partWidth, float partHeight, float x,
                          float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha)
{
    if (frameCount <= 0 || (sequence && subImage < 0) || kind != SPRITE_KIND_BITMAP) return;
    const float a = angle * kDegToRad;
    if (!GR_SkipCulling) {
        // The part's own circle, about its centre.
        const float s = std::max(xscale, yscale);
        const float ca = std::cos(a), sa = std::sin(a);
        const float cx = x + (ca * partWidth / 2 + sa * partHeight / 2) * s;
        const float cy = y - (sa * partWidth / 2 - ca * partHeight / 2) * s;
        const float r = std::sqrt(partWidth * partWidth + partHeight * partHeight) *
                        std::max(std::fabs(xscale), std::fabs(yscale)) * 0.5f;
        if (SpriteDraw_Culled(cx, cy, r)) return;
    }
    if (NineSliceOn(this)) return RefuseNineSlice();
    const int32_t frame = SpriteDraw_Wrap(subImage, frameCount);
    DrawBitmap(
        this, frame, 14, 15,
        [&](TexturePageEntry* e) {
            return TexturePageEntry_DrawGeneral(e, left, top, partWidth, partHeight, x, y, xscale, yscale, a, c1, c2,
                                                c3, c4, alpha);
        },
        [&](int id) {
            return TexturePage_DrawGeneral(id, left, top, partWidth, partHeight, x, y, xscale, yscale, a, c1, c2, c3,
                                           c4, alpha);
        });
}

void CSprite::DrawPos(int32_t subImage, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha)
{
    if (frameCount <= 0 || (sequence && subImage < 0) || kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) return RefuseNineSlice();
    if (entries.empty()) return;
    TexturePageEntry* e = EntryAt(this, SpriteDraw_Wrap(subImage, frameCount));
    if (!e || !TexturePageEntry_DrawPos(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) LogFailure(this, 5);
}

void CSprite::DrawTiled(int32_t subImage, float x, float y, float xscale, float yscale, bool tileAcross,
                        bool tileDown, float regionX, float regionY, float regionWidth, float regionHeight,
                        uint32_t colour, float alpha)
{
    if (frameCount <= 0 || (sequence && subImage < 0) || kind == SPRITE_KIND_SKELETON) return;
    const int32_t frame = SpriteDraw_Wrap(subImage, frameCount);
    if (kind == SPRITE_KIND_VECTOR) {
        DrawVectorTiled(frame, x, y, xscale, yscale, tileAcross, tileDown, regionX, regionY, regionWidth,
                        regionHeight, colour, alpha);
        return;
    }
    if (NineSliceOn(this)) return RefuseNineSlice();
    const float xo = float(xOrigin), yo = float(yOrigin);
    // Page entries tile over the visible area; whole textures over the region given.
    DrawBitmap(
        this, frame, 16, 17,
        [&](TexturePageEntry* e) {
            return TexturePageEntry_DrawTiled(e, xo, yo, x, y, xscale, yscale, tileAcross, tileDown, colour, alpha);
        },
        [&](int id) {
            return TexturePage_DrawTiled(id, xo, yo, x, y, xscale, yscale, tileAcross, tileDown, regionX, regionY,
                                         regionWidth, regionHeight, colour, alpha);
        });
}
