// The room's world: made with the room, stepped at its own speed, written back to the
// instances, contacts turned into collision events, and the collision categories.
#include <algorithm>
#include <cmath>

#include "runner/Path/Path_Follow.h"
#include "runner/Physics/PhysicsWorld_Internal.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Step.h"
#include "tests/Physics/PhysicsTestGame.h"

using namespace phystest;
using roomtest::At;

namespace {

// Gives these tests the game and helpers of PhysicsGame under a suite name of their own. Start
// loads the game and clears the event log; a test then drives the world with Frames,
// PhysicsWorldUpdate or DoAStep and reads from g_seen which handlers ran. A test that sets g_hook
// puts it back to null itself, because the lambda captures the test's locals by reference and
// would outlive them.
class PhysicsWorldTest : public PhysicsGame {};

TEST_F(PhysicsWorldTest, RoomWorldIsCopiedFromTheResourceAndBodiesAreMadeForPhysicsInstances)
{
    Start({At(kBall, 100001, 100, 50), At(kGround, 100002, 80, 150), At(kPlain, 100003, 0, 0)});
    CPhysicsWorld* world = World();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(Room_Get(0)->physicsWorld, nullptr);
    // Comparing addresses proves the copy: a shared world would carry bodies and changed settings
    // over into the room's resource.
    EXPECT_NE(Room_Get(0)->physicsWorld.get(), world) << "the live room has its own copy";
    EXPECT_FLOAT_EQ(world->scale, 0.1f);
    EXPECT_EQ(world->world->GetGravity(), b2Vec2(0.0f, 10.0f));

    b2Body* ball = Body(Find(100001));
    b2Body* ground = Body(Find(100002));
    ASSERT_TRUE(ball && ground);
    EXPECT_EQ(Find(100003)->physicsObject, nullptr);
    // The two objects are described with different densities, 0.5 for the ball and 0 for the
    // ground, and the bodies come out dynamic and static.
    EXPECT_EQ(ball->GetType(), b2_dynamicBody);
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    // The circle's centre is the body origin; the instance origin is kept as the offset.
    EXPECT_NEAR(ball->GetPosition().x, 10.8f, 1e-5f);
    EXPECT_NEAR(ball->GetPosition().y, 5.8f, 1e-5f);
    // The circle's centre lies (8, 8) pixels from the sprite's corner, so the body sits at pixel
    // (108, 58), which is (10.8, 5.8) metres at 0.1 metres per pixel. Going back from the body to
    // the instance takes 100 - 108 = -8.
    EXPECT_EQ(Find(100001)->physicsObject->offsetX, -8.0f);
    EXPECT_EQ(world->world->GetBodyCount(), 2);

    // Room 1 is described without a physics world, so World() has to give null once it is the
    // current room.
    Run_GotoRoom(1);
    EXPECT_EQ(World(), nullptr);
}

// The frame step moves instances through the world instead of by their speeds, and the world's
// contacts replace the collision pass.
TEST_F(PhysicsWorldTest, FrameStepLetsTheBallFallAndRestOnTheGround)
{
    GameTimer_Set(60.0);
    Start({At(kGround, 100002, 80, 150), At(kBall, 100001, 100, 50)});
    CInstance* ball = Find(100001);
    // A speed that ordinary movement would add to x each frame. The ball must still be at x = 100
    // at the end, which shows that the world alone moves it.
    ball->hspeed = 5.0f;
    int32_t firstTouch = -1, missed = 0;
    // 120 frames leave room for the fall and the rest: the ball's centre drops from pixel 58 to
    // 142, which is 8.4 metres, and at 10 metres per second squared that takes about 1.3 seconds,
    // or some 78 frames.
    for (int32_t frame = 0; frame < 120; ++frame) {
        // A resting body falls asleep after a while; the library then solves no contact for it.
        const bool awake = Body(ball)->IsAwake();
        roomtest::g_seen.clear();
        DoAStep();
        const std::vector<int32_t> codes = Codes();
        // A frame counts as touching only if each of the two handlers ran exactly once, so a
        // doubled event fails the test just as a lost one does.
        const bool touching = std::count(codes.begin(), codes.end(), kBallHitsGround) == 1 &&
                              std::count(codes.begin(), codes.end(), kGroundHitsBall) == 1;
        if (touching && firstTouch < 0) firstTouch = frame;
        // From the first touch on, events and wakefulness must agree: an awake ball without events
        // is a miss, and so is a sleeping ball with them. The sleep state is read before the step
        // because the step itself may change it.
        if (firstTouch >= 0 && touching != awake) ++missed;
    }
    GameTimer_Set(0.0);
    ASSERT_GE(firstTouch, 0);
    EXPECT_EQ(missed, 0) << "the events fire every frame while they touch";
    EXPECT_NEAR(ball->x, 100.0f, 0.01f) << "speeds do not move it";
    // At rest the centre is one radius above the ground's top, 150 - 8 = 142, and the instance's
    // origin is 8 higher, at 134. The half pixel allows for the solver's slack.
    EXPECT_NEAR(ball->y, 134.0f, 0.5f);
    EXPECT_NEAR(Get(ball, "phy_position_y"), ball->y + 8.0, 1e-3);
}

// One pairing of the world's update speed with the room's frame rate, and how the frame is then
// expected to be divided.
struct StepCase {
    int32_t updateSpeed;
    int32_t fps;
    int32_t steps;  // of equal length
    float total;    // simulated seconds
};

TEST_F(PhysicsWorldTest, FrameSimulatesOneOverFpsInStepsOfAtMostOneOverTheUpdateSpeed)
{
    // At 60 updates and 30 frames a second, a frame of 1/30 second needs two steps of 1/60. With
    // 50 or 30 updates, a frame of 1/60 is already shorter than the longest step allowed and is
    // taken whole. At 0 frames a second no time passes.
    const StepCase cases[] = {
        {60, 30, 2, 1.0f / 30.0f},
        {50, 60, 1, 1.0f / 60.0f},
        {30, 60, 1, 1.0f / 60.0f},
        {60, 0, 0, 0.0f},
    };
    Start({At(kBall, 100001, 100, 0)});
    CInstance* ball = Find(100001);
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updateSpeed << " at " << c.fps);
        // Position and velocity go back to zero for each case, so that the expected values below
        // are absolute and owe nothing to the case before.
        Set(ball, "phy_position_y", 0.0);
        Set(ball, "phy_linear_velocity_y", 0.0);
        World()->updateSpeed = c.updateSpeed;
        PhysicsWorldUpdate(World(), c.fps, false);
        // The test for zero steps keeps the last case from dividing by zero.
        const float g = 10.0f, dt = c.steps ? c.total / float(c.steps) : 0.0f;
        EXPECT_NEAR(Body(ball)->GetLinearVelocity().y, g * c.total, 1e-5f);
        // Each step updates the velocity first and then moves by the new velocity, so step k moves
        // the body by g * dt * dt * k, and the sum over n steps is n * (n + 1) / 2 times that.
        // With two steps of 1/60 this is 10 / 3600 * 3, about 0.0083 metres; one step of 1/30
        // would give 0.0111, so the check tells the step counts apart.
        EXPECT_NEAR(Body(ball)->GetPosition().y, g * dt * dt * float(c.steps * (c.steps + 1) / 2), 1e-6f);
    }
}

TEST_F(PhysicsWorldTest, WriteBackRotatesTheOffsetAndTurnsTheImageAgainstTheBody)
{
    Start({At(kBall, 100001, 100, 50)});
    CInstance* ball = Find(100001);
    // Without gravity the body stays at its place during the frame, and the instance moves only
    // because its offset is rotated.
    Call("physics_world_gravity", {N(0), N(0)});
    ASSERT_TRUE(Set(ball, "phy_rotation", 90));
    Frames(1);
    EXPECT_NEAR(ball->imageAngle, -90.0f, 1e-4f);
    // Offset (-8, -8) turned a quarter: (8, -8) from the body at (108, 58).
    EXPECT_NEAR(ball->x, 116.0f, 1e-3f);
    EXPECT_NEAR(ball->y, 50.0f, 1e-3f);
    EXPECT_NEAR(Get(ball, "phy_rotation"), 90.0, 1e-4);
    EXPECT_NEAR(Get(ball, "phy_position_x"), 108.0, 1e-3);
}

TEST_F(PhysicsWorldTest, PausedWorldOnlyAdvancesPaths)
{
    Start({At(kBall, 100001, 100, 0)});
    Call("physics_pause_enable", {N(1)});
    Frames(5);
    // The ball starts at y = 0 with its centre 8 pixels lower, which is 0.8 metres. The comparison
    // is exact because a paused world must not touch the position at all; the first frame after
    // the pause adds about 0.003.
    EXPECT_EQ(Body(Find(100001))->GetPosition().y, 0.8f);
    Call("physics_pause_enable", {N(0)});
    Frames(1);
    EXPECT_GT(Body(Find(100001))->GetPosition().y, 0.8f);
}

TEST_F(PhysicsWorldTest, KinematicBodiesFollowTheirPathsWhileTheWorldIsPaused)
{
    Start({At(kPlain, 100001, 100, 100), At(kBall, 100002, 200, 0)});
    CInstance* mover = Find(100001);
    // The mover's object has no physics of its own, so its body comes from binding this fixture.
    // The fixture is made kinematic before the bind.
    const double box = Number("physics_fixture_create", {});
    Call("physics_fixture_set_box_shape", {N(box), N(4), N(4)});
    Call("physics_fixture_set_kinematic", {N(box)});
    Number("physics_fixture_bind", {N(box), N(mover->id)});
    const double path = Number("path_add", {});
    Call("path_set_closed", {N(path), N(0)});
    Call("path_add_point", {N(path), N(100), N(100), N(100)});
    Call("path_add_point", {N(path), N(300), N(100), N(100)});
    // The path starts where the mover already stands and is 200 pixels long, so three frames at 10
    // pixels each neither jump at the start nor reach the end.
    Instance_StartPath(mover, int32_t(path), 10.0f, 1.0f, 0.0f, false, 0);
    Call("physics_pause_enable", {N(1)});
    // The update is called directly because Frames passes false as its last argument.
    for (int32_t frame = 0; frame < 3; ++frame) PhysicsWorldUpdate(World(), 60, true);
    EXPECT_NEAR(mover->x, 130.0f, 0.01f);
    // This fixture's box lies about the instance's origin, so pixel 130 is 13.0 metres with no
    // offset to add.
    EXPECT_NEAR(Body(mover)->GetPosition().x, 13.0f, 1e-4f) << "the body follows the path";
    EXPECT_EQ(Body(Find(100002))->GetPosition().y, 0.8f) << "nothing else moves";
    PhysicsWorldUpdate(World(), 0, true);
    EXPECT_NEAR(mover->x, 130.0f, 0.01f) << "at 0 frames a second not even paths advance";
}

// A ball resting on the ground: both handlers every frame, one pair however many sub-steps.
TEST_F(PhysicsWorldTest, RestingContactFiresBothEventsEveryFrameOncePerPair)
{
    Start({At(kGround, 100002, 80, 150), At(kBall, 100001, 100, 134)});
    // Resting bodies would fall asleep and stop reporting contacts.
    Body(Find(100001))->SetSleepingAllowed(false);
    // Lets the contact settle before anything is recorded.
    Frames(30);
    std::vector<int32_t> points;
    roomtest::g_hook = [&](CInstance* self, int32_t) {
        // Read inside the handler, since the contact belongs to an instance only while its event
        // runs.
        points.push_back(PhysicsWorld_GetCollisionPointCount(World(), self));
        EXPECT_EQ(Get(self, "phy_collision_points"), double(points.back())) << "the variable reads the same sum";
    };
    for (int32_t subSteps : {1, 3}) {
        SCOPED_TRACE(subSteps);
        // With frames of 1/60 second, an update speed of 60 gives one step and 180 gives three.
        World()->updateSpeed = 60 * subSteps;
        for (int32_t frame = 0; frame < 4; ++frame) {
            roomtest::g_seen.clear();
            points.clear();
            Frames(1);
            std::vector<int32_t> codes = Codes();
            // Sorted because which of the two handlers runs first is not part of what is tested.
            std::sort(codes.begin(), codes.end());
            EXPECT_EQ(codes, (std::vector<int32_t>{kBallHitsGround, kGroundHitsBall}));
            // The sub-steps' manifolds are merged into the one pair.
            EXPECT_EQ(points, (std::vector<int32_t>{subSteps, subSteps}));
        }
    }
    roomtest::g_hook = nullptr;
}

TEST_F(PhysicsWorldTest, ContactGettersReadTheContactOfTheRunningEventOnly)
{
    Start({At(kGround, 100002, 80, 150), At(kBall, 100001, 100, 134)});
    // Resting bodies would fall asleep and stop reporting contacts.
    Body(Find(100001))->SetSleepingAllowed(false);
    Frames(10);
    CInstance* ball = Find(100001);
    CInstance* ground = Find(100002);
    int32_t checked = 0;
    roomtest::g_hook = [&](CInstance* self, int32_t) {
        ++checked;
        float x = 0, y = 0;
        // An ASSERT in here leaves only the lambda, not the test; the count of checked events
        // below shows that the handlers ran at all.
        ASSERT_TRUE(PhysicsWorld_GetCollisionNormal(World(), self, 0, &x, &y));
        // The absolute value accepts a normal pointing up or down. A normal scaled like a position
        // would have length 10 instead of 1.
        EXPECT_NEAR(std::fabs(y), 1.0f, 1e-4f) << "the normal is a unit vector, unscaled";
        ASSERT_TRUE(PhysicsWorld_GetCollisionPoint(World(), self, 0, &x, &y));
        EXPECT_NEAR(y, 150.0f, 1.0f) << "points are in pixels";
        // There is one contact point, so 0 is the only valid index; 1 and -1 lie just past either
        // end.
        EXPECT_FALSE(PhysicsWorld_GetCollisionPoint(World(), self, 1, &x, &y));
        EXPECT_FALSE(PhysicsWorld_GetCollisionNormal(World(), self, -1, &x, &y));
        // Here y is still the value read for point 0, so this also requires that the two refused
        // calls left it alone.
        EXPECT_NEAR(Get(self, "phy_collision_y", 0), y, 1e-3);
        EXPECT_EQ(Get(self, "phy_collision_points"), 1.0);
    };
    Frames(1);
    roomtest::g_hook = nullptr;
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(PhysicsWorld_GetCollisionPointCount(World(), ball), 0) << "no contact outside the events";
    EXPECT_EQ(PhysicsWorld_GetCollisionPointCount(World(), ground), 0);
    EXPECT_EQ(ErrorOf([&] { Get(ball, "phy_col_normal_x", -1); }), "Invalid index passed to phy_col_normal_x -1");
}

TEST_F(PhysicsWorldTest, SensorFiresOnceWhenTheOverlapBeginsWithoutPoints)
{
    // The ball's centre is at y = 58 and its lowest point at 66, past the sensor's top at 60, so
    // they overlap from the start. Five frames of falling move it less than a pixel, so the
    // overlap neither ends nor begins anew.
    Start({At(kSensor, 100002, 100, 60), At(kBall, 100001, 100, 50)});
    std::vector<int32_t> points;
    roomtest::g_hook = [&](CInstance* self, int32_t) {
        points.push_back(PhysicsWorld_GetCollisionPointCount(World(), self));
        float x = 0, y = 0;
        // With no points, even index 0 is out of range.
        for (int32_t index : {-1, 0, 1, 7}) {
            EXPECT_FALSE(PhysicsWorld_GetCollisionPoint(World(), self, index, &x, &y)) << index;
            EXPECT_FALSE(PhysicsWorld_GetCollisionNormal(World(), self, index, &x, &y)) << index;
        }
    };
    Frames(5);
    roomtest::g_hook = nullptr;
    std::vector<int32_t> codes = Codes();
    std::sort(codes.begin(), codes.end());
    // One code of each kind over all five frames, where a solid contact would log a pair in each.
    EXPECT_EQ(codes, (std::vector<int32_t>{kBallHitsSensor, kSensorHitsBall}));
    EXPECT_EQ(points, (std::vector<int32_t>{0, 0}));
}

TEST_F(PhysicsWorldTest, ManifoldsPastEightAreDroppedWithAWarning)
{
    Start({At(kGround, 100002, 80, 150), At(kBall, 100001, 100, 134)});
    // Resting bodies would fall asleep and stop reporting contacts.
    Body(Find(100001))->SetSleepingAllowed(false);
    Frames(10);
    CaptureConsole debug;
    tagIConsole* saved = g_DebugLog;
    // The log is swapped for the one frame under test and put back before the local console goes
    // out of scope.
    g_DebugLog = &debug;
    // At 60 frames a second this makes ten steps, and so ten manifolds for the one resting pair,
    // two more than fit.
    World()->updateSpeed = 600;
    roomtest::g_seen.clear();
    Frames(1);
    g_DebugLog = saved;
    EXPECT_NE(debug.text.find("WARNING: Too many manifolds in collision\n"), std::string::npos);
    EXPECT_EQ(roomtest::g_seen.size(), 2u) << "the events still fire once";
}

TEST_F(PhysicsWorldTest, InstanceDestroyedInItsOwnEventStillLetsItsPartnersRun)
{
    Start({At(kGround, 100002, 80, 150), At(kBall, 100001, 100, 134)});
    // Resting bodies would fall asleep and stop reporting contacts.
    Body(Find(100001))->SetSleepingAllowed(false);
    Frames(10);
    roomtest::g_seen.clear();
    bool first = true;
    roomtest::g_hook = [&](CInstance* self, int32_t) {
        // Only the first handler to run marks its own instance, whichever of the two that is. Both
        // events must be logged all the same, so the pair may not be abandoned when one side is
        // destroyed halfway.
        if (first) self->instanceFlags |= INSTANCE_DESTROYED;
        first = false;
    };
    Frames(1);
    roomtest::g_hook = nullptr;
    EXPECT_EQ(roomtest::g_seen.size(), 2u);
}

// The ball losing its fixture or its body inside the first event: the running contact and the
// stacked one with the second ground stop naming the freed fixture instead of reading it.
TEST_F(PhysicsWorldTest, FixturesFreedInsideAnEventAreNamedByNoContact)
{
    struct Case {
        const char* name;
        void (*act)(CInstance* ball);
        size_t events;  // the changed ball answers to no handler of the grounds
    };
    const Case cases[] = {
        {"fixture removed", [](CInstance* ball) { Call("physics_remove_fixture", {N(ball->id), N(0)}); }, 2},
        {"object changed", [](CInstance* ball) { ball->ChangeObject(kOther); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grounds span 40 to 104 and 104 to 168, and the ball's centre is at 96 + 8 = 104, so
        // it rests on the seam and touches both. Left alone, the two pairs would log four events.
        Start({At(kGround, 100002, 40, 150), At(kGround, 100003, 104, 150), At(kBall, 100001, 96, 134)});
        CInstance* ball = Find(100001);
        Body(ball)->SetSleepingAllowed(false);
        Frames(10);
        roomtest::g_seen.clear();
        roomtest::g_hook = [&](CInstance*, int32_t) {
            // The handler's entry is already in the log when the hook runs, so a size of 1 means
            // the first event, and the change is made once.
            if (roomtest::g_seen.size() == 1) c.act(ball);
        };
        Frames(1);
        roomtest::g_hook = nullptr;
        EXPECT_EQ(roomtest::g_seen.size(), c.events) << "the second ground's pair is dropped";
        EXPECT_EQ(World()->contacts.Count(), 0);
        // Each case loads the game again through Start, so the running one is ended first.
        Run_GameEnd();
    }
}

TEST_F(PhysicsWorldTest, CategoriesFollowTheCollisionPairs)
{
    Start({});
    // A world of its own with no categories handed out yet, so that the numbers below depend only
    // on the order of these calls. The loaded game supplies the objects and their collision
    // events.
    CPhysicsWorld world(0.1f, 60);
    EXPECT_EQ(world.AssignCollisionCategory(kPlain), -1) << "no partners, no category";
    EXPECT_EQ(world.AssignCollisionCategory(kBall), 0);
    EXPECT_EQ(world.AssignCollisionCategory(kGround), 1);
    EXPECT_EQ(world.AssignCollisionCategory(kBall), 0) << "one slot per object";
    // Bit k of a mask stands for category k: the ball, category 0, accepts category 1, and the
    // ground accepts category 0.
    EXPECT_EQ(world.categories[0].maskBits, 0x2u);
    EXPECT_EQ(world.categories[1].maskBits, 0x1u);
    EXPECT_EQ(world.AssignCollisionCategory(kSensor), 2);
    // The ball's mask gains bit 2 when the sensor gets its category, though the ball was assigned
    // long before: 0x2 | 0x4 = 0x6.
    EXPECT_EQ(world.categories[0].maskBits, 0x6u);

    for (int32_t k = 3; k < PHYSICS_CATEGORY_COUNT; ++k) world.categories[k].objectIndex = 1000 + k;
    // Takes the sensor's slot away from it. It then has to look for a free one, and the loop above
    // has filled the rest with other object indices.
    world.categories[2].objectIndex = 999;
    EXPECT_EQ(ErrorOf([&] { world.AssignCollisionCategory(kSensor); }),
              "Unable to assign a collision category for object obj_sensor.\nConsider using parenting to reduce "
              "collision overheads where possible.");
}

TEST_F(PhysicsWorldTest, AChildWithAsManyPartnersAsItsParentSharesItsCategory)
{
    Start({});
    CPhysicsWorld world(0.1f, 60);
    const int32_t ball = world.AssignCollisionCategory(kBall);
    // The child inherits the ball's two partners and adds none, so the ball's mask serves it as it
    // is and no slot is spent.
    EXPECT_EQ(world.AssignCollisionCategory(kChild), ball);
    const int32_t loner = world.AssignCollisionCategory(kLoner);
    EXPECT_GE(loner, 0);
    // This child has kOther as a third partner, which the ball's mask does not cover, so it needs
    // a category of its own.
    EXPECT_NE(loner, ball);
}

TEST_F(PhysicsWorldTest, MasksWidenedByALaterBindReachEarlierFixtures)
{
    // The ground is listed first, so that its fixture is there before the ball brings in its
    // category.
    Start({At(kGround, 100002, 80, 150), At(kBall, 100001, 100, 134)});
    const b2Fixture* ground = Body(Find(100002))->GetFixtureList();
    const int32_t ballCategory = Find(100001)->physicsObject->collisionCategory;
    // Must hold before the shift below, since shifting by -1 is undefined.
    ASSERT_GE(ballCategory, 0);
    EXPECT_NE(Physics_FixtureData(ground)->maskBits & (1u << ballCategory), 0u);
}

// The collision groups of two fixtures, and whether the filter should let them meet.
struct GroupCase {
    int32_t groupA, groupB;
    bool collide;
};

TEST_F(PhysicsWorldTest, ObjectsWithoutPairsCollideOnlyThroughASharedPositiveGroup)
{
    // Neither object has collision events, so categories never allow a contact and the group
    // decides. Equal positive groups collide; equal negative ones, different ones and zero do not.
    const GroupCase cases[] = {{0, 0, false}, {1, 1, true}, {-1, -1, false}, {1, 2, false}};
    Start({At(kPlain, 100001, 0, 0), At(kPlain, 100002, 0, 0)});
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groupA << ", " << c.groupB);
        b2Fixture* f[2] = {};
        int32_t k = 0;
        for (int32_t group : {c.groupA, c.groupB}) {
            const double fixture = Number("physics_fixture_create", {});
            Call("physics_fixture_set_circle_shape", {N(fixture), N(4)});
            Call("physics_fixture_set_collision_group", {N(fixture), N(group)});
            CInstance* inst = Find(100001 + k);
            const double id = Number("physics_fixture_bind", {N(fixture), N(inst->id)}, inst);
            // The instances keep the fixtures of earlier cases, so the one just bound is looked up
            // by the id that the bind returned.
            f[k++] = inst->physicsObject->fixtures.at(int32_t(id)).front();
        }
        EXPECT_EQ(World()->contactFilter->ShouldCollide(f[0], f[1]), c.collide);
    }
}

// The library's filter holds 16 bits; the fixtures' own records hold the engine's 32.
TEST_F(PhysicsWorldTest, CategoriesPastTheSixteenthCollideAsTheirMasksSay)
{
    struct Case {
        uint32_t categoryA, maskA, categoryB, maskB;
        bool collide;
    };
    // Both sides must accept each other. In the first case each mask holds the other's category.
    // In the second, B accepts bit 21 but A is bit 20. In the third, A accepts B, but B's mask
    // ends at bit 15 and leaves out bit 17. Cut to 16 bits, the first case would have nothing but
    // zeros and be refused.
    const Case cases[] = {
        {1u << 20, 1u << 31, 1u << 31, 1u << 20, true},
        {1u << 20, 1u << 31, 1u << 31, 1u << 21, false},
        {1u << 17, 1u << 17, 1u << 17, 0xFFFFu, false},
    };
    Start({At(kPlain, 100001, 0, 0), At(kPlain, 100002, 0, 0)});
    b2Fixture* f[2] = {};
    for (int32_t k = 0; k < 2; ++k) {
        const double fixture = Number("physics_fixture_create", {});
        Call("physics_fixture_set_circle_shape", {N(fixture), N(4)});
        Number("physics_fixture_bind", {N(fixture), N(100001 + k)});
        f[k] = Body(Find(100001 + k))->GetFixtureList();
    }
    for (const Case& c : cases) {
        // Group 0 on both sides leaves the decision to categories and masks.
        Physics_SetFilter(f[0], c.categoryA, c.maskA, 0);
        Physics_SetFilter(f[1], c.categoryB, c.maskB, 0);
        EXPECT_EQ(World()->contactFilter->ShouldCollide(f[0], f[1]), c.collide) << std::hex << c.categoryA;
    }
}

}  // namespace
