#include "runner/Sprite/Sprite_Builtins.h"

#include <algorithm>

#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Graphics/Surface.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Script/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Runtime.h"
#include "runner/Sprite/Sprite_Save.h"

namespace {

CSprite* SpriteArg(RValue* args, int i) { return Sprite_Get(Arg_GetInt32(args, i)); }
bool Flag(RValue* args, int i) { return Arg_GetReal(args, i) > 0; }

// A getter answering -1 for a missing sprite.
template <class F>
void Get(RValue* result, RValue* args, F&& field)
{
    const CSprite* s = SpriteArg(args, 0);
    RValue_SetReal(result, s ? double(field(*s)) : -1.0);
}

bool IsVector(const CSprite& s) { return s.kind == SPRITE_KIND_VECTOR; }
bool IsSkeleton(const CSprite& s) { return s.kind == SPRITE_KIND_SKELETON; }

// The texts of sprite_assign and sprite_merge differ only in their verb; checked in this order.
bool RefuseKinds(const char* name, const char* verb, const CSprite* dest, const CSprite* source)
{
    if (!dest || !source) {
        VM_Error("Cannot %s to or from non-existing sprite", verb);
        return true;
    }
    if (IsVector(*dest))
        VM_Error("%s: not supported for vector sprites - destination sprite is a vector sprite", name);
    else if (IsVector(*source))
        VM_Error("%s: not supported for vector sprites - source sprite is a vector sprite", name);
    else if (IsSkeleton(*dest))
        VM_Error("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", name);
    else if (IsSkeleton(*source))
        VM_Error("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", name);
    else return false;
    return true;
}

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
    RValue_SetReal(result, -1);
    if (RValue_GetKind(&args[0]) != KIND_ARRAY) {
        g_ReleaseLog->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pArray;
    if (!array || !array->items) {
        g_ReleaseLog->Output("%s: array parameter invalid\n", name);
        return;
    }
    for (int32_t i = 0; i < array->length; ++i) {
        const int32_t index = Arg_GetInt32(array->items, i);
        CSprite* s = Sprite_Get(index);
        if (!s) {
            g_ReleaseLog->Output("%s: Sprite id %d not found\n", name, index);
            continue;
        }
        if (Sprite_SetResidency(*s, prefetch, name) < 0) return;
    }
    RValue_SetReal(result, 0);
}

void MarkChanged(const CSprite& s) { Room_MarkSpriteInstancesDirty(s.index); }

}  // namespace

void F_SpriteExists(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(result, Sprite_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_SpriteGetName(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetString(result, Sprite_GetName(Arg_GetInt32(args, 0)));
}

void F_SpriteGetNumber(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return s.frameCount; });
}
void F_SpriteGetWidth(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return s.width; });
}
void F_SpriteGetHeight(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return s.height; });
}
void F_SpriteGetXOffset(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return s.xOrigin; });
}
void F_SpriteGetYOffset(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return s.yOrigin; });
}
void F_SpriteGetBBoxMode(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return s.bboxMode; });
}
void F_SpriteGetBBoxLeft(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[0]); });
}
void F_SpriteGetBBoxRight(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[2]); });
}
void F_SpriteGetBBoxTop(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[1]); });
}
void F_SpriteGetBBoxBottom(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, [](const CSprite& s) { return int32_t(s.bbox[3]); });
}

void F_SpriteCollisionMask(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s || s->frameCount <= 0) return;
    if (s->kind != SPRITE_KIND_BITMAP) return VM_Error("sprite_collision_mask: not supported for vector sprites");
    s->precise = true;
    const SpriteRect rect{float(Arg_GetReal(args, 3)), float(Arg_GetReal(args, 4)), float(Arg_GetReal(args, 5)),
                          float(Arg_GetReal(args, 6))};
    s->SetCollisionMask(Flag(args, 1), Arg_GetInt32(args, 2), rect, Arg_GetInt32(args, 7),
                        std::clamp(Arg_GetInt32(args, 8), 0, 255));
}

void F_SpriteSetCacheSize(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 0); }

void F_SpriteGetTpe(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 0); }

void F_SpriteSetOffset(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    s->xOrigin = Arg_GetInt32(args, 1);
    s->yOrigin = Arg_GetInt32(args, 2);
    s->ComputeCullRadius();
    MarkChanged(*s);
}

void F_SpriteSetBBoxMode(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    s->SetBBoxMode(Arg_GetInt32(args, 1));
    MarkChanged(*s);
}

void F_SpriteSetBBox(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    s->SetBBox({float(Arg_GetReal(args, 1)), float(Arg_GetReal(args, 2)), float(Arg_GetReal(args, 3)),
                float(Arg_GetReal(args, 4))});
    MarkChanged(*s);
}

void F_SpriteSetAlphaFromSprite(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = SpriteArg(args, 0);
    const CSprite* source = SpriteArg(args, 1);
    if (!s || !source) return;
    if (s->kind != SPRITE_KIND_BITMAP)
        return VM_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
                        "vector sprite");
    if (source->kind != SPRITE_KIND_BITMAP)
        return VM_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
    s->SetAlphaFromSprite(*source);
}

void F_SpriteAdd(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc == 6)
        return RValue_SetReal(result, Sprite_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), false, Flag(args, 2),
                                                 Flag(args, 3), false, Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
    if (argc == 8)
        return RValue_SetReal(result, Sprite_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Flag(args, 2),
                                                 Flag(args, 3), Flag(args, 4), Flag(args, 5), Arg_GetInt32(args, 6),
                                                 Arg_GetInt32(args, 7)));
    VM_Error("sprite_add() - wrong number of arguments");
}

void F_SpriteCreateFromSurface(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 9 && argc != 11) return VM_Error("sprite_create_from_surface() - wrong number of arguments");
    const int32_t index = Sprite_CreateEmpty();
    RValue_SetReal(result, index);
    const auto bitmap = Surface_CopyToBitmap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                             Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
    if (!bitmap) return;
    CSprite* s = Sprite_Get(index);
    if (argc == 9)
        s->LoadFromBitmap(bitmap.get(), true, Flag(args, 5), Flag(args, 6), false, Arg_GetInt32(args, 7),
                          Arg_GetInt32(args, 8), !Flag(args, 5));
    else
        s->LoadFromBitmap(bitmap.get(), Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8),
                          Arg_GetInt32(args, 9), Arg_GetInt32(args, 10), true);
    Sprite_Rebind(index);
}

void F_SpriteAddFromSurface(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    if (s->kind != SPRITE_KIND_BITMAP) return VM_Error("sprite_add_from_surface: not supported with vector sprites");
    if (s->bitmaps.empty() || !s->OwnsEntries())
        return VM_Error("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    const auto bitmap = Surface_CopyToBitmap(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                             Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
    if (!bitmap) return;
    s->AddFrameFromBitmap(bitmap.get(), Flag(args, 6), Flag(args, 7), !Flag(args, 6));
}

void F_SpriteReplace(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) return RValue_SetReal(result, -1);
    const bool replaced =
        argc == 7 ? Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), true, Flag(args, 3),
                                   Flag(args, 4), true, Arg_GetInt32(args, 5), Arg_GetInt32(args, 6))
                  : Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Flag(args, 3), Flag(args, 4),
                                   Flag(args, 5), Flag(args, 6), Arg_GetInt32(args, 7), Arg_GetInt32(args, 8));
    RValue_SetReal(result, replaced ? 1 : 0);
}

void F_SpriteSaveStrip(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = SpriteArg(args, 0);
    const char* file = Arg_GetString(args, 1);
    if (!s || !file) return;
    if (s->kind != SPRITE_KIND_BITMAP) return VM_Error("sprite_save_strip: not supported for vector sprites");
    if (s->frameCount <= 0) return;
    Sprite_SaveStrip(*s, file);
}

void F_SpriteDelete(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Sprite_Exists(index)) return RValue_SetReal(result, -1);
    RValue_SetReal(result, Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteDuplicate(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = SpriteArg(args, 0);
    if (!s) return RValue_SetReal(result, -1);
    if (IsVector(*s)) return VM_Error("sprite_duplicate: not supported for vector sprites");
    if (IsSkeleton(*s)) return VM_Error("sprite_duplicate: not supported for skeleton based sprites");
    RValue_SetReal(result, Sprite_Duplicate(s->index));
}

void F_SpriteAssign(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t dest = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
    if (RefuseKinds("sprite_assign", "assign", Sprite_Get(dest), Sprite_Get(source))) return;
    if (!Sprite_Assign(dest, source)) VM_Error("Error assigning a sprite.");
}

void F_SpriteMerge(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* dest = SpriteArg(args, 0);
    const CSprite* source = SpriteArg(args, 1);
    if (RefuseKinds("sprite_merge", "merge", dest, source)) return;
    dest->Merge(*source);
}

void F_SpriteSave(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = SpriteArg(args, 0);
    if (!s) return;
    if (s->kind != SPRITE_KIND_BITMAP) return VM_Error("sprite_save: not supported for vector sprites");
    Sprite_SaveFrame(*s, Arg_GetInt32(args, 1), Arg_GetString(args, 2));
}

void F_SpritePrefetch(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResidency(result, args, true, "sprite_prefetch");
}
void F_SpritePrefetchMulti(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResidencyMulti(result, args, true, "sprite_prefetch_multi");
}
void F_SpriteFlush(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResidency(result, args, false, "sprite_flush");
}
void F_SpriteFlushMulti(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetResidencyMulti(result, args, false, "sprite_flush_multi");
}

void F_SpriteSetSpeed(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0);
    CSprite* s = Sprite_Get(index);
    if (!s) return g_ReleaseLog->Output("Sprite id %d not found\n", index);
    s->playbackSpeed = float(Arg_GetReal(args, 1));
    s->playbackSpeedType = Arg_GetInt32(args, 2);
    if (s->sequence) {
        s->sequence->playbackSpeed = s->playbackSpeed;
        s->sequence->playbackSpeedType = s->playbackSpeedType;
    }
}

void F_SpriteGetSpeedType(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        g_ReleaseLog->Output("Sprite id %d not found\n", index);
        return RValue_SetReal(result, -1);
    }
    RValue_SetReal(result, s->sequence ? s->sequence->playbackSpeedType : s->playbackSpeedType);
}

void F_SpriteGetSpeed(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) {
        g_ReleaseLog->Output("Sprite id %d not found\n", index);
        return RValue_SetReal(result, -1);
    }
    RValue_SetReal(result, s->sequence ? s->sequence->playbackSpeed : s->playbackSpeed);
}
