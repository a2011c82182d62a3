// A physics game the data tool builds from a JSON project, played by the runner inside the test
// program without a display: a ball falls onto a static box and rests there, both collision
// events fire each frame they touch, and the world's debug drawing is read back from the null
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsJoint.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Variable/Variable_Builtin.h"
#include "tests/Graphics/VertexCapture.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/ProjectGame.h"

namespace {

// The ball's circle (radius 8) is centred on its 16-pixel sprite; the ground box is 64 x 16. The
// wall takes a chain in its Create event; nothing collides with it.
constexpr char kBallProject[] = R"({
  "header": {"project_name": "PhysicsGame", "major": 2, "game_speed": 60},
  "sprites": [
    {"name": "spr_ball", "generate": {"width": 16, "height": 16, "shape": "disk", "colour": "#FFFFFF"}},
    {"name": "spr_ground", "generate": {"width": 64, "height": 16, "shape": "rectangle", "colour": "#808080"}}
  ],
  "objects": [
    {"name": "obj_wall", "events": [{"type": "Create", "code": {"compiled": "ksl_Object_obj_wall_Create_0"}}]},
    {"name": "obj_ball", "sprite": "spr_ball",
     "physics": {"enabled": true, "shape": "circle", "density": 0.5, "restitution": 0, "points": [[8, 8], [8, 0]]},
     "events": [
       {"type": "Collision", "number": "obj_ground", "code": {"compiled": "ksl_Object_obj_ball_Collision_2"}},
       {"type": "Step", "number": 2, "code": {"compiled": "ksl_Object_obj_ball_EndStep_0"}},
       {"type": "Draw", "code": {"compiled": "ksl_Object_obj_ball_Draw_0"}}]},
    {"name": "obj_ground", "sprite": "spr_ground",
     "physics": {"enabled": true, "shape": "box", "density": 0, "points": [[0, 0], [64, 0], [64, 16], [0, 16]]},
     "events": [{"type": "Collision", "number": "obj_ball", "code": {"compiled": "ksl_Object_obj_ground_Collision_1"}}]}
  ],
  "rooms": [{"name": "rm_physics", "width": 320, "height": 240,
             "physics": {"enabled": true, "gravity": [0, 10], "pixels_to_metres": 0.1},
             "instances": [{"object": "obj_wall", "x": 200, "y": 40, "id": 100001},
                           {"object": "obj_ground", "x": 80, "y": 150, "id": 100002},
                           {"object": "obj_ball", "x": 100, "y": 100, "id": 100003}]}]
})";

using projectgame::g_code;
using projectgame::GameEnd;

// A built-in variable of the instance; NaN when it reads undefined.
double Builtin(CInstance* self, const char* name)
{
    RValue out = RValue_Undefined();
    Variable_GetBuiltin(self, Variable_FindBuiltin(name), ARRAY_NO_INDEX, &out);
    return out.kind == KIND_NUMBER ? out.val : NAN;
}

class PhysicsGameTest : public projectgame::ProjectGameTest {
protected:
    void TearDown() override
    {
        ProjectGameTest::TearDown();
        // The game's worlds went with it; joint ids count from 1 again.
        PhysicsJoint_ReleaseTable();
    }
};

constexpr int kFrames = 120;
constexpr int kDrawFrame = 110;

// One frame as the ball's End Step saw it.
struct FrameRow {
    double y = 0, physicsY = 0;
    bool sleeping = false;
    // Whether the library's contact with the ground touched in this frame's step.
    bool touching = false;
    int ballEvents = 0, groundEvents = 0;
};

struct RestingBall {
    std::vector<FrameRow> rows{1};
    std::vector<gfxtest::CapturedDraw> debugDraws;
    const CPhysicsWorld* liveWorld = nullptr;
    const CPhysicsWorld* resourceWorld = nullptr;
    int chainFixture = -2;
};

RestingBall* g_ball = nullptr;

void WallCreate(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_wall_Create_0"), self, other, 0, nullptr, 1);
    g_ball->liveWorld = g_CurrentRoom->physicsWorld.get();
    g_ball->resourceWorld = Room_Get(0)->physicsWorld.get();
    const double f = maingame::Do(c, "physics_fixture_create").real();
    maingame::Do(c, "physics_fixture_set_chain_shape", f, 0);
    const int points[][2] = {{0, 0}, {40, 0}, {80, 20}};
    for (const auto& p : points) maingame::Do(c, "physics_fixture_add_point", f, p[0], p[1]);
    g_ball->chainFixture = int(maingame::Do(c, "physics_fixture_bind", f, -1).real());
    maingame::Do(c, "physics_fixture_delete", f);
}

void BallHitsGround(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ball_Collision_2"), self, other, 0, nullptr, 1);
    ++g_ball->rows.back().ballEvents;
}

void GroundHitsBall(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ground_Collision_1"), self, other, 0, nullptr, 1);
    ++g_ball->rows.back().groundEvents;
}

void BallEndStep(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ball_EndStep_0"), self, other, 0, nullptr, 1);
    std::vector<FrameRow>& rows = g_ball->rows;
    rows.back().y = self->y;
    rows.back().physicsY = Builtin(self, "phy_position_y");
    rows.back().sleeping = Builtin(self, "phy_sleeping") != 0.0;
    for (b2ContactEdge* e = self->physicsObject->body->GetContactList(); e; e = e->next)
        rows.back().touching = rows.back().touching || e->contact->IsTouching();
    if (int(rows.size()) == kFrames) GameEnd(c);
    rows.emplace_back();
}

void BallDraw(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ball_Draw_0"), self, other, 0, nullptr, 1);
    if (int(g_ball->rows.size()) != kDrawFrame) return;
    // What other instances drew goes out before the capture starts.
    VertexBuilder_Flush();
    gfxtest::VertexCapture capture;
    capture.Start();
    maingame::Do(c, "physics_world_draw_debug", 1);
    VertexBuilder_Flush();
    g_ball->debugDraws = capture.Draws();
}

TEST_F(PhysicsGameTest, BallFallsOntoTheGroundAndRestsThereWithEventsEveryFrame)
{
    RestingBall game;
    g_ball = &game;
    code->Add("ksl_Object_obj_wall_Create_0", WallCreate);
    code->Add("ksl_Object_obj_ball_Collision_2", BallHitsGround);
    code->Add("ksl_Object_obj_ground_Collision_1", GroundHitsBall);
    code->Add("ksl_Object_obj_ball_EndStep_0", BallEndStep);
    code->Add("ksl_Object_obj_ball_Draw_0", BallDraw);
    const int exitCode = Play(kBallProject);
    g_ball = nullptr;
    ASSERT_EQ(exitCode, 0);
    const std::vector<FrameRow>& rows = game.rows;
    ASSERT_GE(rows.size(), size_t(kFrames));
    ASSERT_NE(game.liveWorld, nullptr);
    EXPECT_NE(game.liveWorld, game.resourceWorld) << "the room plays on its own copy of the world";
    EXPECT_EQ(game.chainFixture, 0);

    int firstTouch = -1, missed = 0, eventFrames = 0;
    std::ostringstream misses;
    for (int frame = 0; frame < kFrames; ++frame) {
        const FrameRow& row = rows[size_t(frame)];
        SCOPED_TRACE(frame);
        // The centre of the circle is 8 pixels right of and below the instance.
        EXPECT_NEAR(row.physicsY, row.y + 8.0, 1e-3);
        EXPECT_EQ(row.ballEvents, row.groundEvents);
        EXPECT_LE(row.ballEvents, 1) << "one event pair per frame";
        if (row.ballEvents && firstTouch < 0) firstTouch = frame;
        eventFrames += row.ballEvents;
        // A body asleep when the step began has no contact solved (it may fall asleep in one
        // that solved it); the first impact may lift the ball off for a few frames.
        const bool solved = row.touching && !(frame > 0 && rows[size_t(frame) - 1].sleeping);
        if (row.ballEvents != (solved ? 1 : 0)) {
            ++missed;
            misses << " " << frame << (row.sleeping ? "s" : "") << ":" << row.ballEvents << "@" << row.y;
        }
    }
    ASSERT_GT(firstTouch, 10) << "the ball falls a while first";
    EXPECT_GT(eventFrames, 20) << "it rests a while before it sleeps";
    EXPECT_EQ(missed, 0) << "the events fire in every frame the ball touches the ground:" << misses.str();
    EXPECT_LT(rows[0].y, 101.0);
    EXPECT_NEAR(rows[kFrames - 1].y, 134.0, 0.5) << "at rest on the ground's top at 150";

    // Box: two filled triangles with corners (80, 150)-(144, 166). Ball: a filled disc of radius 8 about
    // its resting centre (108, 142). Chain: two line segments from (200, 40). The primitives may
    // add half a pixel.
    int boxCorners = 0, ballPoints = 0, lineVertices = 0, strays = 0;
    for (const gfxtest::CapturedDraw& draw : game.debugDraws) {
        for (size_t at = 0; at + draw.stride <= draw.bytes.size(); at += draw.stride) {
            float x = 0, y = 0;
            // Untextured vertices lead with the position; textured ones carry it after u, v and colour.
            const size_t position = draw.stride == 16 ? 0 : 12;
            std::memcpy(&x, draw.bytes.data() + at + position, 4);
            std::memcpy(&y, draw.bytes.data() + at + position + 4, 4);
            if (draw.topology == 2) {
                ++lineVertices;
                if (!(x >= 199.0f && x <= 281.0f && y >= 39.0f && y <= 61.0f)) ++strays;
            } else if (std::fabs(std::fabs(x - 112.5f) - 32.0f) <= 1.0f && std::fabs(std::fabs(y - 158.5f) - 8.0f) <= 1.0f) {
                ++boxCorners;
            } else if (std::hypot(x - 108.5f, y - 142.5f) <= 9.0f) {
                ++ballPoints;
            } else {
                ++strays;
            }
        }
    }
    EXPECT_EQ(boxCorners, 6) << "two filled triangles";
    EXPECT_GT(ballPoints, 8) << "a filled ellipse";
    EXPECT_EQ(lineVertices, 4) << "the chain's two segments, as lines only";
    EXPECT_EQ(strays, 0);
}

// Four rigs of static pins and discs, their joints made in the controller's Create event. Pins
// are 8-pixel boxes, discs circles of radius 8 about their 16-pixel sprites' centres; nothing
// collides (no object has a collision event).
constexpr char kJointProject[] = R"({
  "header": {"project_name": "Joints", "major": 2, "game_speed": 60},
  "sprites": [
    {"name": "spr_disc", "generate": {"width": 16, "height": 16, "shape": "disk", "colour": "#FFFFFF"}},
    {"name": "spr_pin", "generate": {"width": 8, "height": 8, "shape": "rectangle", "colour": "#808080"}}
  ],
  "objects": [
    {"name": "obj_pin", "sprite": "spr_pin",
     "physics": {"enabled": true, "shape": "box", "density": 0, "points": [[0, 0], [8, 0], [8, 8], [0, 8]]}},
    {"name": "obj_disc", "sprite": "spr_disc",
     "physics": {"enabled": true, "shape": "circle", "density": 1, "points": [[8, 8], [8, 0]]}},
    {"name": "obj_ctrl", "events": [
      {"type": "Create", "code": {"compiled": "ksl_Object_obj_ctrl_Create_0"}},
      {"type": "Step", "number": 2, "code": {"compiled": "ksl_Object_obj_ctrl_EndStep_0"}}]}
  ],
  "rooms": [{"name": "rm_joints", "width": 400, "height": 200,
             "physics": {"enabled": true, "gravity": [0, 10], "pixels_to_metres": 0.1},
             "instances": [
               {"object": "obj_pin", "x": 40, "y": 40, "id": 100001},
               {"object": "obj_pin", "x": 120, "y": 40, "id": 100002},
               {"object": "obj_pin", "x": 200, "y": 40, "id": 100003},
               {"object": "obj_pin", "x": 280, "y": 40, "id": 100004},
               {"object": "obj_pin", "x": 340, "y": 40, "id": 100005},
               {"object": "obj_disc", "x": 36, "y": 36, "id": 100006},
               {"object": "obj_disc", "x": 116, "y": 56, "id": 100007},
               {"object": "obj_disc", "x": 196, "y": 56, "id": 100008},
               {"object": "obj_disc", "x": 276, "y": 36, "id": 100009},
               {"object": "obj_disc", "x": 336, "y": 36, "id": 100010},
               {"object": "obj_ctrl", "id": 100011}]}]
})";

constexpr int kJointFrames = 90;

struct JointRow {
    double motorSpin = 0;       // the motor-driven disc's angular velocity, degrees a second
    double ropeDistance = 0;    // from the rope's pin to its disc, pixels
    double slide = 0;           // the prismatic joint's translation, pixels
    double gearAngles[2] = {};  // the two geared joints' angles, radians
};

struct JointRigs {
    double motor = -1, rope = -1, slider = -1, gearA = -1, gearB = -1, gear = -1;
    std::vector<JointRow> rows;
};

JointRigs* g_rigs = nullptr;

void JointsCreate(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_Create_0"), self, other, 0, nullptr, 1);
    JointRigs& r = *g_rigs;
    // A motor at 3 radians a second on a disc pinned at its centre.
    r.motor = maingame::Do(c, "physics_joint_revolute_create", 100001, 100006, 44, 44, 0, 0, 0, 1000, 3, 1, 0).real();
    // A disc 20 pixels under its pin on a rope of 50.
    r.rope = maingame::Do(c, "physics_joint_rope_create", 100002, 100007, 124, 44, 124, 64, 50, 0).real();
    // A disc sliding down from its pin, stopped after 40 pixels.
    r.slider = maingame::Do(c, "physics_joint_prismatic_create", 100003, 100008, 204, 64, 0, 1, 0, 40, 1, 0, 0, 0, 0)
                   .real();
    // Two pinned discs, the first driven at 2 radians a second, geared 2 to 1.
    r.gearA = maingame::Do(c, "physics_joint_revolute_create", 100004, 100009, 284, 44, 0, 0, 0, 1000, 2, 1, 0).real();
    r.gearB = maingame::Do(c, "physics_joint_revolute_create", 100005, 100010, 344, 44, 0, 0, 0, 0, 0, 0, 0).real();
    r.gear = maingame::Do(c, "physics_joint_gear_create", 100009, 100010, r.gearA, r.gearB, 2).real();
}

void JointsEndStep(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_EndStep_0"), self, other, 0, nullptr, 1);
    JointRigs& r = *g_rigs;
    auto value = [&](double joint, int code) { return maingame::Do(c, "physics_joint_get_value", joint, code).real(); };
    JointRow row;
    row.motorSpin = Builtin(g_InstanceMap->Find(100006), "phy_angular_velocity");
    CInstance* hanging = g_InstanceMap->Find(100007);
    row.ropeDistance = std::hypot(Builtin(hanging, "phy_position_x") - 124.0, Builtin(hanging, "phy_position_y") - 44.0);
    row.slide = value(r.slider, 11);
    row.gearAngles[0] = value(r.gearA, 8);
    row.gearAngles[1] = value(r.gearB, 8);
    r.rows.push_back(row);
    if (int(r.rows.size()) == kJointFrames) GameEnd(c);
}

TEST_F(PhysicsGameTest, JointsMadeInACreateEventHoldTheirBodies)
{
    JointRigs rigs;
    g_rigs = &rigs;
    code->Add("ksl_Object_obj_ctrl_Create_0", JointsCreate);
    code->Add("ksl_Object_obj_ctrl_EndStep_0", JointsEndStep);
    const int exitCode = Play(kJointProject);
    g_rigs = nullptr;
    ASSERT_EQ(exitCode, 0);
    for (double id : {rigs.motor, rigs.rope, rigs.slider, rigs.gearA, rigs.gearB, rigs.gear}) EXPECT_GT(id, 0);
    ASSERT_EQ(rigs.rows.size(), size_t(kJointFrames));
    const JointRow& last = rigs.rows.back();

    EXPECT_NEAR(last.motorSpin, 3.0 * 180.0 / 3.14159265, 0.5) << "the motor turns the disc at its speed";

    double longest = 0, slide = 0;
    for (const JointRow& row : rigs.rows) {
        longest = std::max(longest, row.ropeDistance);
        slide = std::max(slide, row.slide);
    }
    EXPECT_LT(rigs.rows.front().ropeDistance, 30.0) << "a rope lets its body be closer than its length";
    EXPECT_LT(longest, 50.5) << "but never farther";
    EXPECT_NEAR(last.ropeDistance, 50.0, 0.5);

    EXPECT_LT(slide, 40.5) << "the limit stops the slide";
    EXPECT_NEAR(last.slide, 40.0, 0.5);

    EXPECT_GT(std::fabs(last.gearAngles[0]), 2.0) << "the driven joint turned";
    EXPECT_NEAR(last.gearAngles[0] + 2.0 * last.gearAngles[1], 0.0, 0.02) << "the gear's ratio couples the angles";
}

}  // namespace
