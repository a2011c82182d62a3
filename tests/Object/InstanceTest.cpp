// Instances: motion rules, alarms, path following on the stub path, object changes, depth
// order of the room list, and the saved-state layout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/TestSupport/SaveStream.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Object/ObjtBuilder.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/PathTable.h"
#include "runner/Path/Path_Follow.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Support/SavedRecords.h"

namespace {

// Loads two objects that the tests name by index: object 0 is obj_a (depth 10, not solid) and
// object 1 is obj_b (depth -5, solid, mask 2). The constructor's last argument decides whether a
// new instance joins its object's list, so the list counts below depend on who was built with
// true.
class InstanceTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        // The global log is borrowed for the test. The old pointer has to be put back, because the
        // capture is a member and dies with the fixture.
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
        ObjectTable_Init();
        // Instances work out their boxes through the sprite table, as a loaded game's do.
        Sprite_Init();
        ObjtObject a("obj_a");
        a.depth = 10;
        ObjtObject b("obj_b");
        b.solid = true;
        b.depth = -5;
        b.mask = 2;
        // The bytes are kept in a member, so the buffer handed to Object_Load stays valid for the
        // whole test. If the load fails, the fatal assertion in SetUp keeps the test body from
        // running.
        file = builder.Build({a, b}, 9);
        ASSERT_TRUE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
    }
    void TearDown() override
    {
        // The log is restored last, so whatever the teardown prints still goes to the capture.
        ObjectFixture::TearDown();
        ObjectTable_Free();
        g_ReleaseLog = m_log;
    }

    CaptureConsole log;
    ObjtBuilder builder;
    std::vector<uint8_t> file;

private:
    tagIConsole* m_log = nullptr;
};

TEST_F(InstanceTest, ConstructionDefaults)
{
    CInstance* i = new CInstance(3, 4, 100001, 0, true);
    EXPECT_EQ(i->id, 100001);
    EXPECT_FLOAT_EQ(i->xstart, 3.0f);
    EXPECT_FLOAT_EQ(i->yprevious, 4.0f);
    EXPECT_FLOAT_EQ(i->gravityDirection, 270.0f);
    EXPECT_FLOAT_EQ(i->imageSpeed, 1.0f);
    EXPECT_EQ(i->imageBlend, 0xFFFFFFu);
    EXPECT_EQ(i->layer, -1);
    EXPECT_FLOAT_EQ(i->cachedFrameCount, -1.0f);
    EXPECT_EQ(i->collisionStamp, -1);
    EXPECT_TRUE(i->instanceFlags & INSTANCE_VISIBLE);
    for (int a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(i->GetAlarm(a), -1);
}

TEST_F(InstanceTest, DrawDepthIsTheInstancesOwnElseTheDrawingDepth)
{
    CInstance* i = new CInstance(0, 0, 100001, 0, false);
    // The drawing depth is global, so it is saved here and put back at the end for the tests that
    // follow.
    const float drawing = GR_Depth;
    GR_Depth = -7.9f;
    const struct {
        float depth;
        int32_t drawn;
    } cases[] = {{10.9f, 10}, {-3.7f, -3}, {0.0f, 0}, {3e10f, INT32_MIN}};
    // The float is cut toward zero, so 10.9 gives 10 and -3.7 gives -3, not -4. 3e10 does not fit
    // an int32_t and is expected as INT32_MIN.
    for (const auto& k : cases) {
        i->depth = k.depth;
        EXPECT_EQ(Draw_GetSelfDepth(i), k.drawn) << k.depth;
    }
    // A struct or no self at all draws at the current drawing depth, truncated toward zero.
    QBObjectBase plain(0, KIND_UNSET);
    // The cast hands over an object that is not an instance, so Draw_GetSelfDepth has to tell the
    // two apart before it reads an instance's depth field.
    EXPECT_EQ(Draw_GetSelfDepth(reinterpret_cast<CInstance*>(&plain)), -7);
    EXPECT_EQ(Draw_GetSelfDepth(nullptr), -7);
    GR_Depth = drawing;
}

TEST_F(InstanceTest, SpeedDirectionAndComponentsStayConsistent)
{
    CInstance* i = new CInstance(0, 0, 100001, 0, true);
    // Angles run counterclockwise from the right while y grows downward, so moving up the screen
    // is a negative vspeed. (3, -4) has length 5 and the angle atan2(4, 3), about 53.13 degrees.
    i->SetHSpeed(3);
    i->SetVSpeed(-4);
    EXPECT_FLOAT_EQ(i->speed, 5.0f);
    EXPECT_NEAR(i->direction, 53.1301f, 0.0001f);

    i->SetDirection(90);
    i->SetSpeed(2);
    // These two compare exactly: the cosine of 90 degrees in floating point leaves a tiny rest,
    // which must not end up in hspeed.
    EXPECT_EQ(i->hspeed, 0.0f);
    EXPECT_EQ(i->vspeed, -2.0f);

    struct Case {
        float hspeed, vspeed, direction;
    };
    // The components are written directly, which leaves speed and direction stale until
    // ComputeSpeedDirection runs. (1, 1) points down and right, -45 degrees, which is brought into
    // range as 315. No motion gives 0 and does not keep the 180 of the case before it.
    for (const Case& c : {Case{0, 2, 270}, Case{0, -2, 90}, Case{-1, 0, 180}, Case{0, 0, 0}, Case{1, 1, 315}}) {
        i->hspeed = c.hspeed;
        i->vspeed = c.vspeed;
        i->ComputeSpeedDirection();
        EXPECT_FLOAT_EQ(i->direction, c.direction) << c.hspeed << "," << c.vspeed;
    }

    // Directions are wrapped into one turn: -90 + 360 = 270 and 725 - 2 x 360 = 5.
    i->SetDirection(-90);
    EXPECT_FLOAT_EQ(i->direction, 270.0f);
    i->SetDirection(725);
    EXPECT_FLOAT_EQ(i->direction, 5.0f);

    // Only the components are cleared, so speed still holds its old value. AddMotion takes
    // direction, then amount, adds to the components and works speed out again from them.
    i->hspeed = i->vspeed = 0;
    i->AddMotion(0, 3);
    EXPECT_FLOAT_EQ(i->hspeed, 3.0f);
    EXPECT_FLOAT_EQ(i->speed, 3.0f);
}

TEST_F(InstanceTest, FrictionStopsInsteadOfReversingAndGravityPulls)
{
    CInstance* i = new CInstance(0, 0, 100001, 0, true);
    i->SetDirection(0);
    // Friction is larger than the speed here: 0.3 - 0.5 would be -0.2, a motion backwards, so the
    // result is held at 0 and the components follow.
    i->SetSpeed(0.3f);
    i->friction = 0.5f;
    i->ApplyFrictionGravity();
    EXPECT_EQ(i->speed, 0.0f);
    EXPECT_EQ(i->hspeed, 0.0f);
    EXPECT_EQ(i->vspeed, 0.0f);

    // With enough speed left the friction is simply taken off: 2 - 0.5 = 1.5.
    i->SetSpeed(2);
    i->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(i->speed, 1.5f);

    i->friction = 0;
    i->SetSpeed(0);
    // Gravity acts along gravityDirection, which is still the 270 set at construction, straight
    // down. One step from rest therefore adds 1 to vspeed and turns the direction to 270.
    i->gravity = 1;
    i->ApplyFrictionGravity();
    EXPECT_NEAR(i->vspeed, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(i->direction, 270.0f);
}

TEST_F(InstanceTest, PlainDrawingFlagFollowsScaleAndAngle)
{
    CInstance* i = new CInstance(0, 0, 100001, 0, true);
    i->SetImageXScale(2);
    EXPECT_FALSE(i->instanceFlags & INSTANCE_PLAIN_DRAWING);
    // The setters work the flag out again from the current values, so going back to scale 1
    // restores it. An angle alone is enough to clear it, even with both scales at 1.
    i->SetImageXScale(1);
    EXPECT_TRUE(i->instanceFlags & INSTANCE_PLAIN_DRAWING);
    i->SetImageAngle(45);
    EXPECT_FALSE(i->instanceFlags & INSTANCE_PLAIN_DRAWING);
}

TEST_F(InstanceTest, DeleteAllEmptiesTheIdMap)
{
    ASSERT_NE(g_InstanceMap, nullptr);
    // The ids are put into the map by hand, and the instances also join the list of object 0. Both
    // counts must drop to 0, or one side would be left with pointers to deleted instances.
    for (int32_t id : {100001, 100002, 100003}) g_InstanceMap->Insert(id, new CInstance(0, 0, id, 0, true));
    Instance_DeleteAll();
    EXPECT_EQ(g_InstanceMap->Count(), 0);
    EXPECT_EQ(Object_Get(0)->instances.Count(), 0);
}

TEST_F(InstanceTest, AlarmsOutsideTheRangeReadOffAndIgnoreWrites)
{
    CInstance* i = new CInstance(0, 0, 100001, 0, true);
    // 11 is the last valid index. The indexes 12 and -1 lie just outside either end, and reading
    // them gives -1, the same as an alarm that is off.
    i->SetAlarm(11, 4);
    EXPECT_EQ(i->GetAlarm(11), 4);
    for (int32_t bad : {12, -1, 1000}) {
        i->SetAlarm(bad, 5);
        EXPECT_EQ(i->GetAlarm(bad), -1);
    }
    // Checks that none of the refused writes landed in a neighbouring alarm.
    for (int a = 0; a < 11; ++a) EXPECT_EQ(i->GetAlarm(a), -1);
}

TEST_F(InstanceTest, PathEndActions)
{
    // 100 pixels long from (0, 0) to (100, 0), speed factor 100 %. A step moves speed x factor
    // / (scale x 100) pixels along it: speed 30 at scale 1 moves 0.3 of the path per step.
    // Path 1 is empty, of length 0.
    PathTableScope table;
    AddStraightPath({{0, 0, 100}, {100, 0, 100}});
    Path_Add();
    CInstance* i = new CInstance(0, 0, 100001, 0, true);

    struct Case {
        int32_t endAction;
        float position;
        float speed;
        int32_t pathIndex;
        float xOffset;
    };
    // Four steps: 0.3, 0.6, 0.9, then 1.2 clamped to 1 at the far end.
    const Case cases[] = {
        {0, 1.0f, 30.0f, -1, 0.0f},   // stop
        {1, 0.0f, 30.0f, 0, 0.0f},    // restart: the overshoot is lost to the clamp
        {2, 0.0f, 30.0f, 0, 100.0f},  // continue: the offsets move on by the path's span
        {3, 1.0f, -30.0f, 0, 0.0f},   // reverse
        {9, 1.0f, 30.0f, -1, 0.0f},   // unknown: stop at the far end
    };
    // One instance serves all cases, so each start has to reset what the last one left, such as
    // the speed of -30 after the reverse case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endAction);
        i->SetPosition(0, 0);
        Instance_StartPath(i, 0, 30.0f, 1.0f, 0.0f, false, c.endAction);
        bool ended = false;
        // Only the answer of the fourth step is kept. That is the step that reaches the end, and
        // AdvancePath reports it whatever the end action does next.
        for (int step = 0; step < 4; ++step) ended = i->AdvancePath();
        EXPECT_TRUE(ended);
        EXPECT_NEAR(i->pathState->position, c.position, 1e-5);
        EXPECT_FLOAT_EQ(i->pathState->speed, c.speed);
        EXPECT_EQ(i->pathState->pathIndex, c.pathIndex);
        EXPECT_FLOAT_EQ(i->pathState->xOffset, c.xOffset);
        // The instance sits on the path, and its speed is spent.
        EXPECT_EQ(i->speed, 0.0f);
    }

    // The fourth step stops at 1 and turns the speed to -30, so the fifth goes back by 0.3 to 0.7
    // of the path, which is x = 70.
    Instance_StartPath(i, 0, 30.0f, 1.0f, 0.0f, false, 3);
    for (int step = 0; step < 5; ++step) i->AdvancePath();
    EXPECT_NEAR(i->pathState->position, 0.7f, 1e-5);
    EXPECT_NEAR(i->x, 70.0f, 1e-3);

    // Relative start: the path's start lands on the instance.
    i->SetPosition(10, 20);
    // Speed 50 covers half of the 100 pixels in one step. Shifted by the instance's (10, 20), that
    // gives x = 10 + 50 = 60 with y still 20.
    Instance_StartPath(i, 0, 50.0f, 1.0f, 0.0f, true, 0);
    i->AdvancePath();
    EXPECT_NEAR(i->x, 60.0f, 1e-3);
    EXPECT_NEAR(i->y, 20.0f, 1e-3);

    // No path, or a path of length 0.
    for (int32_t missing : {1, 5}) {
        // A step is divided by the path's length, so the empty path is turned down at the start,
        // before AdvancePath could use it. Path 0 was still active before the loop, so the -1 also
        // shows that a refused start drops the old path.
        Instance_StartPath(i, missing, 1.0f, 1.0f, 0.0f, false, 0);
        EXPECT_EQ(i->pathState->pathIndex, -1);
        EXPECT_FALSE(i->AdvancePath());
    }
    // The index is already -1 from the loop, so this shows that a negative scale does not start
    // path 0.
    Instance_StartPath(i, 0, 1.0f, -1.0f, 0.0f, false, 0);
    EXPECT_EQ(i->pathState->pathIndex, -1);

    // Positions are fractions of the path and are held within 0 to 1, even while no path is
    // active.
    i->SetPathPosition(3.0f);
    EXPECT_FLOAT_EQ(i->pathState->position, 1.0f);
    i->SetPathPositionPrevious(-2.0f);
    EXPECT_FLOAT_EQ(i->pathState->positionPrevious, 0.0f);
}

TEST_F(InstanceTest, RoomListKeepsAscendingDepthWithLaterInsertionsAfterEqualOnes)
{
    RoomInstanceList room;
    g_RunRoom = &room;
    CInstance* a = new CInstance(0, 0, 100001, 0, true);  // depth 10
    CInstance* b = new CInstance(0, 0, 100002, 1, true);  // depth -5
    CInstance* c = new CInstance(0, 0, 100003, 0, true);  // depth 10
    // b goes in front of a because -5 is less than 10. c ties with a and goes behind it, so
    // instances of equal depth keep their insertion order.
    for (CInstance* i : {a, b, c}) Room_InsertByDepth(&room, i);
    auto order = [&] {
        std::vector<CInstance*> v;
        for (CInstance* i = room.head; i; i = i->roomNext) v.push_back(i);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<CInstance*>{b, a, c}));

    // Changing b to obj_a and applying the change puts it after the equal depths.
    b->depth = 10;
    // ChangeObject marks the change as pending and remembers the old object in previousObject.
    // Once ResortInRoom has run, b is in the list of object 0 and no longer in that of object 1.
    b->ChangeObject(0);
    EXPECT_TRUE(b->instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING);
    EXPECT_EQ(b->previousObject, Object_Get(1));
    b->ResortInRoom();
    EXPECT_EQ(order(), (std::vector<CInstance*>{a, c, b}));
    EXPECT_EQ(Object_Get(1)->instances.Count(), 0);
    EXPECT_EQ(Object_Get(0)->instances.Count(), 3);
    // The solid flag follows the object: b had it from obj_b and loses it because obj_a is not
    // solid.
    EXPECT_FALSE(b->instanceFlags & INSTANCE_SOLID);

    // c is in the middle of the list, so deleting it must link its neighbours a and b to each
    // other.
    delete c;
    EXPECT_EQ(order(), (std::vector<CInstance*>{a, b}));
    // The room is a local variable, so the global must not keep pointing at it after the test.
    g_RunRoom = nullptr;
}

TEST_F(InstanceTest, ActivationQueuesOnce)
{
    CInstance* i = new CInstance(0, 0, 100001, 0, true);
    i->Deactivate();
    // The second call must not add a second entry to the pending list.
    i->Deactivate();
    EXPECT_FALSE(i->IsLive());
    EXPECT_EQ(g_PendingActivations.count, 1);
    // With the queued flag set, Activate brings the instance back to life without another entry.
    i->instanceFlags |= INSTANCE_ACTIVATION_QUEUED;
    i->Activate();
    EXPECT_TRUE(i->IsLive());
    EXPECT_EQ(g_PendingActivations.count, 1);
    delete i;
    // Deleting the instance also takes it off the queue, which would otherwise hold a pointer to
    // freed memory.
    EXPECT_EQ(g_PendingActivations.count, 0);
}

TEST_F(InstanceTest, SaveAndLoadRoundTripTheLayout)
{
    CInstance* source = new CInstance(12, 34, 100005, 1, true);
    source->SetHSpeed(3);
    source->SetVSpeed(-4);
    source->imageAlpha = 0.5f;
    // A clean box is written as it stands.
    source->instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    // A box marked dirty is worked out again during the save, which would replace these numbers.
    // They all differ, so two swapped sides would show up in the comparison.
    source->bboxLeft = 1;
    source->bboxRight = 2;
    source->bboxTop = 3;
    source->bboxBottom = 4;
    source->SetAlarm(3, 17);
    source->layer = 9;
    source->SetPathSpeed(2.5f);
    source->SetPathEndAction(3);
    // The timeline index is kept in pathState together with the path speed and end action, so all
    // three are read back from there.
    source->SetTimelineIndex(4);
    const int32_t score = Id("score");
    const int32_t label = Id("label");
    *source->GetMapSlot(score) = RValue_Real(42);
    RValue_InitString(source->GetMapSlot(label), "hello");

    SaveWriter writer;
    Instance_Serialise(source, &writer);
    // The fixed head: id, flags, object index, then sprite index.
    ASSERT_GE(writer.Size(), 16u);
    int32_t head[4];
    // The values are copied out because a byte buffer gives no promise of alignment for int32_t or
    // float.
    std::memcpy(head, writer.Data(), sizeof head);
    EXPECT_EQ(head[0], 100005);
    EXPECT_EQ(uint32_t(head[1]), source->instanceFlags);
    EXPECT_EQ(head[2], 1);
    // bboxLeft, bboxRight, bboxTop, bboxBottom in that order after 26 fields of 4 bytes.
    float bbox[4];
    std::memcpy(bbox, writer.Data() + 26 * 4, sizeof bbox);
    EXPECT_EQ((std::vector<float>{bbox[0], bbox[1], bbox[2], bbox[3]}), (std::vector<float>{1, 2, 3, 4}));

    CInstance* copy = new CInstance(0, 0, 0, 0, false);
    // The layer flag belongs to the instance being loaded into and is not taken from the stream.
    // It is set beforehand to show that it survives, and the flag comparison masks it out.
    copy->instanceFlags |= INSTANCE_ON_LAYER;
    SaveReader reader(writer.Data(), writer.Size());
    // With true as the last argument the loaded instance joins its object's lists, which is why
    // object 1 counts two instances at the end.
    ASSERT_TRUE(Instance_Deserialise(copy, &reader, true));
    // The load must use up exactly what the save wrote; a rest would mean that the two disagree
    // about the layout.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(copy->id, 100005);
    EXPECT_EQ(copy->objectIndex, 1);
    EXPECT_EQ(copy->instanceFlags & ~INSTANCE_ON_LAYER, source->instanceFlags & ~INSTANCE_ON_LAYER);
    EXPECT_TRUE(copy->instanceFlags & INSTANCE_ON_LAYER);
    EXPECT_FLOAT_EQ(copy->x, 12.0f);
    EXPECT_FLOAT_EQ(copy->speed, 5.0f);
    EXPECT_FLOAT_EQ(copy->imageAlpha, 0.5f);
    EXPECT_FLOAT_EQ(copy->bboxTop, 3.0f);
    EXPECT_EQ(copy->GetAlarm(3), 17);
    EXPECT_EQ(copy->layer, 9);
    ASSERT_NE(copy->pathState, nullptr);
    EXPECT_FLOAT_EQ(copy->pathState->speed, 2.5f);
    EXPECT_EQ(copy->pathState->endAction, 3);
    EXPECT_EQ(copy->pathState->timelineIndex, 4);
    EXPECT_DOUBLE_EQ(RValue_ToReal(copy->FindOwnCell(score)), 42.0);
    EXPECT_STREQ(RValue_StringText(copy->FindOwnCell(label)), "hello");
    EXPECT_EQ(Object_Get(1)->instances.Count(), 2);

    // Every shorter stream fails instead of reading past its end.
    for (size_t cut = 0; cut < writer.Size(); cut += 7) {
        CInstance* partial = new CInstance(0, 0, 0, 0, false);
        SaveReader shortReader(writer.Data(), cut);
        EXPECT_FALSE(Instance_Deserialise(partial, &shortReader, false)) << cut;
    }
}

TEST_F(InstanceTest, AMemberCountPastTheStreamIsRefused)
{
    CInstance* source = new CInstance(0, 0, 100005, 0, true);
    SaveWriter writer;
    Instance_Serialise(source, &writer);
    // Without members the stream ends in a member count of 0.
    std::vector<uint8_t> bytes(writer.Data(), writer.Data() + writer.Size());
    const int32_t huge = 0x10000000;
    // The count now claims 268,435,456 members with no bytes behind it, so the load has to give up
    // and not trust the number.
    std::memcpy(&bytes[bytes.size() - 4], &huge, 4);
    CInstance* loaded = new CInstance(0, 0, 0, 1, false);
    SaveReader reader(bytes.data(), bytes.size());
    EXPECT_FALSE(Instance_Deserialise(loaded, &reader, false));
}

TEST_F(InstanceTest, ADeactivatedSavedInstanceDoesNotJoinObjectLists)
{
    CInstance* source = new CInstance(0, 0, 100005, 0, true);
    // The flag is set directly, which is all the save needs in order to write a deactivated
    // instance.
    source->instanceFlags |= INSTANCE_DEACTIVATED;
    SaveWriter writer;
    Instance_Serialise(source, &writer);
    // The source is removed first, so the counts of 0 below speak for the loaded instance alone.
    delete source;
    CInstance* loaded = new CInstance(0, 0, 0, 1, false);
    SaveReader reader(writer.Data(), writer.Size());
    ASSERT_TRUE(Instance_Deserialise(loaded, &reader, true));
    // The object itself is still resolved from the stream: the instance was built with object 1
    // and now refers to object 0.
    EXPECT_EQ(loaded->object, Object_Get(0));
    EXPECT_FALSE(loaded->IsLive());
    EXPECT_EQ(Object_Get(0)->instances.Count(), 0);
    EXPECT_EQ(Object_Get(0)->instancesWithChildren.Count(), 0);
}

TEST_F(InstanceTest, CopyTakesStateAndMembers)
{
    CInstance* source = new CInstance(5, 6, 100005, 1, true);
    source->SetAlarm(0, 3);
    const int32_t score = Id("score");
    *source->GetMapSlot(score) = RValue_Real(7);
    source->SetPathSpeed(4);
    // This offset is the one path value that is expected not to carry over: the copy ends with 0,
    // not 99.
    source->SetPathXOffset(99);
    CInstance* copy = new CInstance(0, 0, 100006, 0, true);
    // The copy takes over the source's id as well, so two instances then share 100005. It also
    // moves from the list of object 0 to that of object 1, which the last two counts check.
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->id, 100005);
    EXPECT_FLOAT_EQ(copy->x, 5.0f);
    EXPECT_EQ(copy->GetAlarm(0), 3);
    EXPECT_DOUBLE_EQ(RValue_ToReal(copy->FindOwnCell(score)), 7.0);
    EXPECT_FLOAT_EQ(copy->pathState->speed, 4.0f);
    EXPECT_FLOAT_EQ(copy->pathState->xOffset, 0.0f);
    EXPECT_EQ(Object_Get(0)->instances.Count(), 0);
    EXPECT_EQ(Object_Get(1)->instances.Count(), 2);
}

}  // namespace
