// Joints through the built-ins: the creators and their errors, the value codes, motors, the
// joints' lifetime with their bodies and world, and the checks between script values and the
// library.
#include <cmath>

#include "runner/Physics/PhysicsJoint.h"
#include "runner/Run/Run_Commands.h"
#include "tests/Physics/PhysicsTestGame.h"

using namespace phystest;
using roomtest::At;

namespace {

// These tests create joints through the script built-ins and check them by value codes, by error
// texts and by reading the Box2D joint behind an id. SetUp starts a room with a static ground, two
// balls and an instance without a body; the helpers below fill in the arguments a test does not
// vary. An id leads to a record in the runner's joint table, which leads to the library's joint,
// and both must disappear together when a joint, a body or the world goes. Tests that need another
// layout end the first game before starting their own.
constexpr double kPi = 3.14159265358979;

// Two balls side by side above the ground, and an instance without a body. Bodies' origins (the
// balls' centres) are at (108, 58), (158, 58) and the ground's at (80, 150).
class PhysicsJointTest : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        Start({At(kGround, 100001, 80, 150), At(kBall, 100002, 100, 50), At(kBall, 100003, 150, 50),
               At(kPlain, 100004, 0, 0)});
    }
    void TearDown() override
    {
        Physics_RemoveAssertHandler();
        PhysicsGame::TearDown();
    }

    // Angles are in degrees. The four zeros at the end leave the motor without torque, speed or
    // power and keep the joined bodies from colliding.
    static double Revolute(double a, double b, double x, double y, double lower = 0, double upper = 0, bool limit = false)
    {
        return Number("physics_joint_revolute_create", {N(a), N(b), N(x), N(y), N(lower), N(upper), N(limit), N(0),
                                                        N(0), N(0), N(0)});
    }
    static double Distance(double a, double b, double ax, double ay, double bx, double by)
    {
        return Number("physics_joint_distance_create", {N(a), N(b), N(ax), N(ay), N(bx), N(by), N(0)});
    }
    // The anchors are 100 pixels apart whatever length is passed, so reading back 80 shows that
    // the code returns the given limit and not the distance between the bodies.
    static double Rope(double a, double b, double length)
    {
        return Number("physics_joint_rope_create", {N(a), N(b), N(108), N(158), N(108), N(58), N(length), N(0)});
    }
    // The anchor is the centre of ball 100003 and the axis points down the screen, so the helper
    // suits that ball as body B.
    static double Wheel(double a, double b)
    {
        return Number("physics_joint_wheel_create",
                      {N(a), N(b), N(158), N(58), N(0), N(1), N(0), N(0), N(0), N(0), N(0), N(0)});
    }
    // The anchor (133, 58) lies midway between the balls' centres at x 108 and 158.
    static double Weld(double a, double b, double angle)
    {
        return Number("physics_joint_weld_create", {N(a), N(b), N(133), N(58), N(angle), N(0), N(0), N(0)});
    }
    static double Value(double joint, int32_t code) { return Number("physics_joint_get_value", {N(joint), N(code)}); }
    static void SetValue(double joint, int32_t code, double value)
    {
        Call("physics_joint_set_value", {N(joint), N(code), N(value)});
    }
    // Null when the id has no record. The pointer is borrowed and ends with the joint, so it must
    // not be used after a delete or a room change.
    static b2Joint* Joint(double id)
    {
        PhysicsJoint* record = PhysicsJoint_Find(int32_t(id));
        return record ? record->joint : nullptr;
    }
    // Goes through the runner's own world update and not the library's step, so the game's
    // handling of joints is exercised too.
    static void Step(int32_t frames)
    {
        for (int32_t k = 0; k < frames; ++k) PhysicsWorldUpdate(World(), 60, false);
    }
};

struct CreatorCase {
    const char* name;
    std::vector<double> rest;  // the arguments after the two instances
    // The prefix of the error for an instance without a body. It is kept apart from name because
    // the rope creator reports itself under a different one.
    const char* missingBody;
};

TEST_F(PhysicsJointTest, CreatorsGiveIdsThatAreNeverReusedAndNameWhatIsMissing)
{
    const CreatorCase cases[] = {
        {"physics_joint_distance_create", {108, 58, 158, 58, 0}, "physics_joint_distance_create"},
        {"physics_joint_rope_create", {108, 58, 158, 58, 80, 0}, "physics_rope_distance_create"},
        {"physics_joint_revolute_create", {133, 58, -10, 10, 1, 5, 1, 0, 0}, "physics_joint_revolute_create"},
        {"physics_joint_prismatic_create", {133, 58, 1, 0, -5, 5, 1, 5, 0, 0, 0}, "physics_joint_prismatic_create"},
        {"physics_joint_pulley_create", {108, 0, 158, 0, 0, 0, 0, 0, 1, 0}, "physics_joint_pulley_create"},
        {"physics_joint_wheel_create", {133, 58, 0, 1, 0, 0, 0, 4, 0.5, 0}, "physics_joint_wheel_create"},
        {"physics_joint_weld_create", {133, 58, 0, 0, 0, 0}, "physics_joint_weld_create"},
        {"physics_joint_friction_create", {133, 58, 1, 1, 0}, "physics_joint_friction_create"},
    };
    auto create = [](const CreatorCase& c, double a, double b) {
        std::vector<RValue> args = {N(a), N(b)};
        for (double v : c.rest) args.push_back(N(v));
        return Number(c.name, args);
    };
    // Each case makes two joints, so the first takes ids 1 and 2, the second 3 and 4, and so on. A
    // failed call that used up an id would break the next equality.
    double last = 0;
    std::vector<double> made;
    for (const CreatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double id = create(c, 100002, 100003);
        EXPECT_EQ(id, last + 1) << "ids count from 1";
        made.push_back(id);
        EXPECT_EQ(ErrorOf([&] { create(c, 100002, 100999); }), "Unable to find instance: 100999");
        EXPECT_EQ(ErrorOf([&] { create(c, 100004, 100002); }),
                  std::string(c.missingBody) + ": An instance does not have an associated physics representation");
        // An object index names its first instance; the failed calls took no id.
        last = create(c, kGround, 100003);
        EXPECT_EQ(last, id + 1);
    }
    // Eight creators with two successes each; a joint left behind by a failed call would raise the
    // count.
    EXPECT_EQ(World()->world->GetJointCount(), 16);
    // Gears: over two revolute joints; -1 without an error over a distance joint; the missing
    // joint's error.
    const double r1 = Revolute(100001, 100002, 108, 58), r2 = Revolute(100001, 100003, 158, 58);
    EXPECT_GT(Number("physics_joint_gear_create", {N(100002), N(100003), N(r1), N(r2), N(2)}), r2);
    // made[0] is the distance joint. A gear can couple only revolute and prismatic joints, so this
    // is refused by result alone, with no error text.
    EXPECT_EQ(ErrorOf([&] {
                  EXPECT_EQ(Number("physics_joint_gear_create", {N(100002), N(100003), N(made[0]), N(r2), N(1)}), -1);
              }),
              "");
    EXPECT_EQ(ErrorOf([&] { Call("physics_joint_gear_create", {N(100002), N(100003), N(r1), N(9999), N(1)}); }),
              "A joint does not exist");
    // Lasts to the end of the test. With errors suppressed the failing call returns, which lets
    // its result of -1 be checked.
    SuppressErrors quiet;
    EXPECT_EQ(Number("physics_joint_gear_create", {N(100002), N(100003), N(r1), N(9999), N(1)}), -1);

    // made holds the first joint of each case, so its last entry is the friction joint with id 15.
    Call("physics_joint_delete", {N(made.back())});
    EXPECT_EQ(PhysicsJoint_Find(int32_t(made.back())), nullptr);
    EXPECT_GT(Distance(100002, 100003, 108, 58, 158, 58), made.back()) << "a deleted joint's id is not reused";
    // The second delete finds no record and must leave the other joints alone.
    Call("physics_joint_delete", {N(made.back())});
}

TEST_F(PhysicsJointTest, CreatorsInARoomWithoutAWorld)
{
    Run_GotoRoom(1);
    CInstance* a = Command_CreateInstanceDepth(kPlain, 0, 0, 0, nullptr);
    CInstance* b = Command_CreateInstanceDepth(kPlain, 0, 0, 0, nullptr);
    EXPECT_EQ(ErrorOf([&] { Distance(a->id, b->id, 0, 0, 10, 0); }),
              "The current room does not have a physics world representation");
    // Deleting asks for the world before it looks up the id, whereas reading a value below goes
    // straight to the joint table; hence the two different messages.
    EXPECT_EQ(ErrorOf([&] { Call("physics_joint_delete", {N(1)}); }),
              "The current room does not have a physics world representation");
    EXPECT_EQ(ErrorOf([&] { Call("physics_joint_get_value", {N(1), N(0)}); }), "A joint does not exist");
}

TEST_F(PhysicsJointTest, ValueCodesReadAndSetInTheirUnits)
{
    // Revolute: limits in degrees, the joint angle in radians.
    const double revolute = Revolute(100001, 100002, 108, 58, -45, 45, true);
    EXPECT_NEAR(Value(revolute, 19), -45.0, 1e-4);
    EXPECT_NEAR(Value(revolute, 20), 45.0, 1e-4);
    EXPECT_EQ(Value(revolute, 21), 1.0);
    // The anchor is the ball's own centre, so turning the ball by 30 degrees changes the joint
    // angle to about 0.5236 radians and leaves the anchor at x 108.
    Set(Find(100002), "phy_rotation", 30);
    EXPECT_NEAR(Value(revolute, 8), 30.0 * kPi / 180.0, 1e-5);
    EXPECT_NEAR(Value(revolute, 0), 108.0, 1e-3) << "anchors in pixels";
    // The switch takes a number, and 0.2 counts as off.
    SetValue(revolute, 21, 0.2);
    EXPECT_EQ(Value(revolute, 21), 0.0);
    Call("physics_joint_delete", {N(revolute)});

    // Weld: the reference angle is turned against the screen.
    EXPECT_NEAR(Value(Weld(100002, 100003, 90), 8), -kPi / 2.0, 1e-5);

    // Wheel: body B's turning speed against body A's, in radians per second.
    const double wheel = Wheel(100001, 100003);
    // The variable is in degrees: 2 * 180 / pi is about 114.6 degrees a second. The ground does
    // not turn, so the relative speed is the ball's own 2 radians.
    Set(Find(100003), "phy_angular_velocity", 2.0 * 180.0 / kPi);
    EXPECT_NEAR(Value(wheel, 12), 2.0, 1e-4);

    // Rope: its length reads in pixels and is set in metres.
    const double rope = Rope(100001, 100002, 80);
    EXPECT_NEAR(Value(rope, 22), 80.0, 1e-3);
    // 3 metres at 0.1 metres a pixel read back as 30 pixels. Writing back a value that was just
    // read would therefore change the rope.
    SetValue(rope, 22, 3);
    EXPECT_NEAR(Value(rope, 22), 30.0, 1e-3);
    EXPECT_EQ(Value(rope, 15), 0.0) << "a rope has no distance length";

    // Springs keep frequency and damping ratio.
    const double distance = Distance(100002, 100003, 108, 58, 158, 58);
    // Code 17 is the damping ratio and 18 the frequency. The ratio is set first, while the
    // frequency is still 0, so it must be remembered and not worked out from a stiffness of zero.
    for (double joint : {distance, wheel, Weld(100002, 100003, 0)}) {
        SetValue(joint, 17, 0.25);
        SetValue(joint, 18, 4);
        EXPECT_NEAR(Value(joint, 17), 0.25, 1e-6);
        EXPECT_NEAR(Value(joint, 18), 4.0, 1e-6);
    }
    auto* spring = static_cast<b2DistanceJoint*>(Joint(distance));
    EXPECT_GT(spring->GetStiffness(), 0.0f);
    EXPECT_LT(spring->GetMinLength(), spring->GetMaxLength()) << "it springs only between distinct limits";
    SetValue(distance, 18, 0);
    EXPECT_EQ(spring->GetMinLength(), spring->GetMaxLength()) << "a rigid rod again";

    // Codes another kind owns read 0 and change nothing.
    EXPECT_EQ(Value(distance, 22), 0.0);
    EXPECT_EQ(Value(distance, 19), 0.0);
    SetValue(distance, 22, 1);
    SetValue(rope, 15, 1);
    // Still the 50 pixels between x 108 and 158, so neither foreign write reached the joint.
    EXPECT_NEAR(Value(distance, 15), 50.0, 1e-3);
    EXPECT_NEAR(Value(rope, 22), 30.0, 1e-3);
    EXPECT_EQ(Value(distance, 99), 0.0);
}

// 100 pixels apart at 0.1 metres a pixel: the length reads 100; set to 5 metres, it reads 50 and
// holds the bodies 5 metres apart.
TEST_F(PhysicsJointTest, DistanceLengthIsReadInPixelsAndSetInMetres)
{
    Run_GameEnd();
    Start({At(kBall, 100002, 100, 50), At(kBall, 100003, 200, 50)});
    // Without gravity or ground the joint alone moves the balls, so the final distance depends on
    // its length only.
    Call("physics_world_gravity", {N(0), N(0)});
    const double joint = Distance(100002, 100003, 108, 58, 208, 58);
    EXPECT_NEAR(Value(joint, 15), 100.0, 1e-3);
    SetValue(joint, 15, 5);
    EXPECT_NEAR(Value(joint, 15), 50.0, 1e-3);
    // The balls start 10 metres apart and need time to be drawn together to 5.
    Step(120);
    // Codes 0 and 1 are the anchor on body A, 2 and 3 the one on body B, in pixels.
    const double dx = Value(joint, 2) - Value(joint, 0), dy = Value(joint, 3) - Value(joint, 1);
    EXPECT_NEAR(std::hypot(dx, dy), 50.0, 0.5);
}

TEST_F(PhysicsJointTest, MotorSpeedAndTheMotorSwitchWakeBothBodies)
{
    const double joint = Revolute(100002, 100003, 133, 58);
    b2Joint* j = Joint(joint);
    // Each call changes a setting: the speed from 0 to 1.5, then the motor from off to on. Box2D
    // may leave bodies asleep when a setter repeats the current value.
    const std::vector<std::function<void()>> wakers = {
        [&] { SetValue(joint, 7, 1.5); },
        [&] { Call("physics_joint_enable_motor", {N(joint), N(1)}); },
    };
    for (const auto& wake : wakers) {
        // Both bodies are put to sleep again for each waker, otherwise the second would pass on
        // the first one's effect.
        j->GetBodyA()->SetAwake(false);
        j->GetBodyB()->SetAwake(false);
        wake();
        EXPECT_TRUE(j->GetBodyA()->IsAwake());
        EXPECT_TRUE(j->GetBodyB()->IsAwake());
    }
    EXPECT_NEAR(Value(joint, 7), 1.5, 1e-6);
    EXPECT_TRUE(static_cast<b2RevoluteJoint*>(j)->IsMotorEnabled());
}

// A Box2D gear points at the two joints it couples, so it has to be destroyed before either of
// them. Each case removes one revolute joint by a different route and expects the gear to have
// gone with it.
TEST_F(PhysicsJointTest, JointsGoWithTheirBodiesAndGearsBeforeTheirJoints)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the cases cannot capture; the one that needs the joint gets
        // its id as the argument.
        void (*remove)(double revolute);
    };
    const Case cases[] = {
        {"revolute joint deleted", [](double revolute) { Call("physics_joint_delete", {N(revolute)}); }},
        {"geared body's object changed", [](double) { Find(100002)->ChangeObject(kPlain); }},
        // The ground is no body of the gear's: only its revolute joints hold it.
        {"other body released", [](double) { Physics_ReleaseInstanceBody(Find(100001)); }},
    };
    Run_GameEnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({At(kGround, 100001, 80, 150), At(kBall, 100002, 100, 50), At(kBall, 100003, 150, 50)});
        const double r1 = Revolute(100001, 100002, 108, 58), r2 = Revolute(100001, 100003, 158, 58);
        const double gear = Number("physics_joint_gear_create", {N(100002), N(100003), N(r1), N(r2), N(1)});
        // Without a gear the checks after the removal would pass for the wrong reason.
        ASSERT_GT(gear, 0);
        c.remove(r1);
        EXPECT_EQ(ErrorOf([&] { Value(gear, 0); }), "A joint does not exist");
        EXPECT_EQ(ErrorOf([&] { Value(r1, 0); }), "A joint does not exist");
        // A gear left in the world would reach for its destroyed joint in these steps.
        Step(3);
        Run_GameEnd();
    }
}

TEST_F(PhysicsJointTest, AWorldTakesItsJointRecordsWithIt)
{
    const double distance = Distance(100002, 100003, 108, 58, 158, 58);
    const double r1 = Revolute(100001, 100002, 108, 58), r2 = Revolute(100001, 100003, 158, 58);
    // The gear's id is not stored; as the next one handed out it is r2 + 1, which the loop below
    // relies on.
    Number("physics_joint_gear_create", {N(100002), N(100003), N(r1), N(r2), N(1)});
    Run_GotoRoom(1);
    for (double id : {distance, r1, r2, r2 + 1}) EXPECT_EQ(PhysicsJoint_Find(int32_t(id)), nullptr) << id;
}

// Values the library would abort on: refused or clamped quietly, raised as the check's text in
// debug mode. One process runs them all.
TEST_F(PhysicsJointTest, HostileValuesNeverReachTheLibrary)
{
    const double revolute = Revolute(100001, 100002, 108, 58, -10, 10, true);
    // The last of the three values is the collision switch; the torque limit of 3 is the one a
    // case below lowers.
    const double friction = Number("physics_joint_friction_create", {N(100002), N(100003), N(133), N(58), N(2), N(3), N(0)});
    // Body B of this one is the static ground.
    const double toGround = Revolute(100003, 100001, 158, 58);
    const std::vector<HostileCase> cases = {
        {"joined to itself", [] { EXPECT_EQ(Distance(100002, 100002, 108, 58, 110, 58), -1); }},
        {"pulley ratio 0",
         [] {
             EXPECT_EQ(Number("physics_joint_pulley_create", {N(100002), N(100003), N(108), N(0), N(158), N(0), N(0),
                                                              N(0), N(0), N(0), N(0), N(0)}),
                       -1);
         }},
        {"prismatic limits reversed",
         [] {
             EXPECT_EQ(Number("physics_joint_prismatic_create", {N(100002), N(100003), N(133), N(58), N(1), N(0), N(5),
                                                                 N(-5), N(1), N(0), N(0), N(0), N(0)}),
                       -1);
         }},
        {"lower limit above the upper",
         [&] {
             // 20 degrees lies above the upper limit of 10, so the write is dropped and the lower
             // limit stays at -10.
             SetValue(revolute, 19, 20);
             EXPECT_NEAR(Value(revolute, 19), -10.0, 1e-4);
         }},
        {"negative friction torque",
         [&] {
             // Clamped to 0, not refused. The torque is then put back to 3, so the clamp shows as
             // a real change whenever the case runs.
             SetValue(friction, 23, -1);
             EXPECT_EQ(Value(friction, 23), 0.0);
             SetValue(friction, 23, 3);
         }},
        {"gear on a joint to a static body",
         [&] { EXPECT_EQ(Number("physics_joint_gear_create", {N(100002), N(100003), N(revolute), N(toGround), N(1)}), -1); }},
        {"NaN anchor", [] { EXPECT_EQ(Distance(100002, 100003, NAN, 58, 158, 58), -1); }},
    };
    // No reset function is passed: the creators here return -1 and leave nothing behind, and the
    // friction case restores its own value.
    ExpectRefusals(cases);
    // The three joints made at the top are still in the world, so stepping shows whether a bad
    // value reached one of them.
    Step(2);
}

}  // namespace
