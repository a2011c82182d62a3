/*
 * Checks how local bone values become world transforms, and what attachments, skins and slots make
 * of them. The transform tests build small bone chains in code and compare them with matrices
 * worked out by hand; the rest pose the loaded fixture skeleton. In both cases a changed local
 * value shows up in world values only after the skeleton's world transform is updated. The y
 * direction is a global switch, which a guard turns back off so that it can't leak into other
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/Skeleton/SkeletonFixture.h"

namespace {

using namespace skeleton_test;

// Holds the global y-down switch for one scope and turns it off at the end, even when a failed
// assertion leaves the scope early. It resets to 0 and not to the earlier value, so guards aren't
// meant to be nested.
struct YDownGuard {
    explicit YDownGuard(int on) { spBone_setYDown(on); }
    ~YDownGuard() { spBone_setYDown(0); }
};

// The local values of one bone, in the order the tables list them.
struct BoneSetup {
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    spTransformMode mode;
};

// A chain of bones, each the child of the one before, posed once.
struct Chain {
    spSkeletonData* data = spNew<spSkeletonData>();
    SkeletonPtr skeleton;
    DataPtr owner{data};

    // Builds the bone data first, then the skeleton from it, sets the skeleton's scale and only
    // then computes world transforms, because the scale takes part in them.
    Chain(std::initializer_list<BoneSetup> setups, float skeletonScaleX = 1, float skeletonScaleY = 1)
    {
        for (const BoneSetup& s : setups) {
            spBoneData* b = spNew<spBoneData>();
            b->index = int(data->bones.size());
            // The first bone has no parent and becomes the root. This runs before push_back;
            // afterwards, back() would be the bone itself.
            b->parent = data->bones.empty() ? nullptr : data->bones.back();
            b->x = s.x, b->y = s.y, b->rotation = s.rotation, b->scaleX = s.scaleX, b->scaleY = s.scaleY;
            b->shearX = s.shearX, b->shearY = s.shearY, b->transformMode = s.mode;
            data->bones.push_back(b);
        }
        // The skeleton's bones are made from the data, so the list has to be complete by now.
        skeleton.reset(spSkeleton_create(data));
        skeleton->scaleX = skeletonScaleX;
        skeleton->scaleY = skeletonScaleY;
        spSkeleton_updateWorldTransform(skeleton.get());
    }
    spBone* last() const { return skeleton->bones.back(); }
};

constexpr spTransformMode N = SP_TRANSFORMMODE_NORMAL;

TEST(SkeletonPoseTest, WorldTransformsMatchHandComputedValues)
{
    // Sine and cosine of 45 degrees, for the row where a shear of -45 tips the y axis from 90 to
    // 45 degrees.
    const float h = std::sqrt(0.5f);
    // (a, c) is the world direction of a bone's x axis and (b, d) that of its y axis. In "parent
    // scales", the child's x axis points up and is stretched by 3, its y axis points left and is
    // stretched by 2, giving 0, -2, 3, 0. In the last two rows a flipped skeleton either keeps its
    // mirroring (-1, 0, 0, 1) or has it replaced by a half turn (-1, 0, 0, -1).
    const struct {
        const char* name;
        std::initializer_list<BoneSetup> bones;
        float skeletonScaleX, skeletonScaleY;
        int yDown;
        float a, b, c, d, worldX, worldY;
    } rows[] = {
        {"parent rotation carries the child round",
         {{10, 0, 90, 1, 1, 0, 0, N}, {5, 0, 0, 1, 1, 0, 0, N}}, 1, 1, 0, 0, -1, 1, 0, 10, 5},
        {"parent scales stretch the child's axes",
         {{0, 0, 0, 2, 3, 0, 0, N}, {1, 1, 90, 1, 1, 0, 0, N}}, 1, 1, 0, 0, -2, 3, 0, 2, 3},
        {"shear tilts the y axis", {{0, 0, 0, 1, 1, 0, 0, N}, {0, 0, 0, 1, 1, 0, -45, N}}, 1, 1, 0, 1, h, 0, h, 0, 0},
        {"three bones compose", {{0, 0, 90, 1, 1, 0, 0, N}, {2, 0, 90, 1, 1, 0, 0, N}, {3, 0, 0, 1, 1, 0, 0, N}},
         1, 1, 0, -1, 0, 0, -1, -3, 2},
        {"only translation", {{0, 0, 90, 2, 2, 0, 0, N}, {1, 0, 0, 1, 1, 0, 0, SP_TRANSFORMMODE_ONLYTRANSLATION}},
         1, 1, 0, 1, 0, 0, 1, 0, 2},
        {"no scale keeps the rotation", {{0, 0, 90, 2, 2, 0, 0, N}, {0, 0, 0, 1, 1, 0, 0, SP_TRANSFORMMODE_NOSCALE}},
         1, 1, 0, 0, -1, 1, 0, 0, 0},
        {"no rotation keeps the scale",
         {{0, 0, 90, 2, 3, 0, 0, N}, {0, 0, 0, 1, 1, 0, 0, SP_TRANSFORMMODE_NOROTATIONORREFLECTION}}, 1, 1, 0, 2, 0,
         0, 3, 0, 0},
        {"y-down mirrors y", {{0, 10, 0, 1, 1, 0, 0, N}, {0, 5, 0, 1, 1, 0, 0, N}}, 1, 1, 1, 1, 0, 0, -1, 0, -15},
        {"y-down off", {{0, 10, 0, 1, 1, 0, 0, N}, {0, 5, 0, 1, 1, 0, 0, N}}, 1, 1, 0, 1, 0, 0, 1, 0, 15},
        {"negative skeleton x scale flips", {{10, 0, 0, 1, 1, 0, 0, N}, {5, 0, 0, 1, 1, 0, 0, N}}, -1, 1, 0, -1, 0, 0,
         1, -15, 0},
        {"negative skeleton y scale flips", {{0, 10, 0, 1, 1, 0, 0, N}, {0, 5, 0, 1, 1, 0, 0, N}}, 1, -1, 0, 1, 0, 0,
         -1, 0, -15},
        {"no scale keeps a flip", {{0, 0, 0, 1, 1, 0, 0, N}, {0, 0, 0, 1, 1, 0, 0, SP_TRANSFORMMODE_NOSCALE}}, -1, 1, 0,
         -1, 0, 0, 1, 0, 0},
        {"no scale or reflection turns instead",
         {{0, 0, 0, 1, 1, 0, 0, N}, {0, 0, 0, 1, 1, 0, 0, SP_TRANSFORMMODE_NOSCALEORREFLECTION}}, -1, 1, 0, -1, 0, 0,
         -1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Has to come before the chain, which computes its pose in its constructor.
        YDownGuard yDown(row.yDown);
        Chain chain(row.bones, row.skeletonScaleX, row.skeletonScaleY);
        const spBone* bone = chain.last();
        EXPECT_NEAR(bone->a, row.a, 1e-5);
        EXPECT_NEAR(bone->b, row.b, 1e-5);
        EXPECT_NEAR(bone->c, row.c, 1e-5);
        EXPECT_NEAR(bone->d, row.d, 1e-5);
        EXPECT_NEAR(bone->worldX, row.worldX, 1e-5);
        EXPECT_NEAR(bone->worldY, row.worldY, 1e-5);
        // worldToLocal undoes localToWorld for every pose.
        float wx, wy, lx, ly;
        // In the first row (3, -4) maps to (10 + 4, 5 + 3) = (14, 8), and the inverse has to bring
        // it back. The rows include scaled, sheared and mirrored matrices, so an inverse that only
        // handled rotation would fail.
        spBone_localToWorld(bone, 3, -4, &wx, &wy);
        spBone_worldToLocal(bone, wx, wy, &lx, &ly);
        EXPECT_NEAR(lx, 3, 1e-4);
        EXPECT_NEAR(ly, -4, 1e-4);
    }
}

TEST(SkeletonPoseTest, WorldRotationAndScaleGettersAndAppliedValues)
{
    Chain chain({{0, 0, 0, 2, 3, 0, 0, N}, {1, 1, 90, 1, 1, 0, 0, N}});
    const spBone* bone = chain.last();
    // The child's matrix is 0, -2, 3, 0: its x axis (0, 3) points at 90 degrees with length 3, its
    // y axis (-2, 0) at 180 with length 2.
    EXPECT_NEAR(spBone_getWorldRotationX(bone), 90, 1e-4);
    EXPECT_NEAR(std::fabs(spBone_getWorldRotationY(bone)), 180, 1e-3); // either side of the cut
    EXPECT_NEAR(spBone_getWorldScaleX(bone), 3, 1e-5);
    EXPECT_NEAR(spBone_getWorldScaleY(bone), 2, 1e-5);
    // The applied values stay in the parent's space, so they equal the setup values and not the
    // world ones.
    EXPECT_EQ(bone->arotation, 90);
    EXPECT_EQ(bone->ax, 1);

    // The root is writable: its rotation and scale move the whole chain; the skeleton's
    // position offsets it.
    spSkeleton* skeleton = chain.skeleton.get();
    skeleton->root->rotation = 90;
    skeleton->root->scaleX = skeleton->root->scaleY = 1;
    skeleton->x = 100, skeleton->y = 50;
    spSkeleton_updateWorldTransform(skeleton);
    // With the root turned by 90 degrees, the child's (1, 1) becomes (-1, 1), and the skeleton's
    // (100, 50) moves it to (99, 51). The rotations add up to 180, which may come out with either
    // sign.
    EXPECT_NEAR(bone->worldX, 99, 1e-5);
    EXPECT_NEAR(bone->worldY, 51, 1e-5);
    EXPECT_NEAR(std::fabs(spBone_getWorldRotationX(bone)), 180, 1e-3);
}

TEST(SkeletonPoseTest, RegionWorldVerticesUseTheRegionsTrimAndTheBone)
{
    Loaded loaded;
    ASSERT_NE(loaded.data, nullptr);
    SkeletonPtr skeleton(spSkeleton_create(loaded.data.get()));
    skeleton->x = 100, skeleton->y = 50;
    // The "body" region is 20x10 of an original 24x16, offset (1, 2): from the centred
    // original's corner (-12, -8) it spans (-11, -6) to (9, 4).
    const struct {
        // Corners run bottom-left, top-left, top-right, bottom-right. Unrotated, (-11, -6) lands
        // on (89, 44). At 90 degrees it turns to (6, -11) and lands on (106, 39).
        float rootRotation;
        float expected[8];
    } rows[] = {
        {0, {89, 44, 89, 54, 109, 54, 109, 44}},
        {90, {106, 39, 96, 39, 96, 59, 106, 59}},
    };
    spSlot* body = spSkeleton_findSlot(skeleton.get(), "body");
    ASSERT_NE(body->attachment, nullptr);
    auto* region = static_cast<spRegionAttachment*>(body->attachment);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rootRotation);
        skeleton->root->rotation = row.rootRotation;
        spSkeleton_updateWorldTransform(skeleton.get());
        float world[8];
        // Writes x and y for four corners, starting at index 0 with 2 floats per corner.
        spRegionAttachment_computeWorldVertices(region, body->bone, world, 0, 2);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(world[i], row.expected[i], 1e-4) << i;
    }
    // Packed turned, the image's bottom-left corner is at the region's (u, v).
    const spAtlasRegion* atlasRegion = spAtlas_findRegion(loaded.atlas.get(), "body");
    // Corners are in the same order as the positions, so index 0 is bottom-left and index 4 is
    // top-right. An unturned region instead has (u, v) at top-left, index 2.
    EXPECT_EQ(region->uvs[0], atlasRegion->u);
    EXPECT_EQ(region->uvs[1], atlasRegion->v);
    EXPECT_EQ(region->uvs[4], atlasRegion->u2);
    EXPECT_EQ(region->uvs[5], atlasRegion->v2);

    // A stride leaves room for other vertex fields.
    float strided[16] = {};
    // Starts at index 1 and steps by 4, so the corners' x values go to 1, 5, 9 and 13. The
    // skeleton still has the 90 degree pose of the last row, hence 106 and 96.
    spRegionAttachment_computeWorldVertices(region, body->bone, strided, 1, 4);
    EXPECT_NEAR(strided[1], 106, 1e-4);
    EXPECT_NEAR(strided[5], 96, 1e-4);
    // Slots between the positions are left as they were.
    EXPECT_EQ(strided[0], 0);
}

TEST(SkeletonPoseTest, WeightedMeshVerticesBlendTheirBones)
{
    Loaded loaded;
    ASSERT_NE(loaded.data, nullptr);
    SkeletonPtr skeleton(spSkeleton_create(loaded.data.get()));
    spSkeleton_updateWorldTransform(skeleton.get());
    spSlot* armSlot = spSkeleton_findSlot(skeleton.get(), "arm");
    auto* mesh = static_cast<spMeshAttachment*>(armSlot->attachment);
    ASSERT_NE(mesh, nullptr);
    float world[6];
    spVertexAttachment_computeWorldVertices(mesh, armSlot, 0, 6, world, 0, 2);
    // The arm bone (no scale inherited, root unrotated): at (10, 2), x axis 35 degrees at 1.5.
    const float rad = 35 * 3.14159265f / 180;
    // The third vertex lies 1.5 along the arm's x axis, at about (11.23, 2.86). The first two come
    // out at whole coordinates.
    const float expected[6] = {2, 3, 5, 1, 10 + 1.5f * std::cos(rad), 2 + 1.5f * std::sin(rad)};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(world[i], expected[i], 1e-4) << i;
    // A later start skips the earlier vertices' weights.
    float tail[2];
    // Start and count are in floats of the result: 4 skips two vertices and 2 asks for one. Output
    // still begins at tail[0], not at the skipped position.
    spVertexAttachment_computeWorldVertices(mesh, armSlot, 4, 2, tail, 0, 2);
    EXPECT_NEAR(tail[0], expected[4], 1e-4);
    EXPECT_NEAR(tail[1], expected[5], 1e-4);
}

TEST(SkeletonPoseTest, SkinsAndSlotsSetUpAndSwitch)
{
    Loaded loaded;
    ASSERT_NE(loaded.data, nullptr);
    SkeletonPtr skeleton(spSkeleton_create(loaded.data.get()));
    spSlot* body = spSkeleton_findSlot(skeleton.get(), "body");
    // Skin entries are found by slot index and name together; 1 is the body's slot.
    EXPECT_EQ(body->attachment, spSkin_getAttachment(loaded.data->defaultSkin, 1, "body"));
    ASSERT_NE(body->darkColor, nullptr);
    // A slot has a dark colour only if its data gives one; the arm's stays null, so callers have
    // to check before reading it.
    EXPECT_FLOAT_EQ(body->darkColor->b, 0x30 / 255.f);
    EXPECT_EQ(spSkeleton_findSlot(skeleton.get(), "arm")->darkColor, nullptr);
    EXPECT_EQ(spSkeleton_findBone(skeleton.get(), "hand")->parent, spSkeleton_findBone(skeleton.get(), "arm"));
    EXPECT_EQ(spSkeleton_findBone(skeleton.get(), "leg"), nullptr);

    // Changing the skin also replaces the attachment already shown, without a separate reset of
    // the slots.
    ASSERT_TRUE(spSkeleton_setSkinByName(skeleton.get(), "alt"));
    const spSkin* alt = spSkeletonData_findSkin(loaded.data.get(), "alt");
    EXPECT_EQ(body->attachment, spSkin_getAttachment(alt, 1, "body"));
    // An unknown name reports failure and keeps the current skin.
    EXPECT_FALSE(spSkeleton_setSkinByName(skeleton.get(), "gone"));
    EXPECT_EQ(skeleton->skin, alt);
    // Attachments the skin lacks come from the default skin.
    EXPECT_NE(spSkeleton_getAttachmentForSlotIndex(skeleton.get(), 3, "box"), nullptr);
    // With the slot emptied, the reset has to look the attachment up again, and it finds the one
    // in "alt" and not the default skin's.
    spSlot_setAttachment(body, nullptr);
    spSkeleton_setSlotsToSetupPose(skeleton.get());
    EXPECT_EQ(body->attachment, spSkin_getAttachment(alt, 1, "body"));

    spColor color;
    // Components outside 0 to 1 end up on the nearest limit, 2 at 1 and -1 at 0, while 0.5 passes
    // through unchanged into the slot's colour.
    spColor_setFromFloats(&color, 2, -1, 0.5f, 1);
    spColor_clamp(&color);
    EXPECT_EQ(color.r, 1);
    EXPECT_EQ(color.g, 0);
    spColor_setFromColor(&body->color, &color);
    EXPECT_EQ(body->color.b, 0.5f);
}

} // namespace
