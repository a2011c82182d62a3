/*
 * Exposes the sprite table to game code as built-in functions. A typical one reads its arguments
 * by position, resolves a sprite index through the table, and then reads a field or hands the work
 * to CSprite or to the run-time and save helpers. Operations that need page-image frames ask the
 * sprite's kind row first and raise an error for the other kinds. Changes to the origin or box end
 * by marking the sprite's instances dirty. Two row tables tie the functions to their script names
 * and are registered by separate calls.
 */
#include "runner/Sprite/Sprite_Builtins.h"

#include <algorithm>

#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Surface.h"
#include "runner/Platform/Console.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_Runtime.h"
#include "runner/Sprite/Sprite_Save.h"

namespace {

// Null for an index the table does not hold, so callers test the pointer before using it.
CSprite* SpriteArg(RValue* args, int i) { return Sprite_Get(Arg_GetInt32(args, i)); }
// Strictly above zero counts as true: 0.3 and 1 are true, 0 and -1 are false.
bool Flag(RValue* args, int i) { return Arg_GetReal(args, i) > 0; }

// A getter answering -1 for a missing sprite.
template <class F>
void Get(RValue* result, RValue* args, F&& field)
{
    const CSprite* s = SpriteArg(args, 0);
    // The field may be an int or a float; both reach the script as a double.
    RValue_SetReal(result, s ? double(field(*s)) : -1.0);
}

// The texts of sprite_assign and sprite_merge differ only in their verb; checked in this order.
bool RefuseKinds(const char* name, const char* verb, const CSprite* dest, const CSprite* source)
{
    // A true answer means an error has been raised and the caller must stop. Only after false may
    // the caller rely on both pointers being non-null and both sprites having page-image frames.
    if (!dest || !source) {
        VM_Error("Cannot %s to or from non-existing sprite", verb);
        return true;
    }
    // Vector sprites are named before skeletal ones, the destination before the source.
    const SpriteKindOps &d = dest->Kind(), &s = source->Kind();
    if (d.PageFrames() && s.PageFrames()) return false;
    // The source is named when the destination is a bitmap, or when both are refused and the
    // source has the lower kind number. A skeletal destination (2) with a vector source (1) names
    // the source; two vector sprites give 1 < 1, which is false, so the destination is named.
    const bool sourceFirst = d.PageFrames() || (!s.PageFrames() && s.kind < d.kind);
    const SpriteKindOps& refused = sourceFirst ? s : d;
    VM_Error("%s: not supported for %s - %s sprite is a %s", name, refused.refusedAs,
             sourceFirst ? "source" : "destination", refused.oneAs);
    return true;
}

// Shared by prefetch and flush, which differ only in the flag and in the name written to the log.
// An unknown index is logged and answers 0; otherwise the script gets what Sprite_SetResidency
// returned.
void SetResidency(RValue* result, RValue* args, bool prefetch, const char* name)
{
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) {
        g_ReleaseLog->Output("%s: Sprite id %d not found\n", name, index);
        return RValue_SetReal(result, 0);
    }
    RValue_SetReal(result, Sprite_SetResidency(*s, prefetch, name));
}

void SetResidencyMulti(RValue* result, RValue* args, bool prefetch, const char* name)
{
    // Set before any check, so each early return below leaves -1. Only a loop that runs to its end
    // replaces it with 0, which includes an empty array.
    RValue_SetReal(result, -1);
    if (RValue_GetKind(&args[0]) != KIND_ARRAY) {
        g_ReleaseLog->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    // The array pointer is read only after the kind test above has established that the value is
    // an array.
    const RefDynamicArrayOfRValue* array = args[0].pArray;
    if (!array || !array->items) {
        g_ReleaseLog->Output("%s: array parameter invalid\n", name);
        return;
    }
    for (int32_t i = 0; i < array->length; ++i) {
        // The array's items are RValues in a row just like an argument list, so the argument
        // getter can read item i from them.
        const int32_t index = Arg_GetInt32(array->items, i);
        CSprite* s = Sprite_Get(index);
        if (!s) {
            g_ReleaseLog->Output("%s: Sprite id %d not found\n", name, index);
            // An unknown index does not end the run, whereas a refusal does. For {valid, unknown,
            // refused, valid} the first is processed, the second is logged, the third returns with
            // -1 and the fourth is never reached; the first keeps its new state.
            continue;
        }
        if (Sprite_SetResidency(*s, prefetch, name) < 0) return;
    }
    RValue_SetReal(result, 0);
}

// Goes by the index stored in the sprite, which therefore has to match its slot in the table.
void MarkChanged(const CSprite& s) { Room_MarkSpriteInstancesDirty(s.index); }

}  // namespace

BUILTIN(F_SpriteExists)
{
    RValue_SetReal(result, Sprite_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

BUILTIN(F_SpriteGetName)
{
    // An unknown index still yields a string, the table's "<undefined>", and not -1 as in the
    // numeric getters.
    RValue_SetString(result, Sprite_GetName(Arg_GetInt32(args, 0)));
}

BUILTIN(F_SpriteGetNumber)
{
    Get(result, args, [](const CSprite& s) { return s.frameCount; });
}
BUILTIN(F_SpriteGetWidth)
{
    Get(result, args, [](const CSprite& s) { return s.width; });
}
BUILTIN(F_SpriteGetHeight)
{
    Get(result, args, [](const CSprite& s) { return s.height; });
}
BUILTIN(F_SpriteGetXOffset)
{
    Get(result, args, [](const CSprite& s) { return s.xOrigin; });
}
BUILTIN(F_SpriteGetYOffset)
{
    Get(result, args, [](const CSprite& s) { return s.yOrigin; });
}
BUILTIN(F_SpriteGetBBoxMode)
{
    Get(result, args, [](const CSprite& s) { return s.bboxMode; });
}
BUILTIN(F_SpriteGetBBoxLeft)
{
    // The box is kept as floats and the cast cuts toward zero: 7.9 reads as 7 and -0.5 as 0. The
    // same holds for the other three sides.
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[0]); });
}
BUILTIN(F_SpriteGetBBoxRight)
{
    // The array runs left, top, right, bottom, so right is element 2 and top is element 1.
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[2]); });
}
BUILTIN(F_SpriteGetBBoxTop)
{
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[1]); });
}
BUILTIN(F_SpriteGetBBoxBottom)
{
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[3]); });
}

BUILTIN(F_SpriteCollisionMask)
{
    CSprite* s = SpriteArg(args, 0);
    // Tested before the kind, so a sprite without frames returns quietly whatever its kind.
    if (!s || s->frameCount <= 0) return;
    // PageFrames() is true for bitmaps alone, so this turns away skeletal sprites as well as
    // vector ones.
    if (!s->Kind().PageFrames()) return VM_Error("sprite_collision_mask: not supported for vector sprites");
    s->precise = true;
    const SpriteRect rect{float(Arg_GetReal(args, 3)), float(Arg_GetReal(args, 4)), float(Arg_GetReal(args, 5)),
                          float(Arg_GetReal(args, 6))};
    // Argument 1 asks for separate masks, 2 is the box mode, 3 to 6 the box, 7 the shape and 8 the
    // tolerance. The tolerance is held to a byte's range: 300 becomes 255 and -5 becomes 0.
    s->SetCollisionMask(Flag(args, 1), Arg_GetInt32(args, 2), rect, Arg_GetInt32(args, 7),
                        std::clamp(Arg_GetInt32(args, 8), 0, 255));
}

// Ignores its arguments and answers 0. One function serves both the two-argument and the
// three-argument script name.
BUILTIN(F_SpriteSetCacheSize) { RValue_SetReal(result, 0); }

BUILTIN(F_SpriteGetTpe) { RValue_SetReal(result, 0); }

BUILTIN(F_SpriteSetOffset)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    s->xOrigin = Arg_GetInt32(args, 1);
    s->yOrigin = Arg_GetInt32(args, 2);
    // Runs once both origin fields hold their new values, so the radius is never worked out from
    // one old and one new coordinate.
    s->ComputeCullRadius();
    MarkChanged(*s);
}

BUILTIN(F_SpriteSetBBoxMode)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    s->SetBBoxMode(Arg_GetInt32(args, 1));
    MarkChanged(*s);
}

BUILTIN(F_SpriteSetBBox)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    s->SetBBox({float(Arg_GetReal(args, 1)), float(Arg_GetReal(args, 2)), float(Arg_GetReal(args, 3)),
                float(Arg_GetReal(args, 4))});
    MarkChanged(*s);
}

BUILTIN(F_SpriteSetAlphaFromSprite)
{
    CSprite* s = SpriteArg(args, 0);
    const CSprite* source = SpriteArg(args, 1);
    if (!s || !source) return;
    // The sprite to change is checked before the source, so when both are refused the error speaks
    // of the former.
    if (!s->Kind().PageFrames())
        return VM_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                        "vector sprite");
    if (!source->Kind().PageFrames())
        return VM_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
    s->SetAlphaFromSprite(*source);
}

BUILTIN(F_SpriteAdd)
{
    // The eight-argument form maps one to one onto Sprite_Add's parameters. The six-argument form
    // has no third and sixth value and passes false for them, which shifts the rest: the x origin
    // is argument 4 here and argument 6 there.
    if (argc == 6)
        return RValue_SetReal(result, Sprite_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), false, Flag(args, 2),
                                                 Flag(args, 3), false, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
    if (argc == 8)
        return RValue_SetReal(result, Sprite_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Flag(args, 2),
                                                 Flag(args, 3), Flag(args, 4), Flag(args, 5), Arg_GetInt32(args, 6),
                                                 Arg_GetInt32(args, 7)));
    VM_Error("sprite_add() - wrong number of arguments");
}

BUILTIN(F_SpriteCreateFromSurface)
{
    // Checked before a slot is made, so a wrong argument count leaves the table as it was.
    if (argc != 9 && argc != 11) return VM_Error("sprite_create_from_surface() - wrong number of arguments");
    const int32_t index = Sprite_CreateEmpty();
    // The answer is set before the surface is read. If the copy yields no bitmap, the script still
    // holds a valid index, that of the empty 1 x 1 sprite.
    RValue_SetReal(result, index);
    const auto bitmap = Surface_CopyToBitmap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                             Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
    if (!bitmap) return;
    CSprite* s = Sprite_Get(index);
    // The short form fixes precise at true and preload at false, and keeps the alpha channel only
    // when transparency is off. The long form takes precise and preload from the script and keeps
    // alpha in every case.
    if (argc == 9)
        s->LoadFromBitmap(bitmap.get(), true, Flag(args, 5), Flag(args, 6), false, Arg_GetInt32(args, 7),
                          Arg_GetInt32(args, 8), !Flag(args, 5));
    else
        s->LoadFromBitmap(bitmap.get(), Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8),
                          Arg_GetInt32(args, 9), Arg_GetInt32(args, 10), true);
    // Loading leaves the index and name for the table to set, so they are put back last.
    Sprite_Rebind(index);
}

BUILTIN(F_SpriteAddFromSurface)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    if (!s->Kind().PageFrames()) return VM_Error("sprite_add_from_surface: not supported with vector sprites");
    // Both tests are needed: OwnsEntries() is also true for a sprite with no entries at all, so it
    // does not prove that there are bitmaps to extend.
    if (s->bitmaps.empty() || !s->OwnsEntries())
        return VM_Error("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    const auto bitmap = Surface_CopyToBitmap(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                             Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
    if (!bitmap) return;
    s->AddFrameFromBitmap(bitmap.get(), Flag(args, 6), Flag(args, 7), !Flag(args, 6));
}

BUILTIN(F_SpriteReplace)
{
    const int32_t index = Arg_GetInt32(args, 0);
    // Three answers are possible: -1 for an unknown sprite or a wrong argument count, 0 when the
    // replacement fails, and 1 when it succeeds.
    if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) return RValue_SetReal(result, -1);
    // The seven-argument form passes true for precise and preload, where the short form of
    // sprite_add passes false for both.
    const bool replaced =
        argc == 7 ? Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), true, Flag(args, 3),
                                   Flag(args, 4), true, Arg_GetInt32(args, 5), Arg_GetInt32(args, 6))
                  : Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Flag(args, 3), Flag(args, 4),
                                   Flag(args, 5), Flag(args, 6), Arg_GetInt32(args, 7), Arg_GetInt32(args, 8));
    RValue_SetReal(result, replaced ? 1 : 0);
}

BUILTIN(F_SpriteSaveStrip)
{
    const CSprite* s = SpriteArg(args, 0);
    const char* file = Arg_GetString(args, 1);
    if (!s || !file) return;
    // Comes before the frame count test, so a refused kind raises its error even when it has no
    // frames.
    if (!s->Kind().PageFrames()) return VM_Error("sprite_save_strip: not supported for vector sprites");
    if (s->frameCount <= 0) return;
    Sprite_SaveStrip(*s, file);
}

BUILTIN(F_SpriteDelete)
{
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Sprite_Exists(index)) return RValue_SetReal(result, -1);
    RValue_SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

BUILTIN(F_SpriteDuplicate)
{
    const CSprite* s = SpriteArg(args, 0);
    if (!s) return RValue_SetReal(result, -1);
    // Non-null for the kinds without page-image frames, and at the same time the wording for the
    // error, so one lookup both decides and names.
    if (const char* refused = s->Kind().refusedAs)
        return VM_Error("sprite_duplicate: not supported for %s", refused);
    RValue_SetReal(result, Sprite_Duplicate(s->index));
}

BUILTIN(F_SpriteAssign)
{
    const int32_t dest = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
    if (RefuseKinds("sprite_assign", "assign", Sprite_Get(dest), Sprite_Get(source))) return;
    // RefuseKinds has already raised for missing sprites and refused kinds; this covers a failure
    // of the copy itself.
    if (!Sprite_Assign(dest, source)) VM_Error("Error assigning a sprite.");
}

BUILTIN(F_SpriteMerge)
{
    CSprite* dest = SpriteArg(args, 0);
    const CSprite* source = SpriteArg(args, 1);
    if (RefuseKinds("sprite_merge", "merge", dest, source)) return;
    // Both pointers are non-null here because RefuseKinds returned false.
    dest->Merge(*source);
}

BUILTIN(F_SpriteSave)
{
    const CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    if (!s->Kind().PageFrames()) return VM_Error("sprite_save: not supported for vector sprites");
    Sprite_SaveFrame(*s, Arg_GetInt32(args, 1), Arg_GetString(args, 2));
}

BUILTIN(F_SpritePrefetch)
{
    SetResidency(result, args, true, "sprite_prefetch");
}
BUILTIN(F_SpritePrefetchMulti)
{
    SetResidencyMulti(result, args, true, "sprite_prefetch_multi");
}
BUILTIN(F_SpriteFlush)
{
    SetResidency(result, args, false, "sprite_flush");
}
BUILTIN(F_SpriteFlushMulti)
{
    SetResidencyMulti(result, args, false, "sprite_flush_multi");
}

BUILTIN(F_SpriteSetSpeed)
{
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return g_ReleaseLog->Output("Sprite id %d not found\n", index);
    s->playbackSpeed = float(Arg_GetReal(args, 1));
    s->playbackSpeedType = Arg_GetInt32(args, 2);
    // The speed is held twice when the sprite has its own sequence. Both copies must change
    // together, because the getters below read the sequence's copy first and would otherwise go on
    // answering the old speed.
    if (s->sequence) {
        s->sequence->playbackSpeed = s->playbackSpeed;
        s->sequence->playbackSpeedType = s->playbackSpeedType;
    }
}

BUILTIN(F_SpriteGetSpeedType)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        g_ReleaseLog->Output("Sprite id %d not found\n", index);
        return RValue_SetReal(result, -1);
    }
    // The sequence's value wins when there is one; the sprite's own field is the fallback.
    RValue_SetReal(result, s->sequence ? s->sequence->playbackSpeedType : s->playbackSpeedType);
}

BUILTIN(F_SpriteGetSpeed)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        g_ReleaseLog->Output("Sprite id %d not found\n", index);
        return RValue_SetReal(result, -1);
    }
    RValue_SetReal(result, s->sequence ? s->sequence->playbackSpeed : s->playbackSpeed);
}

static const BuiltinFunctionRow kSpriteInfoRows[] = {
    {"sprite_exists", 1, F_SpriteExists},
    {"sprite_get_name", 1, F_SpriteGetName},
    {"sprite_get_number", 1, F_SpriteGetNumber},
    {"sprite_get_width", 1, F_SpriteGetWidth},
    {"sprite_get_height", 1, F_SpriteGetHeight},
    {"sprite_get_xoffset", 1, F_SpriteGetXOffset},
    {"sprite_get_yoffset", 1, F_SpriteGetYOffset},
    {"sprite_get_bbox_mode", 1, F_SpriteGetBBoxMode},
    {"sprite_get_bbox_left", 1, F_SpriteGetBBoxLeft},
    {"sprite_get_bbox_right", 1, F_SpriteGetBBoxRight},
    {"sprite_get_bbox_top", 1, F_SpriteGetBBoxTop},
    {"sprite_get_bbox_bottom", 1, F_SpriteGetBBoxBottom},
    {"sprite_collision_mask", 9, F_SpriteCollisionMask},
    {"sprite_set_cache_size", 2, F_SpriteSetCacheSize},
    {"sprite_set_cache_size_ext", 3, F_SpriteSetCacheSize},
};

void Sprite_AddInfoRows() { Function_AddTable(kSpriteInfoRows); }

// For sprite_add, sprite_create_from_surface and sprite_replace the count given is that of the
// short form; their functions tell the longer form apart by argc. The three speed rows also carry
// BuiltinWhen::NewFormat.
static const BuiltinFunctionRow kSpriteChangeRows[] = {
    {"sprite_get_tpe", 2, F_SpriteGetTpe},
    {"sprite_set_offset", 3, F_SpriteSetOffset},
    {"sprite_set_bbox_mode", 2, F_SpriteSetBBoxMode},
    {"sprite_set_bbox", 5, F_SpriteSetBBox},
    {"sprite_set_alpha_from_sprite", 2, F_SpriteSetAlphaFromSprite},
    {"sprite_add", 6, F_SpriteAdd},
    {"sprite_create_from_surface", 9, F_SpriteCreateFromSurface},
    {"sprite_add_from_surface", 8, F_SpriteAddFromSurface},
    {"sprite_replace", 7, F_SpriteReplace},
    {"sprite_save_strip", 2, F_SpriteSaveStrip},
    {"sprite_delete", 1, F_SpriteDelete},
    {"sprite_duplicate", 1, F_SpriteDuplicate},
    {"sprite_assign", 2, F_SpriteAssign},
    {"sprite_merge", 2, F_SpriteMerge},
    {"sprite_save", 3, F_SpriteSave},
    {"sprite_prefetch", 1, F_SpritePrefetch},
    {"sprite_prefetch_multi", 1, F_SpritePrefetchMulti},
    {"sprite_flush", 1, F_SpriteFlush},
    {"sprite_flush_multi", 1, F_SpriteFlushMulti},
    {"sprite_set_speed", 3, F_SpriteSetSpeed, BuiltinWhen::NewFormat},
    {"sprite_get_speed_type", 1, F_SpriteGetSpeedType, BuiltinWhen::NewFormat},
    {"sprite_get_speed", 1, F_SpriteGetSpeed, BuiltinWhen::NewFormat},
};

void Sprite_AddChangeRows() { Function_AddTable(kSpriteChangeRows); }
