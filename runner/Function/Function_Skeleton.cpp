/*
 * Connects scripts to skeletal animation in two ways. Most built-ins act on the skeleton instance
 * of the calling instance, setting or reading animations, skins, attachments, bones and slots; the
 * draw and list built-ins mostly start from a sprite index and use the skeleton data of that
 * sprite. Small helpers fetch the skeleton, set a fallback result if there is none, and read names
 * from the arguments. Two tables hand the functions to the registry.
 */
#include "runner/Function/Function_Skeleton.h"

#include <vector>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Support/DS_Tables.h"

namespace {
// Accepts a null instance, so built-ins called without a self take the same path as an instance
// without a skeleton.
CSkeletonInstance* SkeletonOf(CInstance* inst) { return inst ? Instance_GetSkeletonInstance(inst) : nullptr; }

// Self's skeleton; without one the result is set to the default and null comes back.
CSkeletonInstance* Skeleton(RValue* result, CInstance* self, double fallback)
{
    CSkeletonInstance* s = SkeletonOf(self);
    // The result is written only on failure; with a skeleton present the built-in must set it
    // itself or leave it as it was.
    if (!s) RValue_SetReal(result, fallback);
    return s;
}
// Variant of Skeleton for built-ins that answer text, so the script gets a string in either case.
CSkeletonInstance* SkeletonOrText(RValue* result, CInstance* self)
{
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) RValue_SetString(result, "");
    return s;
}

// A string argument's text; null for any other kind and for an empty string (no name).
const char* Name(const CountedArgs& a, int i)
{
    const RValue* v = a.Value(i);
    // The kind is tested before the text is read, so a number such as 0 given in place of a name
    // counts as no name. The draw built-ins depend on this for optional names.
    if (!v || RValue_GetKind(v) != KIND_STRING) return nullptr;
    const char* text = a.String(i);
    return text && *text ? text : nullptr;
}
// Slot, bone and animation names are read as text whatever their kind.
const char* Text(const CountedArgs& a, int i)
{
    const char* t = a.String(i);
    return t ? t : "";
}

// The sprite of argument 0 when it is skeletal; otherwise "<builtin>: Sprite is not a Skeleton"
// and null. The list of argument 1 must exist either way.
CSprite* SkeletalSprite(const CountedArgs& a, const char* builtin)
{
    CSprite* s = Sprite_Get(a.Int32(0));
    // The sprite is judged before the list: a wrong sprite raises even when the list is missing
    // too, while a missing list alone ends silently.
    if (!s || !s->Kind().skeletal) {
        VM_Error("%s: Sprite is not a Skeleton", builtin);
        return nullptr;
    }
    return DsList_Get(a.Int32(1)) ? s : nullptr;
}

// Runs fill with the sprite's skeleton and the list id, so the names arrive in the list and not in
// the result, which is -1 on success as well. A skeletal sprite whose skeleton is not loaded adds
// nothing.
template <class Fill>
void SpriteList(RValue* result, int argc, RValue* args, const char* builtin, Fill fill)
{
    RValue_SetReal(result, -1);
    const CountedArgs a(argc, args);
    CSprite* s = SkeletalSprite(a, builtin);
    if (s && s->skeleton) fill(*s->skeleton, a.Int32(1));
}

// Skeletal sprites with a loaded skeleton only; others draw nothing. Every draw leaves -1.
CSprite* DrawableSkeleton(RValue* result, const CountedArgs& a)
{
    RValue_SetReal(result, -1);
    CSprite* s = Sprite_Get(a.Int32(0));
    return s && s->Kind().liveSkeleton(*s) ? s : nullptr;
}

// Unless the new animation is mixed in, the animation starts at frame 0 and self's cached frame
// count goes.
void StartedUnmixed(CInstance* self, CSkeletonInstance* s, bool mixed)
{
    // Self is used without a test below because callers come here only with a skeleton, which
    // SkeletonOf does not give for a null self.
    if (mixed) return;
    self->cachedFrameCount = -1.0f;
    s->SetFrame(0, 0);
}
}  // namespace

BUILTIN(F_SkeletonAnimationSet)
{
    CSkeletonInstance* s = Skeleton(result, self, 0);
    if (!s) return;
    // SetAnimation runs first, as an argument, and tells whether the change is mixed. An unmixed
    // change then rewinds track 0.
    StartedUnmixed(self, s, s->SetAnimation(Text(CountedArgs(argc, args), 0)));
    RValue_SetReal(result, 1);
}

// Serves both skeleton_animation_get, which passes no argument and so reads track 0, and
// skeleton_animation_get_ext, which names the track.
BUILTIN(F_SkeletonAnimationGet)
{
    CSkeletonInstance* s = SkeletonOrText(result, self);
    if (s) RValue_SetString(result, s->GetAnimationName(argc > 0 ? CountedArgs(argc, args).Int32(0) : 0));
}

// Takes two animation names and the mix value for going between them; the result is 1, or -1
// without a skeleton.
BUILTIN(F_SkeletonAnimationMix)
{
    const CountedArgs a(argc, args);
    if (CSkeletonInstance* s = Skeleton(result, self, -1)) {
        s->SetMix(Text(a, 0), Text(a, 1), float(a.Float(2)));
        RValue_SetReal(result, 1);
    }
}

BUILTIN(F_SkeletonAnimationSetExt)
{
    const CountedArgs a(argc, args);
    CSkeletonInstance* s = Skeleton(result, self, -1);
    if (!s) return;
    const int32_t track = a.Int32(1);
    const bool mixed = s->SetAnimationOnTrack(Text(a, 0), track);
    // Only track 0 rewinds and drops the cached frame count; an animation set on a higher track
    // leaves both alone.
    if (track == 0) StartedUnmixed(self, s, mixed);
    RValue_SetReal(result, 1);
}

// Without a skeleton the answer is 0, the same as for the frame count below.
BUILTIN(F_SkeletonAnimationGetDuration)
{
    if (CSkeletonInstance* s = Skeleton(result, self, 0))
        RValue_SetReal(result, s->GetAnimationDuration(Text(CountedArgs(argc, args), 0)));
}

BUILTIN(F_SkeletonAnimationGetFrames)
{
    if (CSkeletonInstance* s = Skeleton(result, self, 0))
        RValue_SetReal(result, s->GetAnimationFrames(Text(CountedArgs(argc, args), 0)));
}

// The result is written only when there is no skeleton.
BUILTIN(F_SkeletonAnimationClear)
{
    if (CSkeletonInstance* s = Skeleton(result, self, 0)) s->ClearTrack(CountedArgs(argc, args).Int32(0));
}

BUILTIN(F_SkeletonSkinSet)
{
    if (CSkeletonInstance* s = Skeleton(result, self, -1)) {
        s->SetSkin(Text(CountedArgs(argc, args), 0));
        RValue_SetReal(result, 1);
    }
}

BUILTIN(F_SkeletonSkinGet)
{
    if (CSkeletonInstance* s = SkeletonOrText(result, self)) RValue_SetString(result, s->GetSkinName());
}

// The second argument decides between three cases: a string names an attachment, a number that
// finds a named sprite shows that sprite, and anything else passes a null name for the slot.
BUILTIN(F_SkeletonAttachmentSet)
{
    const CountedArgs a(argc, args);
    CSkeletonInstance* s = Skeleton(result, self, -1);
    if (!s) return;
    const char* slot = Text(a, 0);
    const RValue* attachment = a.Value(1);
    // Tested before the sprite lookup, so a string is not tried as a sprite index.
    if (attachment && RValue_GetKind(attachment) == KIND_STRING) {
        s->SetAttachment(slot, Text(a, 1), false);
    } else if (CSprite* sprite = Sprite_Get(a.Int32(1)); sprite && sprite->name) {
        // A sprite shows as an attachment named after it, made on first use.
        if (!s->FindAttachment(slot, sprite->name))
            s->AddSpriteAttachment(sprite->name, sprite, 0, float(sprite->xOrigin), float(sprite->yOrigin), 1, 1, 0,
                                   0xFFFFFF, 1);
        // The attachment exists by now, found or just added, so it can be set by the sprite's
        // name. A second call with the same sprite skips the adding.
        s->SetAttachment(slot, sprite->name, false);
    } else {
        // An empty string does not come here: it takes the first branch and is passed as empty
        // text, not as null.
        s->SetAttachment(slot, nullptr, false);
    }
    RValue_SetReal(result, 1);
}

BUILTIN(F_SkeletonAttachmentGet)
{
    if (CSkeletonInstance* s = SkeletonOrText(result, self))
        RValue_SetString(result, s->GetSlotAttachmentName(Text(CountedArgs(argc, args), 0)));
}

namespace {
// -1 silently for a missing sprite or a negative sub-image; a sprite that is not a bitmap is
// reported on the console.
void AttachmentCreate(RValue* result, CInstance* self, const CountedArgs& a, uint32_t colour, float alpha)
{
    // Covers each early return below; 1 replaces it only after the attachment has been added.
    RValue_SetReal(result, -1);
    CSprite* sprite = Sprite_Get(a.Int32(1));
    if (!sprite || a.Int32(2) < 0) return;
    // Attachments are drawn from texture page frames, so sprites of other kinds are turned away.
    // This comes before the skeleton test, so the message appears even if self has no skeleton.
    if (!sprite->Kind().PageFrames()) {
        g_ReleaseLog->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                             sprite->name ? sprite->name : "");
        return;
    }
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // Arguments 3 and 4 go where skeleton_attachment_set passes the sprite's origin, 5 and 6 where
    // it passes its scale of 1, and 7 where it passes 0.
    s->AddSpriteAttachment(Text(a, 0), sprite, a.Int32(2), float(a.Float(3)), float(a.Float(4)), float(a.Float(5)),
                           float(a.Float(6)), float(a.Float(7)), colour, alpha);
    RValue_SetReal(result, 1);
}
}  // namespace

// The short form is the coloured one with white and full alpha.
BUILTIN(F_SkeletonAttachmentCreate) { AttachmentCreate(result, self, CountedArgs(argc, args), 0xFFFFFF, 1); }
// The first eight arguments match the short form, so colour and alpha follow at 8 and 9.
BUILTIN(F_SkeletonAttachmentCreateColour)
{
    const CountedArgs a(argc, args);
    AttachmentCreate(result, self, a, a.UInt32(8), float(a.Float(9)));
}

// Sets a flag on this one skeleton instance; other instances of the same sprite keep theirs.
BUILTIN(F_SkeletonCollisionDrawSet)
{
    if (CSkeletonInstance* s = Skeleton(result, self, -1)) {
        s->drawCollision = CountedArgs(argc, args).Bool(0);
        RValue_SetReal(result, 1);
    }
}

namespace {
// Shared frame of the four bone built-ins: op gets the skeleton, the bone name and the map id, and
// its truth value becomes 1 or 0. The answer -1 is kept for a missing skeleton, so a script can
// tell it from a failed op.
template <class Op>
void BoneMap(RValue* result, CInstance* self, int argc, RValue* args, Op op)
{
    const CountedArgs a(argc, args);
    if (CSkeletonInstance* s = Skeleton(result, self, -1)) RValue_SetReal(result, op(*s, Text(a, 0), a.Int32(1)) ? 1 : 0);
}
}  // namespace

// The data pair and the state pair differ only in the skeleton method they call; arguments and
// answers are the same.
BUILTIN(F_SkeletonBoneDataGet)
{
    BoneMap(result, self, argc, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.GetBoneData(b, m); });
}
BUILTIN(F_SkeletonBoneDataSet)
{
    BoneMap(result, self, argc, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.SetBoneData(b, m); });
}
BUILTIN(F_SkeletonBoneStateGet)
{
    BoneMap(result, self, argc, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.GetBoneState(b, m); });
}
BUILTIN(F_SkeletonBoneStateSet)
{
    BoneMap(result, self, argc, args, [](CSkeletonInstance& s, const char* b, int32_t m) { return s.SetBoneState(b, m); });
}

// Draws by sprite index, so no instance is needed. Skin and animation names may be left out, which
// Name turns into null.
BUILTIN(F_DrawSkeleton)
{
    const CountedArgs a(argc, args);
    CSprite* s = DrawableSkeleton(result, a);
    if (!s) return;
    // Self is passed along only if it shows this very sprite; otherwise its skeleton would belong
    // to other data, and null is passed instead.
    CInstance* inst = self && self->spriteIndex == s->index ? self : nullptr;
    s->skeleton->Draw(s, Name(a, 1), Name(a, 2), float(a.Int32(3)), float(a.Float(4)), float(a.Float(5)),
                      float(a.Float(6)), float(a.Float(7)), float(a.Float(8)), a.UInt32(9), float(a.Float(10)), inst);
    RValue_SetReal(result, -1);
}

// Differs from draw_skeleton in argument 3, which is read as a real number instead of an integer,
// and in passing no instance.
BUILTIN(F_DrawSkeletonTime)
{
    const CountedArgs a(argc, args);
    CSprite* s = DrawableSkeleton(result, a);
    if (!s) return;
    s->skeleton->DrawTime(s, Name(a, 1), Name(a, 2), float(a.Float(3)), float(a.Float(4)), float(a.Float(5)),
                          float(a.Float(6)), float(a.Float(7)), float(a.Float(8)), a.UInt32(9), float(a.Float(10)));
    RValue_SetReal(result, -1);
}

// Takes one name instead of two, so each later argument sits one place earlier than in
// draw_skeleton: the frame is argument 2 and the colour argument 8.
BUILTIN(F_DrawSkeletonCollision)
{
    const CountedArgs a(argc, args);
    CSprite* s = DrawableSkeleton(result, a);
    if (!s) return;
    s->skeleton->DrawCollision(s, Name(a, 1), float(a.Int32(2)), float(a.Float(3)), float(a.Float(4)),
                               float(a.Float(5)), float(a.Float(6)), float(a.Float(7)), a.UInt32(8));
    RValue_SetReal(result, -1);
}

// Registered with 4 arguments but reads 11; those past the call's count read as undefined.
BUILTIN(F_DrawSkeletonInstance)
{
    RValue_SetReal(result, -1);
    const CountedArgs a(argc, args);
    const int32_t id = a.Int32(0);
    // The sprite comes from the instance found here, not from an argument, so DrawableSkeleton is
    // not used. Failures are written to the console and do not raise.
    CInstance* inst = Instance_FindById(id);
    if (!inst) {
        g_ReleaseLog->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSprite* sprite = Sprite_Get(inst->spriteIndex);
    // All three are needed: the instance's own skeleton, its sprite, and the skeleton data of that
    // sprite, through which the drawing is done.
    if (!SkeletonOf(inst) || !sprite || !sprite->skeleton) {
        g_ReleaseLog->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    sprite->skeleton->DrawInstance(sprite, inst, Name(a, 1), Name(a, 2), float(a.Int32(3)), float(a.Float(4)),
                                   float(a.Float(5)), float(a.Float(6)), float(a.Float(7)), float(a.Float(8)),
                                   a.UInt32(9), float(a.Float(10)));
    RValue_SetReal(result, -1);
}

// The four list built-ins differ only in the name used in the error and in the method that fills
// the list.
BUILTIN(F_SkeletonAnimationList)
{
    SpriteList(result, argc, args, "skeleton_animation_list",
               [](const CSkeletonSprite& s, int32_t list) { s.ListAnimations(list); });
}
BUILTIN(F_SkeletonSkinList)
{
    SpriteList(result, argc, args, "skeleton_skin_list", [](const CSkeletonSprite& s, int32_t list) { s.ListSkins(list); });
}
BUILTIN(F_SkeletonBoneList)
{
    SpriteList(result, argc, args, "skeleton_bone_list", [](const CSkeletonSprite& s, int32_t list) { s.ListBones(list); });
}
BUILTIN(F_SkeletonSlotList)
{
    SpriteList(result, argc, args, "skeleton_slot_list", [](const CSkeletonSprite& s, int32_t list) { s.ListSlots(list); });
}
// Does not use SpriteList because its answer differs: 1 once sprite and list are accepted, even if
// the skeleton is not loaded and nothing was added.
BUILTIN(F_SkeletonSlotData)
{
    RValue_SetReal(result, -1);
    const CountedArgs a(argc, args);
    CSprite* s = SkeletalSprite(a, "skeleton_slot_map");
    if (!s) return;
    if (s->skeleton) s->skeleton->GetSlotData(a.Int32(1));
    RValue_SetReal(result, 1);
}

// Reads from self's skeleton instead of a sprite, so the list moves up to argument 0. A missing
// skeleton or list gives -1.
BUILTIN(F_SkeletonSlotDataInstance)
{
    const int32_t list = CountedArgs(argc, args).Int32(0);
    CSkeletonInstance* s = Skeleton(result, self, -1);
    // When only the list is missing, the result is left as it was on entry, since Skeleton writes
    // its fallback just for a missing skeleton.
    if (!s || !DsList_Get(list)) return;
    s->GetSlotData(list);
    RValue_SetReal(result, 1);
}

// Colour and alpha are kept apart: the colour comes from argument 1 and the alpha from argument 2,
// each through its own setter on the same slot.
BUILTIN(F_SkeletonSlotColourSet)
{
    const CountedArgs a(argc, args);
    if (CSkeletonInstance* s = Skeleton(result, self, -1)) {
        s->SetSlotColour(Text(a, 0), a.UInt32(1));
        s->SetSlotAlpha(Text(a, 0), float(a.Float(2)));
        RValue_SetReal(result, 1);
    }
}

BUILTIN(F_SkeletonSlotColourGet)
{
    if (CSkeletonInstance* s = Skeleton(result, self, -1))
        RValue_SetReal(result, s->GetSlotColour(Text(CountedArgs(argc, args), 0)));
}

BUILTIN(F_SkeletonSlotAlphaGet)
{
    if (CSkeletonInstance* s = Skeleton(result, self, -1))
        RValue_SetReal(result, s->GetSlotAlpha(Text(CountedArgs(argc, args), 0)));
}

// The argument is the track number, not an animation name.
BUILTIN(F_SkeletonAnimationGetFrame)
{
    if (CSkeletonInstance* s = Skeleton(result, self, -1))
        RValue_SetReal(result, s->GetTrackFrame(CountedArgs(argc, args).Int32(0)));
}

// Argument 0 is the track and argument 1 the frame, which may be fractional. Success leaves the
// result unwritten; a missing skeleton sets 0.
BUILTIN(F_SkeletonAnimationSetFrame)
{
    const CountedArgs a(argc, args);
    if (CSkeletonInstance* s = Skeleton(result, self, 0)) s->SetFrame(a.Int32(0), float(a.Float(1)));
}

BUILTIN(F_SkeletonAnimationGetEventFrames)
{
    const CountedArgs a(argc, args);
    CSkeletonInstance* s = SkeletonOf(self);
    std::vector<float> frames;
    if (s) frames = s->GetEventFrames(Text(a, 0), Text(a, 1));
    // No skeleton and no matching event look the same to the script: an array with the single
    // element -1, so the answer is an array in each case.
    if (frames.empty()) return RValue_MakeRealArray(result, 1, -1);
    // The frames arrive as floats, and the array maker is given doubles.
    const std::vector<double> values(frames.begin(), frames.end());
    RValue_MakeRealArrayFrom(result, int(values.size()), values.data());
}

// Without a skeleton the four numbers stay 0, so the script can index the array without a check.
BUILTIN(F_SkeletonGetMinMax)
{
    float l = 0, t = 0, r = 0, b = 0;
    if (CSkeletonInstance* s = SkeletonOf(self)) s->GetMinMax(&l, &t, &r, &b);
    RValue_MakeRealArray(result, 4, l, t, r, b);
}

BUILTIN(F_SkeletonGetNumBounds)
{
    if (CSkeletonInstance* s = Skeleton(result, self, 0)) RValue_SetReal(result, s->GetNumBounds());
}

// Answers one flat array: the point count, the name, then two coordinates per point. Four points
// give 2 + 4 * 2 = 10 elements. Without a skeleton, or for an index that has no bounds, it is a
// count of 0 and an empty name.
BUILTIN(F_SkeletonGetBounds)
{
    const char* name = nullptr;
    int32_t count = 0;
    const float* coords = nullptr;
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s || !s->GetBounds(CountedArgs(argc, args).Int32(0), &name, &count, &coords)) {
        const MixedArrayItem none[] = {{0, nullptr}, {0, ""}};
        return RValue_MakeMixedArray(result, 2, none);
    }
    // An item with null text is a number and one with text is a string, which is how both kinds
    // share the array.
    std::vector<MixedArrayItem> items{{double(count), nullptr}, {0, name}};
    for (int32_t i = 0; i < count * 2; ++i) items.push_back({coords[i], nullptr});
    RValue_MakeMixedArray(result, int(items.size()), items.data());
}

// Goes through self's current sprite, not through SkeletonOf. Arguments 0 and 1 are the position,
// argument 2 is passed on as an integer, and the result is not written.
BUILTIN(F_SkeletonFindSlot)
{
    const CountedArgs a(argc, args);
    CSprite* sprite = self ? Sprite_Get(self->spriteIndex) : nullptr;
    if (sprite) sprite->FindSkeletonSlotsAt(self, float(a.Float(0)), float(a.Float(1)), a.Int32(2));
}

// Both spellings of colour share one function, and so do skeleton_animation_get and its _ext form;
// a change to such a function affects each of its rows.
static const BuiltinFunctionRow kSkeletonRows[] = {
    {"skeleton_animation_set", 1, F_SkeletonAnimationSet},
    {"skeleton_animation_get", 0, F_SkeletonAnimationGet},
    {"skeleton_animation_mix", 3, F_SkeletonAnimationMix},
    {"skeleton_animation_set_ext", 2, F_SkeletonAnimationSetExt},
    {"skeleton_animation_get_ext", 1, F_SkeletonAnimationGet},
    {"skeleton_animation_get_duration", 1, F_SkeletonAnimationGetDuration},
    {"skeleton_animation_get_frames", 1, F_SkeletonAnimationGetFrames},
    {"skeleton_animation_clear", 1, F_SkeletonAnimationClear},
    {"skeleton_skin_set", 2, F_SkeletonSkinSet},
    {"skeleton_skin_get", 2, F_SkeletonSkinGet},
    {"skeleton_attachment_set", 2, F_SkeletonAttachmentSet},
    {"skeleton_attachment_get", 2, F_SkeletonAttachmentGet},
    {"skeleton_attachment_create", 8, F_SkeletonAttachmentCreate},
    {"skeleton_attachment_create_colour", 10, F_SkeletonAttachmentCreateColour},
    {"skeleton_attachment_create_color", 10, F_SkeletonAttachmentCreateColour},
    {"skeleton_collision_draw_set", 1, F_SkeletonCollisionDrawSet},
    {"skeleton_bone_data_get", 2, F_SkeletonBoneDataGet},
    {"skeleton_bone_data_set", 2, F_SkeletonBoneDataSet},
    {"skeleton_bone_state_get", 2, F_SkeletonBoneStateGet},
    {"skeleton_bone_state_set", 2, F_SkeletonBoneStateSet},
    {"draw_skeleton", 11, F_DrawSkeleton},
    {"draw_skeleton_time", 11, F_DrawSkeletonTime},
    {"draw_skeleton_instance", 4, F_DrawSkeletonInstance},
    {"draw_skeleton_collision", 9, F_DrawSkeletonCollision},
};

void Skeleton_AddRows() { Function_AddTable(kSkeletonRows); }

// These rows form a run of their own, which the caller can place apart from the first table.
static const BuiltinFunctionRow kSkeletonQueryRows[] = {
    {"skeleton_animation_list", 2, F_SkeletonAnimationList},
    {"skeleton_skin_list", 2, F_SkeletonSkinList},
    {"skeleton_bone_list", 2, F_SkeletonBoneList},
    {"skeleton_slot_list", 2, F_SkeletonSlotList},
    {"skeleton_slot_data", 2, F_SkeletonSlotData},
    {"skeleton_slot_data_instance", 1, F_SkeletonSlotDataInstance},
    {"skeleton_slot_colour_set", 3, F_SkeletonSlotColourSet},
    {"skeleton_slot_color_set", 3, F_SkeletonSlotColourSet},
    {"skeleton_slot_colour_get", 1, F_SkeletonSlotColourGet},
    {"skeleton_slot_color_get", 1, F_SkeletonSlotColourGet},
    {"skeleton_slot_alpha_get", 1, F_SkeletonSlotAlphaGet},
    {"skeleton_animation_get_frame", 1, F_SkeletonAnimationGetFrame},
    {"skeleton_animation_set_frame", 2, F_SkeletonAnimationSetFrame},
    {"skeleton_animation_get_event_frames", 2, F_SkeletonAnimationGetEventFrames},
    {"skeleton_get_minmax", 0, F_SkeletonGetMinMax},
    {"skeleton_get_num_bounds", 0, F_SkeletonGetNumBounds},
    {"skeleton_get_bounds", 1, F_SkeletonGetBounds},
    {"skeleton_find_slot", 3, F_SkeletonFindSlot},
};

void Skeleton_AddQueryRows() { Function_AddTable(kSkeletonQueryRows); }
