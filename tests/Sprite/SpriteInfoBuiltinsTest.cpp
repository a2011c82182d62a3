// The built-ins that describe sprites to scripts and the skeleton built-ins while no sprite is
// skeletal: members by sprite kind, the frame rectangles on the page, the texture values, and
// the defaults and errors of the skeleton rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Sprite/SpriteBuiltinFixture.h"

namespace {

using gfxtest::Member;
using gfxtest::MemberNames;
using gfxtest::Num;
using gfxtest::NumbersOf;

// Tests call the built-ins by name and compare the returned values. The fixture supplies the page
// and the instance, and the first sprite a test makes has index 0, the Num(0) in the calls. Tests
// often change a sprite's kind or frame count directly to see another branch without making a
// second sprite.
class SpriteInfoBuiltins : public spritetest::SpriteBuiltinTest {
protected:

    // Three 16 x 16 frames; frame f sits at (16 f, 0) on the 128 x 32 page, cropped to 12 x 10
    // from (2, 3) of its 16 x 16 frame.
    CSprite* Cropped()
    {
        // MakeSprite's own entries are replaced because a crop with unequal width, height and
        // offsets shows up members that are mixed up, which a full 16 x 16 frame would hide.
        CSprite* s = MakeSprite(3, 16, 16);
        for (int f = 0; f < 3; ++f)
            s->ownedEntries[size_t(f)] =
                TexturePageEntry{int16_t(16 * f), 0, 12, 10, 2, 3, 12, 10, 16, 16, int16_t(page)};
        return s;
    }
};

TEST_F(SpriteInfoBuiltins, InfoMembersFollowTheSpriteKind)
{
    const std::vector<std::string> common = {
        "bbox_bottom", "bbox_left", "bbox_right",    "bbox_top", "frame_speed", "frame_type",  "height",
        "name",        "nineslice", "num_masks",     "num_subimages", "preload", "smooth", "transparent",
        "type",        "use_mask",  "width",         "xoffset", "yoffset"};
    CSprite* s = Cropped();
    s->xOrigin = 5;
    std::vector<std::string> bitmap = common;
    bitmap.push_back("frames");
    // The names are compared as an ordered list, so the appended one has to be moved to its place,
    // after frame_type.
    std::sort(bitmap.begin(), bitmap.end());
    const Value info = Call("sprite_get_info", {Num(0)});
    EXPECT_EQ(MemberNames(info), bitmap) << "a bitmap sprite has frames and no num_atlas";
    EXPECT_EQ(gfxtest::Real(Member(info, "xoffset")), 5);
    EXPECT_EQ(gfxtest::Real(Member(info, "frame_speed")), -1) << "no sequence";
    EXPECT_EQ(gfxtest::Real(Member(info, "frame_type")), -1);
    // The member is still there for a sprite without nine-slice data; only its value is undefined.
    EXPECT_EQ(gfxtest::Kind(Member(info, "nineslice")), uint32_t(KIND_UNDEFINED));

    const Value frames = Member(info, "frames");
    ASSERT_EQ(gfxtest::Kind(frames), uint32_t(KIND_ARRAY));
    ASSERT_EQ(frames.v.pArray->length, 3);
    // Member works on a Value, while the array holds bare elements, so the second one is copied
    // into a Value first.
    Value second;
    RValue_CopyConstruct(&second.v, &frames.v.pArray->items[1]);
    // This is frame 1, so x is 16 * 1. The last member is the number of the page, not a pointer.
    const std::pair<const char*, double> members[] = {
        {"x", 16},         {"y", 0},           {"w", 12},           {"h", 10},
        {"x_offset", 2},   {"y_offset", 3},    {"crop_width", 12},  {"crop_height", 10},
        {"original_width", 16}, {"original_height", 16}, {"texture", double(page)}};
    for (const auto& [name, value] : members) EXPECT_EQ(gfxtest::Real(Member(second, name)), value) << name;

    // The entries are still in place; the kind alone decides that the frames member is left out.
    s->kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(MemberNames(Call("sprite_get_info", {Num(0)})), common) << "a vector sprite has no frames";
    EXPECT_EQ(gfxtest::Kind(Call("sprite_get_info", {Num(9)})), uint32_t(KIND_UNDEFINED)) << "silent";
}

TEST_F(SpriteInfoBuiltins, UVsWrapTheSubImageAndTexturesAreTheFramesEntries)
{
    CSprite* s = Cropped();
    // Frame 2 starts at x = 32 and is 12 wide, so it spans 32 / 128 to 44 / 128 across and 0 to 10
    // / 32 down. After the crop offset 2, 3 come the shares of the full frame that the crop keeps,
    // 12 / 16 and 10 / 16.
    const std::vector<double> third = {32.0 / 128, 0, 44.0 / 128, 10.0 / 32, 2, 3, 12.0 / 16, 10.0 / 16};
    EXPECT_EQ(NumbersOf(Call("sprite_get_uvs", {Num(0), Num(5)})), third) << "5 wraps to frame 2";
    inst->imageIndex = 2.9f;
    EXPECT_EQ(NumbersOf(Call("sprite_get_uvs", {Num(0), Num(-1)}, inst)), third) << "floor(image_index)";

    const Value texture = Call("sprite_get_texture", {Num(0), Num(4)});
    EXPECT_EQ(gfxtest::Kind(texture), uint32_t(KIND_PTR));
    // Sub-image 4 wraps to frame 1, and the value is the address of the sprite's own entry, not a
    // copy of it.
    EXPECT_EQ(texture.v.ptr, &s->ownedEntries[1]);

    // With a count of 0 the wrap would divide by zero; the answer is the whole texture, uncropped,
    // although the entries still exist.
    s->frameCount = 0;
    EXPECT_EQ(NumbersOf(Call("sprite_get_uvs", {Num(0), Num(5)})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}))
        << "no frames, no divisor";
    s->frameCount = 3;

    EXPECT_EQ(Raised("sprite_get_uvs", {Num(9), Num(0)}), "Trying to get texture from non-existing sprite.");
    EXPECT_EQ(Raised("sprite_get_texture", {Num(9), Num(0)}), "Trying to get texture from non-existing sprite.");
    s->kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(Raised("sprite_get_uvs", {Num(0), Num(0)}), "sprite_get_uvs: not supported for vector sprites");
    const std::pair<int32_t, const char*> kinds[] = {
        {SPRITE_KIND_VECTOR, "sprite_get_texture: not supported for vector sprites"},
        {SPRITE_KIND_SKELETON, "sprite_get_texture: not supported for skeleton based sprites"}};
    // The built-in is called directly because both outcomes matter: it raises an error and also
    // leaves -1 as its result.
    for (const auto& [kind, message] : kinds) {
        s->kind = kind;
        Value result;
        // The call gets the address of the first argument's v and reads the second one right
        // behind it, so this holds only while Value contains nothing but its v.
        std::vector<Value> args{Num(0), Num(0)};
        EXPECT_EQ(ErrorOf([&] { CallBuiltinByName("sprite_get_texture", &result.v, nullptr, nullptr, 2, &args[0].v); }),
                  message);
        EXPECT_EQ(gfxtest::Real(result), -1) << message;
    }
}

TEST_F(SpriteInfoBuiltins, SkeletonRowsGiveTheirDefaultsWithoutASkeleton)
{
    struct Case {
        const char* name;
        int count;
        const char* answer;  // the result's text
    };
    // Comparing text lets numbers, strings and arrays share one table. An empty answer is an empty
    // string, and the bracketed ones are arrays whose elements are compared too.
    const Case cases[] = {
        {"skeleton_animation_set", 1, "0"},         {"skeleton_animation_set_ext", 2, "-1"},
        {"skeleton_animation_get", 0, ""},          {"skeleton_animation_get_ext", 1, ""},
        {"skeleton_animation_mix", 3, "-1"},        {"skeleton_animation_get_duration", 1, "0"},
        {"skeleton_animation_get_frames", 1, "0"},  {"skeleton_animation_clear", 1, "0"},
        {"skeleton_animation_get_frame", 1, "-1"},  {"skeleton_animation_set_frame", 2, "0"},
        {"skeleton_skin_set", 1, "-1"},             {"skeleton_skin_get", 0, ""},
        {"skeleton_attachment_set", 2, "-1"},       {"skeleton_attachment_get", 1, ""},
        {"skeleton_collision_draw_set", 1, "-1"},   {"skeleton_bone_state_get", 2, "-1"},
        {"skeleton_slot_colour_get", 1, "-1"},      {"skeleton_slot_alpha_get", 1, "-1"},
        {"skeleton_get_num_bounds", 0, "0"},        {"skeleton_get_minmax", 0, "[ 0,0,0,0 ]"},
        {"skeleton_get_bounds", 1, "[ 0,\"\" ]"},    {"skeleton_animation_get_event_frames", 2, "[ -1 ]"},
        {"draw_skeleton", 11, "-1"},                {"draw_skeleton_collision", 9, "-1"},
    };
    MakeSprite(1, 16, 16);
    for (const Case& c : cases) {
        // Zeros are enough for each argument, because the answer is settled by the lack of a
        // skeleton.
        std::vector<Value> args(size_t(c.count), Num(0));
        const Value r = Call(c.name, args, inst);
        EXPECT_EQ(TextOf(r.v), c.answer) << c.name;
    }

    // An attachment needs an existing sprite and a sub-image of at least 0; silently.
    for (double sub : {-1.0, 0.0}) {
        std::vector<Value> args{Value("a"), Num(0), Num(sub), Num(0), Num(0), Num(1), Num(1), Num(0)};
        EXPECT_EQ(Call("skeleton_attachment_create", args, inst).v.val, -1) << sub;
    }
    // One check for the whole test: none of the rows, nor the two attachments, may write to the
    // log.
    EXPECT_EQ(log.text, "");
}

TEST_F(SpriteInfoBuiltins, SpriteListsWantASkeletalSpriteAndAList)
{
    MakeSprite(1, 16, 16);
    const int32_t list = DsList_NewIndex();
    // The last row's message names skeleton_slot_map although the call is skeleton_slot_data; the
    // texts are compared exactly.
    const std::pair<const char*, const char*> rows[] = {
        {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", "skeleton_slot_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"}};
    for (const auto& [name, message] : rows) EXPECT_EQ(Raised(name, {Num(0), Num(list)}), message) << name;
    // With the kind changed the first check passes and the list is looked up, so a bad list is
    // reported only for a skeletal sprite.
    Sprite_Get(0)->kind = SPRITE_KIND_SKELETON;
    EXPECT_EQ(Raised("skeleton_animation_list", {Num(0), Num(list + 40)}), "Data structure with index does not exist.");
    DsList_DestroyIndex(list);

    // Instances are found by id; one without a skeleton is only reported.
    static CInstance* s_only;
    // The lookup below is a lambda without captures, so it reaches the instance through this
    // static.
    s_only = inst;
    InstanceSource source{};
    source.findById = [](int32_t id) { return id == s_only->id ? s_only : nullptr; };
    // The new source is a local whose address is handed over, so the old one must be back in place
    // before the test returns.
    const InstanceSource* saved = InstanceSource_Get();
    InstanceSource_Set(&source);
    const std::vector<Value> args{Num(inst->id), Value("walk"), Value("skin"), Num(0)};
    EXPECT_EQ(Call("draw_skeleton_instance", args).v.val, -1);
    EXPECT_EQ(Call("draw_skeleton_instance", {Num(99), Value("walk"), Value("skin"), Num(0)}).v.val, -1);
    // The first call finds the instance but no skeleton, the second finds no instance. Both return
    // -1, so only the log tells them apart.
    EXPECT_EQ(log.text,
              "skeleton_draw_instance: specified instance 100001 does not have skeleton data\n"
              "skeleton_draw_instance: could not find specified instance 99\n");
    InstanceSource_Set(saved);
    // The attachment check below compares the whole log, so the two lines above must be gone.
    log.text.clear();

    // Here the sprite exists and sub-image 0 is valid, so what is refused is the kind, and unlike
    // the earlier refusals this one is logged.
    Sprite_Get(0)->kind = SPRITE_KIND_VECTOR;
    std::vector<Value> attach{Value("a"), Num(0), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0)};
    EXPECT_EQ(Call("skeleton_attachment_create", attach, inst).v.val, -1);
    EXPECT_EQ(log.text, "ERROR: Sprite '__newsprite0' is not valid for use as an attachment (must be a bitmap)\n");
}

}  // namespace
