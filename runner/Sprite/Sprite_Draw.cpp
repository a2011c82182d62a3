// The CSprite draws: frame selection, culling, and the kinds' draws: the vector drawer, the
// skeleton drawer, nine-slice drawing or the page quad drawers.
#include <algorithm>
#include <cmath>

#include "runner/Base/Profiler.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_DrawInternal.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Sprite/Sprite_KindParts.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// A sprite without a name still gives the log line a printable string.
const char* NameOf(const CSprite* s) { return s->name ? s->name : "<undefined>"; }

void LogFailure(const CSprite* s, int number)
{
    // Number 0 drops the number from the line; DrawFrames passes it for transformed draws that
    // have no instance.
    if (number == 0)
        Log_Printf("Error attempting to draw sprite %s\n", NameOf(s));
    else
        Log_Printf("Error attempting to draw sprite (%d) %s\n", number, NameOf(s));
}

void RefuseNineSlice()
{
    VM_Error("This function can't be used to draw sprites that have nine-slice drawing enabled");
}

// The bitmap paths ask this before they touch a page, because nine-slice drawing either replaces
// the page drawers or, in the part, general, positioned and tiled draws, is refused.
bool NineSliceOn(const CSprite* s) { return s->nineSlice && s->nineSlice->enabled; }

TexturePageEntry* EntryAt(const CSprite* s, int32_t frame)
{
    // A negative frame turns into a huge size_t, so the one comparison rejects both ends of the
    // range.
    return size_t(frame) < s->entries.size() ? const_cast<TexturePageEntry*>(s->entries[size_t(frame)]) : nullptr;
}

int32_t TextureAt(const CSprite* s, int32_t frame)
{
    // The index is checked as in EntryAt, but a missing frame gives -1, which DrawBitmap still
    // hands to the page drawer; a false result from there is what gets logged.
    return size_t(frame) < s->textures.size() ? s->textures[size_t(frame)] : -1;
}

// Each bitmap draw below: through the frame's page entry when the sprite has entries, else
// through its whole texture; the numbers are the log lines of the two failures.
template <class EntryDraw, class PageDraw>
void DrawBitmap(const CSprite* s, int32_t frame, int entryFailure, int textureFailure, EntryDraw entryDraw,
                PageDraw pageDraw)
{
    // One entry in the list settles the route for the whole sprite: a frame whose own entry is
    // null is logged and does not fall back to the textures.
    if (!s->entries.empty()) {
        TexturePageEntry* e = EntryAt(s, frame);
        if (!e || !entryDraw(e)) LogFailure(s, entryFailure);
    } else if (!pageDraw(TextureAt(s, frame))) {
        LogFailure(s, textureFailure);
    }
}

float ScaledRadius(const CSprite* s, float xscale, float yscale)
{
    // The signs are dropped because mirrored instances have negative scales. A cull radius of 20
    // at scales -3 and 2 gives max(60, 40) = 60, enough to cover the longer axis at whatever
    // angle.
    return std::max(std::fabs(float(s->cullRadius) * xscale), std::fabs(float(s->cullRadius) * yscale));
}
}  // namespace

namespace {
// The painters of the two kinds whose frames the drawer wraps and culls itself.
struct VectorPaint {
    // The transformed draw of Draw and DrawInstance.
    static void Transformed(CSprite* s, int32_t frame, const SpriteFrameDraw& d, int, int)
    {
        // The two failure numbers go unused: DrawVector's outcome is not examined here.
        s->DrawVector(frame, float(s->xOrigin), float(s->yOrigin), d.x, d.y, d.xscale, d.yscale, d.angle, d.colour,
                      d.alpha);
    }
    // The unscaled draw of DrawSimple and DrawInstanceSimple.
    static void Plain(CSprite* s, int32_t frame, int32_t, float x, float y, int, int)
    {
        s->DrawVector(frame, float(s->xOrigin), float(s->yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    }
};

// Failures are log line numbers.
struct BitmapPaint {
    static void Transformed(CSprite* s, int32_t frame, const SpriteFrameDraw& d, int entryFailure,
                            int textureFailure)
    {
        if (NineSliceOn(s)) {
            // Nine-slice drawing takes a target size instead of scales, so a sprite 32 wide at
            // xscale 2 asks for 64. The angle stays in degrees here, while the page drawers below
            // get radians. The last argument is true only in the stretched draw.
            s->nineSlice->Draw(d.x, d.y, float(s->width) * d.xscale, float(s->height) * d.yscale, d.angle, d.colour,
                               d.alpha, frame, s, false);
            return;
        }
        const float xo = float(s->xOrigin), yo = float(s->yOrigin), radians = d.angle * kDegToRad;
        DrawBitmap(
            s, frame, entryFailure, textureFailure,
            [&](TexturePageEntry* e) {
                return TexturePageEntry_DrawExt(e, xo, yo, d.x, d.y, d.xscale, d.yscale, radians, d.colour, d.alpha);
            },
            [&](int id) {
                return TexturePage_DrawExt(id, xo, yo, d.x, d.y, d.xscale, d.yscale, radians, d.colour, d.alpha);
            });
    }
    // Nine-slice drawing takes its own frame.
    static void Plain(CSprite* s, int32_t frame, int32_t nineSliceFrame, float x, float y, int entryFailure,
                      int textureFailure)
    {
        if (NineSliceOn(s)) {
            s->nineSlice->Draw(x, y, float(s->width), float(s->height), 0, 0xFFFFFFFF, 1, nineSliceFrame, s, false);
            return;
        }
        // The simple page drawers take no origin, so it is subtracted beforehand: x 100 with an
        // xOrigin of 16 puts the left edge at 84.
        const float left = x - float(s->xOrigin), top = y - float(s->yOrigin);
        DrawBitmap(
            s, frame, entryFailure, textureFailure,
            [&](TexturePageEntry* e) { return TexturePageEntry_DrawSimple(e, left, top); },
            [&](int id) { return TexturePage_DrawSimple(id, left, top); });
    }
};

// Culled against the view, the sub-image or instance's image index wrapped into the frames,
// then painted.
template <class Paint>
void DrawFrames(CSprite* s, const SpriteFrameDraw& d)
{
    // A non-null instance means the frame comes from its image index, and d.subImage is ignored.
    CInstance* inst = d.inst;
    if (d.simple) {
        // Simple draws are unscaled, so the plain cull radius is enough.
        if (SpriteDraw_Culled(d.x, d.y, float(s->cullRadius))) return;
        if (!inst) {
            // DrawSimple made this double from an int32_t, so the cast back loses nothing.
            // Wrapping makes -1 the last frame: with 4 frames, -1 % 4 is -1, and adding 4 gives 3.
            const int32_t frame = SpriteDraw_Wrap(int32_t(d.subImage), s->frameCount);
            return Paint::Plain(s, frame, frame, d.x, d.y, 7, 6);
        }
        // The index is read once and used for both frames, since Instance_GetImageIndex may
        // rescale the instance's stored index as a side effect.
        const float index = Instance_GetImageIndex(inst);
        const int32_t frame = SpriteDraw_Wrap(SpriteDraw_Trunc(index), s->frameCount);
        // The nine-slice branch truncates the wrapped real value.
        return Paint::Plain(s, frame, SpriteDraw_Trunc(Sprite_WrapFrame(index, float(s->frameCount))), d.x, d.y, 9,
                            8);
    }
    if (SpriteDraw_Culled(d.x, d.y, ScaledRadius(s, d.xscale, d.yscale))) return;
    // Here the sub-image is rounded down, whereas an instance's index is truncated. With 4 frames,
    // a sub-image of -0.5 becomes -1 and wraps to frame 3, but an image index of -0.5 becomes
    // frame 0.
    if (!inst)
        return Paint::Transformed(s, SpriteDraw_Wrap(SpriteDraw_Floor(d.subImage), s->frameCount), d, 0, 0);
    Paint::Transformed(s, SpriteDraw_Wrap(SpriteDraw_Trunc(Instance_GetImageIndex(inst)), s->frameCount), d, 3, 4);
}
}  // namespace

void SpriteBitmap_Draw(CSprite* s, const SpriteFrameDraw& d) { DrawFrames<BitmapPaint>(s, d); }
void SpriteVector_Draw(CSprite* s, const SpriteFrameDraw& d) { DrawFrames<VectorPaint>(s, d); }

void SpriteSkeleton_Draw(CSprite* s, const SpriteFrameDraw& d)
{
    // The instance is tested first, so simple and transformed instance draws take the same path.
    // The position is not passed along, only the instance, and nothing is wrapped or culled on
    // this side.
    if (d.inst) return SkeletonSprite_DrawInstanceFrame(s, d.inst, d.xscale, d.yscale, d.angle, d.colour, d.alpha);
    if (d.simple) return SkeletonSprite_DrawSimpleFrame(s, int32_t(d.subImage), d.x, d.y);
    SkeletonSprite_DrawFrame(s, float(d.subImage), d.x, d.y, d.xscale, d.yscale, d.angle, d.colour, d.alpha);
}

// The frame must already be wrapped and the sprite's width and height must be above zero, as they
// are divisors below; CSprite::DrawStretched sees to both.
void SpriteBitmap_DrawStretched(CSprite* s, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                                float alpha)
{
    if (NineSliceOn(s)) return s->nineSlice->Draw(x, y, w, h, 0, colour, alpha, frame, s, true);
    // The size becomes a pair of scales: a sprite 64 wide stretched to 96 is drawn at 1.5. With
    // the origin given as 0, x and y are the top left corner of the result.
    const float xs = w / float(s->width), ys = h / float(s->height);
    DrawBitmap(
        s, frame, 10, 11,
        [&](TexturePageEntry* e) { return TexturePageEntry_DrawExt(e, 0, 0, x, y, xs, ys, 0, colour, alpha); },
        [&](int id) { return TexturePage_DrawExt(id, 0, 0, x, y, xs, ys, 0, colour, alpha); });
}

void SpriteVector_DrawStretched(CSprite* s, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                                float alpha)
{
    // The same scales and zero origin as the bitmap version, so x and y mean the same for both
    // kinds.
    s->DrawVector(frame, 0, 0, x, y, w / float(s->width), h / float(s->height), 0, colour, alpha);
}

void SpriteBitmap_DrawTiled(CSprite* s, const SpriteTiledDraw& d)
{
    // The refusal sits here and not in CSprite::DrawTiled, so it applies to the bitmap kind alone.
    if (NineSliceOn(s)) return RefuseNineSlice();
    const float xo = float(s->xOrigin), yo = float(s->yOrigin);
    // Page entries tile over the visible area; whole textures over the region given.
    DrawBitmap(
        s, d.frame, 16, 17,
        [&](TexturePageEntry* e) {
            return TexturePageEntry_DrawTiled(e, xo, yo, d.x, d.y, d.xscale, d.yscale, d.tileAcross, d.tileDown,
                                              d.colour, d.alpha);
        },
        [&](int id) {
            return TexturePage_DrawTiled(id, xo, yo, d.x, d.y, d.xscale, d.yscale, d.tileAcross, d.tileDown,
                                         d.regionX, d.regionY, d.regionWidth, d.regionHeight, d.colour, d.alpha);
        });
}

void SpriteVector_DrawTiled(CSprite* s, const SpriteTiledDraw& d)
{
    s->DrawVectorTiled(d.frame, d.x, d.y, d.xscale, d.yscale, d.tileAcross, d.tileDown, d.regionX, d.regionY,
                       d.regionWidth, d.regionHeight, d.colour, d.alpha);
}

// Every public draw first turns away a frame count of zero or less, because SpriteDraw_Wrap
// divides by it. For a sprite with a sequence a negative sub-image draws nothing; for the others
// it wraps round from the end.
void CSprite::Draw(float subImage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDraw);
    if (frameCount <= 0 || (sequence && subImage < 0)) return;
    Kind().draw(this, {nullptr, false, subImage, x, y, xscale, yscale, angle, colour, alpha});
}

void CSprite::DrawInstance(CInstance* inst)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDraw);
    if (frameCount <= 0 || !inst) return;
    // The sub-image of 0 is a filler: DrawFrames and the skeleton drawer both take the frame from
    // the instance when one is given.
    Kind().draw(this, {inst, false, 0, inst->x, inst->y, inst->imageXScale, inst->imageYScale, inst->imageAngle,
                       inst->imageBlend, inst->imageAlpha});
}

// The simple flag leads to the unscaled painters, so the scales, angle, colour and alpha in the
// record only state neutral values: scale 1, no turn, white, opaque.
void CSprite::DrawSimple(int32_t subImage, float x, float y)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDrawSimple);
    if (frameCount <= 0 || (sequence && subImage < 0)) return;
    Kind().draw(this, {nullptr, true, double(subImage), x, y, 1, 1, 0, 0xFFFFFFFF, 1});
}

void CSprite::DrawInstanceSimple(CInstance* inst)
{
    ProfilerScope scope(kProfilePhase, kPhase_SpriteDrawSimple);
    if (frameCount <= 0 || !inst) return;
    // Position and frame come from the instance, but its scales, angle, blend and alpha are left
    // out on purpose of the simple path; DrawInstance is the draw that applies them.
    Kind().draw(this, {inst, true, 0, inst->x, inst->y, 1, 1, 0, 0xFFFFFFFF, 1});
}

void CSprite::DrawStretched(int32_t subImage, float x, float y, float w, float h, uint32_t colour, float alpha)
{
    if (frameCount <= 0 || (sequence && subImage < 0)) return;
    // Written as !(w > 0) so that a NaN size is refused along with zero and negative ones. The
    // sprite's own size is checked because the kinds divide by it.
    if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
    // A kind may leave this pointer null, in which case the stretched draw does nothing.
    if (Kind().drawStretched)
        Kind().drawStretched(this, SpriteDraw_Wrap(subImage, frameCount), x, y, w, h, colour, alpha);
}

void CSprite::DrawPart(int32_t subImage, float left, float top, float partWidth, float partHeight, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha)
{
    // Parts are cut from a page, so kinds whose frames are not on pages draw nothing, and do so
    // before the nine-slice refusal could raise an error.
    if (frameCount <= 0 || (sequence && subImage < 0) || !Kind().PageFrames()) return;
    if (NineSliceOn(this)) return RefuseNineSlice();
    const int32_t frame = SpriteDraw_Wrap(subImage, frameCount);
    // The part is drawn at angle 0 and without a culling test, unlike DrawGeneral.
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
    if (frameCount <= 0 || (sequence && subImage < 0) || !Kind().PageFrames()) return;
    // The page drawers and the culling below both need radians; the parameter is in degrees.
    const float a = angle * kDegToRad;
    if (!GR_SkipCulling) {
        // The part's own circle, about its centre.
        const float s = std::max(xscale, yscale);
        // The offset from (x, y) to the part's centre is half its size, turned by the angle with y
        // pointing down. A 20 x 10 part at angle 0 and scale 2 has its centre at (x + 20, y + 10);
        // at 90 degrees it moves to (x + 10, y - 20).
        const float ca = std::cos(a), sa = std::sin(a);
        const float cx = x + (ca * partWidth / 2 + sa * partHeight / 2) * s;
        const float cy = y - (sa * partWidth / 2 - ca * partHeight / 2) * s;
        // Half the diagonal times the larger absolute scale: for that 20 x 10 part at scale 2,
        // sqrt(500) * 2 * 0.5, about 22.4.
        const float r = std::sqrt(partWidth * partWidth + partHeight * partHeight) *
                        std::max(std::fabs(xscale), std::fabs(yscale)) * 0.5f;
        if (SpriteDraw_Culled(cx, cy, r)) return;
    }
    // Because this follows the culling test, a nine-slice sprite raises its error only when the
    // part is not culled.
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
    if (frameCount <= 0 || (sequence && subImage < 0) || !Kind().PageFrames()) return;
    if (NineSliceOn(this)) return RefuseNineSlice();
    // Only page entries can be drawn to four free corners; a sprite with whole textures returns
    // quietly, without a log line.
    if (entries.empty()) return;
    TexturePageEntry* e = EntryAt(this, SpriteDraw_Wrap(subImage, frameCount));
    if (!e || !TexturePageEntry_DrawPos(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) LogFailure(this, 5);
}

void CSprite::DrawTiled(int32_t subImage, float x, float y, float xscale, float yscale, bool tileAcross,
                        bool tileDown, float regionX, float regionY, float regionWidth, float regionHeight,
                        uint32_t colour, float alpha)
{
    // The frame is wrapped before the call, so the kinds' tiled drawers receive one in range. A
    // kind with a null drawTiled draws nothing.
    if (frameCount <= 0 || (sequence && subImage < 0) || !Kind().drawTiled) return;
    Kind().drawTiled(this, {SpriteDraw_Wrap(subImage, frameCount), x, y, xscale, yscale, tileAcross, tileDown,
                            regionX, regionY, regionWidth, regionHeight, colour, alpha});
}
