#include "runner/Function/Function_Skeleton.h"

#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Object/Instance.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/Console.h"
#include "runner/Script/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/DS_Tables.h"

#define DRAW_BUILTIN(name)                                                                                    \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                            \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {
CSkeletonInstance* SkeletonOf(CInstance* inst) { return inst ? inst->GetSkeletonInstance() : nullptr; }

// The skeletal paths come with the skeleton runtime.
void NotYet() { VM_Error("not implemented: %s", g_CurrentBuiltinName ? g_CurrentBuiltinName : ""); }

// True while self has no skeleton; otherwise the skeletal path is not there yet.
bool NoSkeleton(CInstance* self)
{
    if (!SkeletonOf(self)) return true;
    NotYet();
    return false;
}

// The default a built-in answers while self has no skeleton.
void Default(RValue* result, CInstance* self, double value)
{
    if (NoSkeleton(self)) RValue_SetReal(result, value);
}
void DefaultText(RValue* result, CInstance* self)
{
    if (NoSkeleton(self)) RValue_SetString(result, "");
}

// The sprite of argument 0 when it is skeletal; otherwise "<builtin>: Sprite is not a Skeleton"
// and null. The list of argument 1 must exist either way.
const CSprite* SkeletalSprite(const CountedArgs& a, const char* builtin)
{
    const CSprite* s = Sprite_Get(a.Int32(0));
    if (!s || s->kind != SPRITE_KIND_SKELETON) {
        VM_Error("%s: Sprite is not a Skeleton", builtin);
        return nullptr;
    }
    return DsList_Get(a.Int32(1)) ? s : nullptr;
}

void SpriteList(RValue* result, int argc, RValue* args, const char* builtin)
{
    RValue_SetReal(result, -1);
    if (SkeletalSprite(CountedArgs(argc, args), builtin)) NotYet();
}

// Skeletal sprites only; others draw nothing. Every draw leaves -1.
void DrawSkeletal(RValue* result, int argc, RValue* args)
{
    RValue_SetReal(result, -1);
    const CSprite* s = Sprite_Get(CountedArgs(argc, args).Int32(0));
    if (s && s->kind == SPRITE_KIND_SKELETON) NotYet();
}
}  // namespace

DRAW_BUILTIN(F_SkeletonAnimationSet) { Default(result, self, 0); }
DRAW_BUILTIN(F_SkeletonAnimationGet) { DefaultText(result, self); }
DRAW_BUILTIN(F_SkeletonAnimationMix) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonAnimationSetExt) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonAnimationGetDuration) { Default(result, self, 0); }
DRAW_BUILTIN(F_SkeletonAnimationGetFrames) { Default(result, self, 0); }
DRAW_BUILTIN(F_SkeletonAnimationClear) { Default(result, self, 0); }
DRAW_BUILTIN(F_SkeletonSkinSet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonSkinGet) { DefaultText(result, self); }
DRAW_BUILTIN(F_SkeletonAttachmentSet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonAttachmentGet) { DefaultText(result, self); }

namespace {
// -1 silently for a missing sprite or a negative sub-image; a sprite that is not a bitmap is
// reported on the console.
void AttachmentCreate(RValue* result, CInstance* self, const CountedArgs& a)
{
    RValue_SetReal(result, -1);
    const CSprite* s = Sprite_Get(a.Int32(1));
    if (!s || a.Int32(2) < 0) return;
    if (s->kind != SPRITE_KIND_BITMAP) {
        g_ReleaseLog->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                             s->name ? s->name : "");
        return;
    }
    Default(result, self, -1);
}
}  // namespace

DRAW_BUILTIN(F_SkeletonAttachmentCreate) { AttachmentCreate(result, self, CountedArgs(argc, args)); }
DRAW_BUILTIN(F_SkeletonAttachmentCreateColour) { AttachmentCreate(result, self, CountedArgs(argc, args)); }
DRAW_BUILTIN(F_SkeletonCollisionDrawSet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonBoneDataGet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonBoneDataSet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonBoneStateGet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonBoneStateSet) { Default(result, self, -1); }

DRAW_BUILTIN(F_DrawSkeleton) { DrawSkeletal(result, argc, args); }
DRAW_BUILTIN(F_DrawSkeletonTime) { DrawSkeletal(result, argc, args); }
DRAW_BUILTIN(F_DrawSkeletonCollision) { DrawSkeletal(result, argc, args); }

// Registered with 4 arguments but reads 11; those past the call's count read as undefined.
DRAW_BUILTIN(F_DrawSkeletonInstance)
{
    RValue_SetReal(result, -1);
    const CountedArgs a(argc, args);
    const int32_t id = a.Int32(0);
    CInstance* inst = Instance_FindById(id);
    if (!inst) {
        g_ReleaseLog->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    if (!SkeletonOf(inst)) {
        g_ReleaseLog->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    NotYet();
}

DRAW_BUILTIN(F_SkeletonAnimationList) { SpriteList(result, argc, args, "skeleton_animation_list"); }
DRAW_BUILTIN(F_SkeletonSkinList) { SpriteList(result, argc, args, "skeleton_skin_list"); }
DRAW_BUILTIN(F_SkeletonBoneList) { SpriteList(result, argc, args, "skeleton_bone_list"); }
DRAW_BUILTIN(F_SkeletonSlotList) { SpriteList(result, argc, args, "skeleton_slot_list"); }
DRAW_BUILTIN(F_SkeletonSlotData) { SpriteList(result, argc, args, "skeleton_slot_map"); }
DRAW_BUILTIN(F_SkeletonSlotDataInstance) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonSlotColourSet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonSlotColourGet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonSlotAlphaGet) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonAnimationGetFrame) { Default(result, self, -1); }
DRAW_BUILTIN(F_SkeletonAnimationSetFrame) { Default(result, self, 0); }

DRAW_BUILTIN(F_SkeletonAnimationGetEventFrames)
{
    if (NoSkeleton(self)) RValue_MakeRealArray(result, 1, -1);
}

DRAW_BUILTIN(F_SkeletonGetMinMax)
{
    if (NoSkeleton(self)) RValue_MakeRealArray(result, 4, 0, 0, 0, 0);
}

DRAW_BUILTIN(F_SkeletonGetNumBounds) { Default(result, self, 0); }

DRAW_BUILTIN(F_SkeletonGetBounds)
{
    if (!NoSkeleton(self)) return;
    const MixedArrayItem none[] = {{0, nullptr}, {0, ""}};
    RValue_MakeMixedArray(result, 2, none);
}

DRAW_BUILTIN(F_SkeletonFindSlot) { NoSkeleton(self); }
