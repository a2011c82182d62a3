/*
 * Implements the script functions that draw sprites and paths, plus a few drawing switches, by
 * turning script arguments into calls on sprite and path objects. Most sprite draws go through
 * DrawResolved, which looks up the sprite, can refuse kinds a partial draw does not take, converts
 * the coordinates and calls a small lambda with the final draw. A missing sprite or path raises a
 * script error and the function returns without drawing. Short row tables bind the script names to
 * the functions, and one add function per table lets the registering code place each run
 * separately.
 */
#include "runner/Function/Function_DrawSprite.h"

#include <cmath>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Path/Path.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_DrawInternal.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/Sprite_Instance.h"

namespace {
// Tint for the draws that take no colour argument; their alpha comes from Draw_GetAlpha or from an
// explicit argument.
constexpr uint32_t kWhite = 0xFFFFFF;

// Sprite (argument 0) and sub-image (argument 1) of a sprite draw; a negative sub-image takes
// self's image_index rounded down. Null, with the error raised, for a missing sprite.
CSprite* Sprite_ResolveDrawArgs(const CountedArgs& a, CInstance* self, int32_t* subImage)
{
    // Both arguments are converted before the lookup, so subImage is set even when the sprite
    // turns out to be missing.
    const int32_t index = a.Int32(0);
    *subImage = a.Int32(1);
    // With sub-image -1 and an image_index of 2.7 the draw uses frame 2. When self is null there
    // is nothing to substitute and the negative number is passed on unchanged.
    if (*subImage < 0 && self) *subImage = SpriteDraw_Floor(Instance_GetImageIndex(self));
    CSprite* sprite = Sprite_Get(index);
    // VM_Error can return while errors are suppressed, so the null still reaches the caller, which
    // has to test it.
    if (!sprite) VM_Error("Trying to draw non-existing sprite.");
    return sprite;
}

// Part draws need the frames of a bitmap sprite.
bool RefusedKind(const CSprite* sprite, const char* builtin)
{
    // A null refusedAs means the kind is accepted; otherwise it is the text that completes the
    // error message. The sprite must not be null here, so callers test the lookup result first.
    const char* refused = sprite->Kind().refusedAs;
    if (refused) VM_Error("%s: not supported for %s", builtin, refused);
    return refused != nullptr;
}

// Converts N consecutive arguments, starting at index first, to the float precision the sprite
// calls take. Floats<8> starting at 2 reads arguments 2 to 9, which leaves argument 10 as the next
// one for the caller.
template <int N>
struct Floats {
    float v[N];
    Floats(const CountedArgs& a, int first)
    {
        for (int i = 0; i < N; ++i) v[i] = float(a.Float(first + i));
    }
};
}  // namespace

// Draws the calling instance with its own position, scale, angle, blend and alpha. Without an
// instance it does nothing and raises no error.
BUILTIN(F_DrawSelf)
{
    if (!self) return;
    CSprite* sprite = Sprite_Get(self->spriteIndex);
    if (!sprite) {
        VM_Error("Trying to draw non-existing sprite.");
        return;
    }
    // The instance is published in this global only for the duration of the draw and cleared
    // straight after, so later draws do not see a stale pointer. Any early return added between
    // the two assignments would have to clear it as well.
    Draw_SkeletonInstance = self;
    // The image index goes in with its fraction intact, unlike the draws that round it down in
    // Sprite_ResolveDrawArgs.
    sprite->Draw(Instance_GetImageIndex(self), self->x, self->y, self->imageXScale, self->imageYScale, self->imageAngle,
                 self->imageBlend, self->imageAlpha);
    Draw_SkeletonInstance = nullptr;
}

namespace {
// The common shape of the sprite draws: resolve the sprite, refuse the kinds a part draw cannot
// take (when named), and hand the N coordinates after the sub-image to the draw.
template <int N, class Draw>
void DrawResolved(int argc, RValue* args, CInstance* self, const char* partDraw, Draw draw)
{
    // The closing parameter of the lambda is this same argument view, so a draw can read the
    // colours and alpha that follow its N coordinates.
    const CountedArgs a(argc, args);
    int32_t sub;
    CSprite* s = Sprite_ResolveDrawArgs(a, self, &sub);
    // The null test comes first because RefusedKind dereferences the sprite. A null partDraw skips
    // the kind test altogether.
    if (!s || (partDraw && RefusedKind(s, partDraw))) return;
    // The temporary Floats lives until the end of this full expression, so the array is valid
    // during the call, but the lambda must not keep the pointer. Coordinates are converted only
    // after both checks have passed.
    draw(s, sub, Floats<N>(a, 2).v, a);
}
}  // namespace

BUILTIN(F_DrawSprite)
{
    DrawResolved<2>(argc, args, self, nullptr, [](CSprite* s, int32_t sub, const float* p, const CountedArgs&) {
        s->DrawSimple(sub, p[0], p[1]);
    });
}

BUILTIN(F_DrawSpriteExt)
{
    DrawResolved<5>(argc, args, self, nullptr, [](CSprite* s, int32_t sub, const float* p, const CountedArgs& a) {
        // Five floats fill arguments 2 to 6, so the colour is argument 7 and the alpha argument 8.
        // The frame is passed as a float because Draw also accepts the fractional index used by
        // draw_self.
        s->Draw(float(sub), p[0], p[1], p[2], p[3], p[4], a.UInt32(7), float(a.Float(8)));
    });
}

// The sub-image is used as given here: no image_index stands in for a negative one.
BUILTIN(F_DrawSpritePos)
{
    const CountedArgs a(argc, args);
    const int32_t sub = a.Int32(1);
    CSprite* s = Sprite_Get(a.Int32(0));
    if (!s) {
        VM_Error("Trying to draw non-existing sprite.");
        return;
    }
    if (RefusedKind(s, "draw_sprite_pos")) return;
    // The eight floats are handed on as four pairs in script order. Only the alpha can be chosen
    // here, from argument 10; the colour is fixed to white.
    const Floats<8> p(a, 2);
    s->DrawPos(sub, p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], p.v[6], p.v[7], kWhite, float(a.Float(10)));
}

BUILTIN(F_DrawSpriteStretched)
{
    DrawResolved<4>(argc, args, self, nullptr, [](CSprite* s, int32_t sub, const float* p, const CountedArgs&) {
        // No colour or alpha is given by the script, so the draw uses white and the current
        // drawing alpha. The ext form reads them from arguments 6 and 7 instead.
        s->DrawStretched(sub, p[0], p[1], p[2], p[3], kWhite, Draw_GetAlpha());
    });
}

BUILTIN(F_DrawSpriteStretchedExt)
{
    DrawResolved<4>(argc, args, self, nullptr, [](CSprite* s, int32_t sub, const float* p, const CountedArgs& a) {
        s->DrawStretched(sub, p[0], p[1], p[2], p[3], a.UInt32(6), float(a.Float(7)));
    });
}

BUILTIN(F_DrawSpritePart)
{
    // Passing the function name switches on the kind test in DrawResolved and also supplies the
    // name shown in its error.
    DrawResolved<6>(argc, args, self, "draw_sprite_part",
                    [](CSprite* s, int32_t sub, const float* p, const CountedArgs&) {
                        // The plain form is the ext form with both scales fixed at 1.
                        s->DrawPart(sub, p[0], p[1], p[2], p[3], p[4], p[5], 1.0f, 1.0f, kWhite, Draw_GetAlpha());
                    });
}

BUILTIN(F_DrawSpritePartExt)
{
    DrawResolved<8>(argc, args, self, "draw_sprite_part_ext",
                    [](CSprite* s, int32_t sub, const float* p, const CountedArgs& a) {
                        s->DrawPart(sub, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], a.UInt32(10),
                                    float(a.Float(11)));
                    });
}

BUILTIN(F_DrawSpriteGeneral)
{
    DrawResolved<9>(argc, args, self, "draw_sprite_general",
                    [](CSprite* s, int32_t sub, const float* p, const CountedArgs& a) {
                        // Nine floats occupy arguments 2 to 10, so the four colours follow at 11
                        // to 14 and the alpha at 15, sixteen arguments in all.
                        s->DrawGeneral(sub, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], a.UInt32(11),
                                       a.UInt32(12), a.UInt32(13), a.UInt32(14), float(a.Float(15)));
                    });
}

namespace {
// Tiles across the current room; outside any room nothing is read or drawn.
void DrawSpriteTiled(const CountedArgs& a, CInstance* self, bool ext)
{
    // This test precedes the sprite lookup, so outside a room even a missing sprite raises no
    // error.
    if (!g_CurrentRoom) return;
    int32_t sub;
    CSprite* s = Sprite_ResolveDrawArgs(a, self, &sub);
    if (!s) return;
    const Floats<2> p(a, 2);
    // These defaults serve the plain form; the ext form overwrites all four from arguments 4 to 7.
    float xscale = 1.0f, yscale = 1.0f, alpha = Draw_GetAlpha();
    uint32_t colour = kWhite;
    if (ext) {
        xscale = float(a.Float(4));
        yscale = float(a.Float(5));
        colour = a.UInt32(6);
        alpha = float(a.Float(7));
    }
    // The area handed over starts at 0, 0 and has the current room's width and height, read afresh
    // at each call.
    s->DrawTiled(sub, p.v[0], p.v[1], xscale, yscale, true, true, 0, 0, float(g_CurrentRoom->width),
                 float(g_CurrentRoom->height), colour, alpha);
}
}  // namespace

BUILTIN(F_DrawSpriteTiled) { DrawSpriteTiled(CountedArgs(argc, args), self, false); }
BUILTIN(F_DrawSpriteTiledExt) { DrawSpriteTiled(CountedArgs(argc, args), self, true); }

BUILTIN(F_DrawPath)
{
    const CountedArgs a(argc, args);
    const CPath* path = Path_Get(a.Int32(0));
    if (!path) {
        VM_Error("Trying to drawn non-existing path.");
        return;
    }
    // When argument 3 is true, the position arguments are not read and zeros are passed in their
    // place; otherwise arguments 1 and 2 give the position.
    if (a.Bool(3)) path->Draw(0, 0, true);
    else path->Draw(float(a.Float(1)), float(a.Float(2)), false);
}

BUILTIN(F_DrawEnableDrawEvent) { g_DrawEventsEnabled = CountedArgs(argc, args).Bool(0); }

BUILTIN(F_DrawEnableSkeletonBlendModes)
{
    Skeleton_SetBlendModesEnabled(CountedArgs(argc, args).Bool(0));
    // The setter also writes a result, -1, whereas the other switch setters here leave the result
    // untouched.
    RValue_SetReal(result, -1);
}

// The flag is reported as the number 1 or 0, not as a boolean value.
BUILTIN(F_DrawGetEnableSkeletonBlendModes) { RValue_SetReal(result, Skeleton_GetBlendModesEnabled() ? 1 : 0); }
BUILTIN(F_DrawEnableSwfAA) { Sprite_SetVectorAAEnabled(CountedArgs(argc, args).Bool(0)); }
BUILTIN(F_DrawSetSwfAALevel) { Sprite_SetVectorAALevel(float(CountedArgs(argc, args).Float(0))); }
BUILTIN(F_DrawGetSwfAALevel) { RValue_SetReal(result, Sprite_GetVectorAALevel()); }

static const BuiltinFunctionRow kDrawEventRows[] = {
    {"draw_enable_drawevent", 1, F_DrawEnableDrawEvent},
};

void DrawSprite_AddDrawEventRows() { Function_AddTable(kDrawEventRows); }

static const BuiltinFunctionRow kDrawPathRows[] = {
    {"draw_path", 4, F_DrawPath},
};

void DrawSprite_AddPathRows() { Function_AddTable(kDrawPathRows); }

// The number in each row is the script argument count and must agree with the highest index its
// function reads: draw_sprite_ext reads up to argument 8, so its row says 9.
static const BuiltinFunctionRow kDrawSpriteRows[] = {
    {"draw_self", 0, F_DrawSelf},
    {"draw_sprite", 4, F_DrawSprite},
    {"draw_sprite_ext", 9, F_DrawSpriteExt},
    {"draw_sprite_pos", 11, F_DrawSpritePos},
    {"draw_sprite_stretched", 6, F_DrawSpriteStretched},
    {"draw_sprite_stretched_ext", 8, F_DrawSpriteStretchedExt},
    {"draw_sprite_part", 8, F_DrawSpritePart},
    {"draw_sprite_part_ext", 12, F_DrawSpritePartExt},
    {"draw_sprite_general", 16, F_DrawSpriteGeneral},
    {"draw_sprite_tiled", 4, F_DrawSpriteTiled},
    {"draw_sprite_tiled_ext", 8, F_DrawSpriteTiledExt},
};

void DrawSprite_AddRows() { Function_AddTable(kDrawSpriteRows); }

static const BuiltinFunctionRow kSkeletonBlendRows[] = {
    {"draw_enable_skeleton_blendmodes", 1, F_DrawEnableSkeletonBlendModes},
    {"draw_get_enable_skeleton_blendmodes", 0, F_DrawGetEnableSkeletonBlendModes},
};

void DrawSprite_AddSkeletonBlendRows() { Function_AddTable(kSkeletonBlendRows); }

static const BuiltinFunctionRow kSwfRows[] = {
    {"draw_enable_swf_aa", 1, F_DrawEnableSwfAA},
    {"draw_set_swf_aa_level", 1, F_DrawSetSwfAALevel},
    {"draw_get_swf_aa_level", 0, F_DrawGetSwfAALevel},
};

void DrawSprite_AddSwfRows() { Function_AddTable(kSwfRows); }
