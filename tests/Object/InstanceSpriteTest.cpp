// Instance state that follows its sprite and its object: frame counts from the sprite table,
// the box a save writes, and the collision tree across object changes.
#include <cstring>

#include "tests/TestSupport/SaveStream.h"
#include "tests/Object/InstanceCollisionFixture.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Support/SavedRecords.h"

namespace {

class InstanceSpriteTest : public InstanceCollisionFixture {};

TEST_F(InstanceSpriteTest, FrameCountsComeFromTheSpriteAndBoundTheImageIndex)
{
    SpriteShape four = Square(16);
    four.frameCount = 4;
    SpriteShape two = Square(16);
    two.frameCount = 2;
    const int32_t fourFrames = AddSprite(four);
    const int32_t twoFrames = AddSprite(two);
    CInstance* i = Make(0, 0, 0, fourFrames);
    EXPECT_EQ(Instance_GetImageNumber(i), 4);

    struct Case {
        int32_t sprite;
        float imageIndex;
        int32_t frames;
        float after;
    };
    const Case cases[] = {
        {twoFrames, 3.0f, 2, 0.0f},   // past the new sprite's frames: back to the first
        {fourFrames, 1.0f, 4, 1.0f},  // within them: kept
        {-1, 1.0f, 0, 0.0f},          // no sprite, no frames
        {99, 1.0f, 0, 0.0f},          // a sprite that does not exist
    };
    for (const Case& c : cases) {
        i->SetSpriteIndex(0);
        i->imageIndex = c.imageIndex;
        i->SetSpriteIndex(c.sprite);
        EXPECT_EQ(Instance_GetImageNumber(i), c.frames) << c.sprite;
        EXPECT_EQ(i->imageIndex, c.after) << c.sprite;
    }
}

TEST_F(InstanceSpriteTest, ASaveWritesTheBoxOfTheCurrentPosition)
{
    CInstance* i = Make(0, 40, 50);
    i->bboxLeft = i->bboxTop = i->bboxRight = i->bboxBottom = -7.0f;
    i->instanceFlags |= INSTANCE_BBOX_DIRTY;
    SaveWriter writer;
    Instance_Serialise(i, &writer);
    EXPECT_FALSE(i->instanceFlags & INSTANCE_BBOX_DIRTY);
    // left, right, top, bottom after 26 fields of 4 bytes.
    float box[4];
    ASSERT_GE(writer.Size(), 30u * 4);
    std::memcpy(box, writer.Data() + 26 * 4, sizeof box);
    EXPECT_EQ(box[0], 40.0f);
    EXPECT_EQ(box[2], 50.0f);
    EXPECT_GT(box[1], box[0]);
    EXPECT_GT(box[3], box[2]);
}

TEST_F(InstanceSpriteTest, ObjectChangesKeepInstancesInTheTreeOnceEveryInstanceWasAskedFor)
{
    for (bool everyInstance : {false, true}) {
        for (bool deferred : {false, true}) {
            Object_Get(0)->flags &= ~OBJECT_COLLISION_QUERIED;
            g_CollisionEveryInstance = everyInstance;
            CInstance* i = Make(1, 10, 10);
            Collision_AddInstance(i);
            ASSERT_TRUE(i->instanceFlags & INSTANCE_IN_COLLISION_TREE);
            if (deferred)
                i->ChangeObject(0);
            else
                i->SetObject(0, true);
            EXPECT_EQ(bool(i->instanceFlags & INSTANCE_IN_COLLISION_TREE), everyInstance)
                << "every instance " << everyInstance << ", deferred " << deferred;
            Collision_RemoveInstance(i);
        }
    }
}

}  // namespace
