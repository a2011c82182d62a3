// The skeleton built-ins on self's skeleton and on skeletal sprites, and sprite_get_info of a
// skeletal sprite.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Skeleton/SkeletalSpriteFixture.h"

namespace {

using gfxtest::Kind;
using gfxtest::Num;
using gfxtest::Member;
using gfxtest::NumbersOf;
using gfxtest::Real;
using gfxtest::Str;
using skeletaltest::Copy;
using skeletaltest::S;
using skeletaltest::SkeletalTest;

// Calls script built-ins by name and compares their results and the log with what the skeletal
// sprite holds. Wear() gives inst that sprite, so a call made before it shows the answer without a
// skeleton. Values that depend on where the skeleton stands are read after a draw_self, which
// poses it. Lists and maps travel by index: a test creates one, hands its index to the built-in
// and reads the entries back through the DS tables, with MapText and MapPut doing the key and
// value handling for maps.
class SkeletalBuiltins : public SkeletalTest {};

TEST_F(SkeletalBuiltins, EventFramesListWhereAnEventFiresElseMinusOne)
{
    EXPECT_EQ(NumbersOf(Call("skeleton_animation_get_event_frames", {S("walk"), S("step")}, inst)), std::vector<double>{-1})
        << "no skeleton";
    Wear();
    // The walk lasts 2 s and counts 60 frames, so frame 30 is an event 1 s in.
    EXPECT_EQ(NumbersOf(Call("skeleton_animation_get_event_frames", {S("walk"), S("step")}, inst)), std::vector<double>{30});
    EXPECT_EQ(NumbersOf(Call("skeleton_animation_get_event_frames", {S("walk"), S("never")}, inst)),
              std::vector<double>{-1});
    // An animation that has events but not this one and an animation without events both answer
    // -1; only the warning tells them apart.
    EXPECT_NE(log.text.find("WARNING: Could not find event with name \"never\" in animation \"walk\"\n"),
              std::string::npos);
    EXPECT_EQ(NumbersOf(Call("skeleton_animation_get_event_frames", {S("idle"), S("step")}, inst)), std::vector<double>{-1});
    EXPECT_NE(log.text.find("WARNING: Could not find any events in animation \"idle\"\n"), std::string::npos);
}

TEST_F(SkeletalBuiltins, AttachmentsFromSpritesNeedABitmapFrame)
{
    Wear();
    const int32_t bitmap = MakeSprite(2, 8, 8)->index;
    CSprite* vector = Sprite_Get(Sprite_CreateEmpty());
    vector->kind = SPRITE_KIND_VECTOR;
    vector->frameCount = 1;
    // The log is compared whole below, so it must hold nothing from the setup.
    log.text.clear();
    auto create = [&](int32_t sprite, int32_t subimg) {
        return Real(Call("skeleton_attachment_create",
                         {S("hat"), Num(sprite), Num(subimg), Num(4), Num(4), Num(1), Num(1), Num(0)}, inst));
    };
    // A negative subimage is refused without a word in the log, unlike the wrong kind of sprite
    // below.
    EXPECT_EQ(create(bitmap, -1), -1);
    EXPECT_EQ(log.text, "");
    // With frameCount at 1, subimage 0 is in range, so it is the sprite's kind that is refused.
    EXPECT_EQ(create(vector->index, 0), -1);
    EXPECT_EQ(log.text, std::string("ERROR: Sprite '") + vector->name +
                            "' is not valid for use as an attachment (must be a bitmap)\n");
    EXPECT_EQ(create(bitmap, 1), 1);
    // The name resolves only because the create call above has just added "hat"; the refused calls
    // before it added nothing to find.
    EXPECT_EQ(Real(Call("skeleton_attachment_set", {S("arm"), S("hat")}, inst)), 1);
    EXPECT_EQ(Str(Call("skeleton_attachment_get", {S("arm")}, inst)), "hat");
    // A sprite index shows an attachment named after the sprite.
    EXPECT_EQ(Real(Call("skeleton_attachment_set", {S("body"), Num(bitmap)}, inst)), 1);
    EXPECT_EQ(Str(Call("skeleton_attachment_get", {S("body")}, inst)), Sprite_GetName(bitmap));
    // Index -1 takes the attachment off the slot, after which the name reads as an empty string.
    Call("skeleton_attachment_set", {S("body"), Num(-1)}, inst);
    EXPECT_EQ(Str(Call("skeleton_attachment_get", {S("body")}, inst)), "");
}

TEST_F(SkeletalBuiltins, SpriteListsNeedASkeletalSprite)
{
    const int32_t list = DsList_Create();
    const int32_t bitmap = MakeSprite(1, 8, 8)->index;
    EXPECT_EQ(Raised("skeleton_animation_list", {Num(bitmap), Num(list)}),
              "skeleton_animation_list: Sprite is not a Skeleton");
    EXPECT_EQ(Raised("skeleton_slot_data", {Num(bitmap), Num(list)}), "skeleton_slot_map: Sprite is not a Skeleton");
    const int32_t skeletal = MakeSkeletal();
    struct Case {
        const char* builtin;
        std::vector<std::string> names;
    };
    // The vectors are compared whole, so the order counts as well as the names: root before its
    // child arm, and the slots in the order they are drawn.
    for (const Case& c : {Case{"skeleton_animation_list", {"walk", "idle"}}, Case{"skeleton_skin_list", {"default", "alt"}},
                          Case{"skeleton_bone_list", {"root", "arm"}},
                          Case{"skeleton_slot_list", {"body", "arm", "hitbox"}}}) {
        // One list serves the four built-ins. Emptying it leaves only the names of this case,
        // whether or not the built-in clears the list itself.
        DsList_ClearChecked(list);
        Call(c.builtin, {Num(skeletal), Num(list)});
        std::vector<std::string> got;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; i < l->Size(); ++i) got.push_back(RValue_GetStringOrEmpty(l->GetAt(i)));
        EXPECT_EQ(got, c.names) << c.builtin;
    }
}

TEST_F(SkeletalBuiltins, DrawSkeletonInstanceReportsMissingInstancesAndSkeletons)
{
    Call("draw_skeleton_instance", {Num(123456), Num(0), Num(0), Num(0)});
    // The whole log is compared, so the failed lookup must report once and nothing may be drawn or
    // logged after it.
    EXPECT_EQ(log.text, "skeleton_draw_instance: could not find specified instance 123456\n");
}

// The number or text under a key of a map.
std::string MapText(int32_t map, const char* key)
{
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    // The entry belongs to the map and not to the key, so the key can be freed before the value is
    // read.
    const CDS_MapEntry* e = DsMap_Get(map)->Find(&k);
    RValue_Free(&k);
    // Kept apart from an empty string, since a key can be present with empty text, as "parent" is
    // for the root bone.
    if (!e) return "<missing>";
    // std::to_string prints six decimals, so a stored 10 reads as "10.000000".
    return RValue_GetKind(&e->value) == KIND_STRING ? RValue_GetStringOrEmpty(&e->value)
                                                    : std::to_string(RValue_ToReal(&e->value));
}

// Stores a real under a text key. The key is a string built here and has to be freed after Set;
// the real needs no freeing.
void MapPut(int32_t map, const char* key, double value)
{
    RValue k = RValue_Undefined(), v = RValue_Real(value);
    RValue_SetString(&k, key);
    DsMap_Get(map)->Set(&k, &v);
    RValue_Free(&k);
}

TEST_F(SkeletalBuiltins, BoneDataAndStateMapsRoundTrip)
{
    Wear();
    const int32_t map = DsMap_Create();
    // An unknown bone answers 0. The ASSERT on the next call matters because the reads after it
    // need a filled map.
    EXPECT_EQ(Real(Call("skeleton_bone_data_get", {S("missing"), Num(map)}, inst)), 0);
    ASSERT_EQ(Real(Call("skeleton_bone_data_get", {S("arm"), Num(map)}, inst)), 1);
    // The bone's own x, relative to its parent: 10, although the arm stands at 60 once the root is
    // placed at 50.
    EXPECT_EQ(MapText(map, "x"), "10.000000");
    EXPECT_EQ(MapText(map, "parent"), "root");
    MapPut(map, "unused", 0);
    DsMap_Get(map)->Clear();
    // The setter gets a map holding x alone, and reading the bone again must give the 12 back.
    MapPut(map, "x", 12);
    ASSERT_EQ(Real(Call("skeleton_bone_data_set", {S("arm"), Num(map)}, inst)), 1);
    Call("skeleton_bone_data_get", {S("arm"), Num(map)}, inst);
    EXPECT_EQ(MapText(map, "x"), "12.000000");
    EXPECT_EQ(MapText(map, "unused"), "<missing>") << "the getter clears the map";

    // World values exist only for a placed skeleton. The draw poses it at the instance, which puts
    // the root at x 50.
    Call("draw_self", {}, inst);
    ASSERT_EQ(Real(Call("skeleton_bone_state_get", {S("root"), Num(map)}, inst)), 1);
    EXPECT_EQ(MapText(map, "worldX"), "50.000000");
    EXPECT_EQ(MapText(map, "parent"), "");
    DsMap_Get(map)->Clear();
    // The angle is set and read back with no draw between, because a new pose would work the bone
    // out afresh from the animation.
    MapPut(map, "angle", 30);
    Call("skeleton_bone_state_set", {S("arm"), Num(map)}, inst);
    Call("skeleton_bone_state_get", {S("arm"), Num(map)}, inst);
    EXPECT_EQ(MapText(map, "angle"), "30.000000");
    EXPECT_EQ(MapText(map, "parent"), "root");
    DsMap_Destroy(map);
}

TEST_F(SkeletalBuiltins, SlotColoursAndAlphas)
{
    Wear();
    // Colours keep red in the low byte: 0x0080FF is red 255, green 128, blue 0, an orange.
    EXPECT_EQ(Real(Call("skeleton_slot_colour_get", {S("body")}, inst)), 0x0080FF);
    // 0.25 is exact in binary, so the alpha can be compared for equality even after passing
    // through a float.
    Call("skeleton_slot_colour_set", {S("body"), Num(0x102030), Num(0.25)}, inst);
    EXPECT_EQ(Real(Call("skeleton_slot_colour_get", {S("body")}, inst)), 0x102030);
    EXPECT_EQ(Real(Call("skeleton_slot_alpha_get", {S("body")}, inst)), 0.25);
    // An unknown slot counts as opaque.
    EXPECT_EQ(Real(Call("skeleton_slot_alpha_get", {S("missing")}, inst)), 1);
}

TEST_F(SkeletalBuiltins, AnimationBuiltinsOnSelf)
{
    EXPECT_EQ(Real(Call("skeleton_animation_set", {S("walk")}, inst)), 0) << "no skeleton";
    Wear();
    // A count planted by hand, so that the reset to -1 shows. Walk has 60 frames and idle 30, so a
    // count kept across the change would be wrong.
    inst->cachedFrameCount = 60;
    EXPECT_EQ(Real(Call("skeleton_animation_set", {S("idle")}, inst)), 1);
    EXPECT_EQ(inst->cachedFrameCount, -1);
    EXPECT_EQ(Str(Call("skeleton_animation_get", {}, inst)), "idle");
    EXPECT_EQ(Real(Call("skeleton_animation_get_duration", {S("walk")}, inst)), 2);
    EXPECT_EQ(Real(Call("skeleton_animation_get_frames", {S("walk")}, inst)), 60);
    // Idle is playing, with 30 frames, so frame 40 wraps to 40 - 30 = 10.
    Call("skeleton_animation_set_frame", {Num(0), Num(40)}, inst);
    EXPECT_EQ(Real(Call("skeleton_animation_get_frame", {Num(0)}, inst)), 10);
    EXPECT_EQ(Real(Call("skeleton_skin_set", {S("alt")}, inst)), 1);
    EXPECT_EQ(Str(Call("skeleton_skin_get", {}, inst)), "alt");
    // The bounds are those of the posed skeleton, so it is drawn first. The box reaches 10 to each
    // side of 50, 50, hence 40 to 60.
    Call("draw_self", {}, inst);
    EXPECT_EQ(Real(Call("skeleton_get_num_bounds", {}, inst)), 1);
    EXPECT_EQ(NumbersOf(Call("skeleton_get_minmax", {}, inst)), (std::vector<double>{40, 40, 60, 60}));
    const Value bounds = Call("skeleton_get_bounds", {Num(0)}, inst);
    ASSERT_EQ(Kind(bounds), KIND_ARRAY);
    // Two leading entries, the second being the name, then x and y for four corners: 2 + 4 * 2 =
    // 10.
    EXPECT_EQ(bounds.v.pArray->length, 10);
    EXPECT_EQ(RValue_GetStringOrEmpty(&bounds.v.pArray->items[1]), std::string("box"));
}

TEST_F(SkeletalBuiltins, SpriteInfoDescribesTheSkeleton)
{
    const Value info = Call("sprite_get_info", {Num(MakeSkeletal())});
    EXPECT_EQ(Real(Member(info, "type")), 2);
    EXPECT_EQ(Real(Member(info, "num_atlas")), 1);
    EXPECT_EQ(NumbersOf(Member(info, "atlas_textures")).size(), 1u);
    const Value bones = Member(info, "bones");
    ASSERT_EQ(Kind(bones), KIND_ARRAY);
    // An ASSERT, because items 0 and 1 are read directly below.
    ASSERT_EQ(bones.v.pArray->length, 2);
    const Value arm = Copy(bones.v.pArray->items[1]);
    EXPECT_EQ(Str(Member(arm, "parent")), "root");
    EXPECT_EQ(Real(Member(arm, "x")), 10);
    EXPECT_EQ(Real(Member(arm, "shear_x")), 0);
    EXPECT_EQ(Real(Member(arm, "transform_mode")), 0);
    const std::vector<std::string> root = gfxtest::MemberNames(Copy(bones.v.pArray->items[0]));
    // The root has no "parent" member at all, rather than an empty one, so the member names are
    // searched instead of a value being read.
    EXPECT_EQ(std::count(root.begin(), root.end(), "parent"), 0);
    const Value slots = Member(info, "slots");
    ASSERT_EQ(slots.v.pArray->length, 3);
    const std::vector<std::string> body = gfxtest::MemberNames(Copy(slots.v.pArray->items[0]));
    // The dark colour members appear only for a slot that has a dark colour: body has none, while
    // arm's red is 0x10, which is 16 / 255 or about 0.063.
    EXPECT_EQ(std::count(body.begin(), body.end(), "dark_red"), 0);
    EXPECT_NEAR(Real(Member(Copy(slots.v.pArray->items[1]), "dark_red")), 16 / 255.0, 1e-6);
    EXPECT_EQ(Real(Member(Copy(slots.v.pArray->items[1]), "blend_mode")), 1);
}

}  // namespace
