// Motion commands over a loaded game: contact, outside, bounce, wrap, snap, towards a point,
// random placement and paths. Instances with a sprite have the box (x, y)-(x + 16, y + 16).
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Object/Instance_Room.h"
#include "runner/Run/Run_CommandsMotion.h"
#include "tests/Run/CommandsTestUtil.h"
#include "tests/TestSupport/PathTable.h"

using namespace commandstest;
using roomtest::At;

namespace {

// Adds nothing to the shared fixture but gives these tests a suite name. Each one places instances
// with Start, runs a motion built-in with an instance as self, and reads the position or speed
// back from it.
class CommandsMotionTest : public CommandsGame {};

TEST_F(CommandsMotionTest, MoveContact)
{
    // A wall at x 100..116; balls left of it and one inside it.
    Start({At(kBall, 100001, 0, 0), At(kWall, 100002, 100, 0), At(kBall, 100003, 95, 0), At(kBall, 100004, 0, 100)});
    CInstance* ball = Find(100001);
    // Arguments are direction and maximum distance. Moving right, the 16-wide box stops where its
    // right edge meets the wall: 100 - 16 = 84.
    Call("move_contact_solid", ball, {0.0, 0.0});
    EXPECT_FLOAT_EQ(ball->x, 84.0f) << "stops with the boxes touching";

    // At x 95 the box reaches 111 and already overlaps the wall at 100..116, so no step is taken,
    // even in the direction that leads out.
    Call("move_contact_solid", Find(100003), {180.0, 0.0});
    EXPECT_FLOAT_EQ(Find(100003)->x, 95.0f) << "starting inside: no move";

    // This ball is at y 100, below the wall's 0..16, so nothing ends its run but the step limit.
    CInstance* free = Find(100004);
    Call("move_contact_all", free, {0.0, 0.0});
    EXPECT_NEAR(free->x, 1000.0f, 0.01f) << "distance 0: at most 1000 steps";
    EXPECT_NEAR(free->y, 100.0f, 0.01f);

    free->SetPosition(0, 100);
    // Direction 270 points down the screen, where y grows: 100 + 30 = 130.
    Call("move_contact_all", free, {270.0, 30.0});
    EXPECT_NEAR(free->y, 130.0f, 0.01f) << "downwards, rounded distance";

    free->SetPosition(200, 100);
    // 200 - 11 = 189. Half steps go up here, unlike move_snap, whose ties go to even.
    Call("move_contact_all", free, {180.0, 10.5});
    EXPECT_NEAR(free->x, 189.0f, 0.01f) << "10.5 rounds to 11 steps";
}

TEST_F(CommandsMotionTest, MoveOutside)
{
    Start({At(kBall, 100001, 95, 0), At(kWall, 100002, 100, 0)});
    CInstance* ball = Find(100001);
    // Backing left from 95 takes 11 pixels to reach 84, where the boxes touch but no longer
    // overlap.
    Call("move_outside_solid", ball, {180.0, 0.0});
    EXPECT_NEAR(ball->x, 84.0f, 0.01f);
    ball->SetPosition(95, 0);
    // Three steps are not enough to get free: at 92 the box still reaches 108. The ball stays
    // where the count ran out and is not put back.
    Call("move_outside_solid", ball, {180.0, 3.0});
    EXPECT_NEAR(ball->x, 92.0f, 0.01f) << "gives up after the count";
    ball->SetPosition(50, 0);
    Call("move_outside_all", ball, {0.0, 0.0});
    EXPECT_FLOAT_EQ(ball->x, 50.0f) << "already free: nothing";
}

TEST_F(CommandsMotionTest, BounceOnAVerticalWallFlipsOnlyHSpeed)
{
    // Moving right and down into a tall wall with free space above and below.
    Start({At(kBall, 100001, 80, 100), At(kWall, 100002, 100, 0)});
    // Stretches the wall to y 0..320, so that it spans the ball's height at 100. A step of 8
    // brings the ball's right edge from 96 to 104, into the wall; the vertical step alone stays
    // clear.
    Find(100002)->SetImageYScale(20.0f);
    CInstance* ball = Find(100001);
    ball->SetHSpeed(8.0f);
    ball->SetVSpeed(3.0f);
    Call("move_bounce_solid", ball, {0.0});
    EXPECT_FLOAT_EQ(ball->hspeed, -8.0f);
    EXPECT_FLOAT_EQ(ball->vspeed, 3.0f);

    // Free sideways and downwards, blocked only diagonally: both flip.
    Find(100002)->SetImageYScale(1.0f);
    // The box is now 80..96 by -20..-4 and the wall 100..116 by 0..16. Shifting by 8 on one axis
    // misses the wall; shifting on both gives 88..104 by -12..4, which hits it.
    ball->SetPosition(80, -20);
    ball->SetHSpeed(8.0f);
    ball->SetVSpeed(8.0f);
    Call("move_bounce_all", ball, {0.0});
    EXPECT_FLOAT_EQ(ball->hspeed, -8.0f);
    EXPECT_FLOAT_EQ(ball->vspeed, -8.0f);
}

TEST_F(CommandsMotionTest, AdvancedBounceOffAWall)
{
    Start({At(kBall, 100001, 80, 100), At(kWall, 100002, 100, 0)});
    Find(100002)->SetImageYScale(20.0f);
    CInstance* ball = Find(100001);
    ball->SetDirection(0.0f);
    ball->SetSpeed(8.0f);
    // The argument 1 selects the advanced bounce, which turns the direction: heading 0 into an
    // upright wall comes back as 180.
    Call("move_bounce_solid", ball, {1.0});
    EXPECT_NEAR(ball->direction, 180.0f, 0.001f);

    // Nothing in the way: the direction stays.
    ball->SetPosition(0, 300);
    ball->SetDirection(30.0f);
    Call("move_bounce_solid", ball, {1.0});
    EXPECT_NEAR(ball->direction, 30.0f, 0.001f);
}

TEST_F(CommandsMotionTest, MoveWrap)
{
    // The room is 320 x 240.
    Start({At(kBall, 100001)});
    CInstance* ball = Find(100001);
    // A coordinate wraps only once it is strictly past the room by more than the margin, and then
    // moves by the room size plus twice the margin. With margin 10, x -11 becomes -11 + 320 + 20 =
    // 329 and y 251 becomes 251 - 240 - 20 = -9, while -5 stays. Exactly 320 stays too.
    const struct {
        float x, y;
        // Switches wrapping on for each axis separately; a coordinate whose axis is off stays
        // outside the room.
        bool h, v;
        float margin;
        float ex, ey;
    } cases[] = {
        {-1, -1, true, true, 0, 319, 239},
        {-1, -1, true, false, 0, 319, -1},
        {-1, -1, false, true, 0, -1, 239},
        {321, 241, true, true, 0, 1, 1},
        {320, 240, true, true, 0, 320, 240},
        {-5, 10, true, true, 10, -5, 10},
        {-11, 251, true, true, 10, 329, -9},
        {0, 0, true, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ball->SetPosition(c.x, c.y);
        Call("move_wrap", ball, {c.h ? 1.0 : 0.0, c.v ? 1.0 : 0.0, double(c.margin)});
        EXPECT_FLOAT_EQ(ball->x, c.ex) << c.x << "," << c.y << " margin " << c.margin;
        EXPECT_FLOAT_EQ(ball->y, c.ey) << c.x << "," << c.y << " margin " << c.margin;
    }
}

TEST_F(CommandsMotionTest, SnapTowardsAndMotion)
{
    Start({At(kBall, 100001)});
    CInstance* ball = Find(100001);
    // Each axis goes to the nearest multiple of its step: 27 with step 4 is 6.75 steps, so 7 * 4 =
    // 28. Both 15 and 25 go to 20 with step 10. A step of zero or below leaves that axis alone.
    const struct {
        float x, y, hs, vs, ex, ey;
    } snaps[] = {
        {13, 27, 10, 10, 10, 30}, {15, 25, 10, 10, 20, 20}, {13, 27, 0, 4, 13, 28}, {13, 27, -1, 0, 13, 27},
    };
    for (const auto& c : snaps) {
        ball->SetPosition(c.x, c.y);
        // Before the snap this holds only for a position that is already its own snapped result,
        // as in the last row.
        EXPECT_EQ(Real("place_snapped", ball, {double(c.hs), double(c.vs)}), c.x == c.ex && c.y == c.ey ? 1 : 0);
        Call("move_snap", ball, {double(c.hs), double(c.vs)});
        EXPECT_FLOAT_EQ(ball->x, c.ex) << c.x << " ties go to even";
        EXPECT_FLOAT_EQ(ball->y, c.ey);
        // The test and the move must use the same rounding, or a freshly snapped position could be
        // reported as unsnapped.
        EXPECT_EQ(Real("place_snapped", ball, {double(c.hs), double(c.vs)}), 1);
    }

    ball->SetPosition(0, 0);
    // The point (30, -40) is 50 away, so speed 10 is scaled by 10 / 50 to give (6, -8).
    Call("move_towards_point", ball, {30.0, -40.0, 10.0});
    EXPECT_FLOAT_EQ(ball->hspeed, 6.0f);
    EXPECT_FLOAT_EQ(ball->vspeed, -8.0f);
    Call("motion_set", ball, {180.0, 2.0});
    EXPECT_FLOAT_EQ(ball->hspeed, -2.0f);
    EXPECT_FLOAT_EQ(ball->vspeed, 0.0f);
    // Adds to the motion that motion_set left: (-2, 0) plus (0, -2) for direction 90 makes (-2,
    // -2), which points to 135.
    Call("motion_add", ball, {90.0, 2.0});
    EXPECT_FLOAT_EQ(ball->direction, 135.0f);
}

TEST_F(CommandsMotionTest, MoveRandomLandsOnFreeSpotsInsideTheRoom)
{
    Start({At(kBall, 100001), At(kWall, 100002, 0, 0)});
    Find(100002)->SetImageXScale(10.0f);  // a wall over x 0..160
    CInstance* ball = Find(100001);
    // The spots are random, so the loop checks rules that must hold for any draw, not fixed
    // positions.
    for (int i = 0; i < 20; ++i) {
        Call("move_random", ball, {8.0, 0.0});
        EXPECT_GE(ball->x, 0.0f);
        EXPECT_LE(ball->x + 16.0f, 320.0f);
        // The horizontal step is 8, so x must be a multiple of it; the vertical step is 0, so y is
        // not tested for one.
        EXPECT_EQ(std::fmod(ball->x, 8.0f), 0.0f);
        EXPECT_LE(ball->y + 16.0f, 240.0f);
        // The wall covers 0..160 by 0..16; a box starting at x 160 or y 16 just touches it and
        // counts as free.
        EXPECT_TRUE(ball->x >= 160.0f || ball->y >= 16.0f) << ball->x << "," << ball->y;
    }
}

TEST_F(CommandsMotionTest, SelfMustBeAnInstance)
{
    Start({At(kBall, 100001)});
    for (const char* name : {"move_contact_solid", "move_outside_all", "move_snap"})
        EXPECT_EQ(ErrorOf([&] { Call(name, nullptr, {0.0, 0.0}); }), "current self is not an instance") << name;
    // Called outside the loop because the bounce takes one argument where the others take two.
    EXPECT_EQ(ErrorOf([&] { Call("move_bounce_all", nullptr, {0.0}); }), "current self is not an instance");
}

TEST_F(CommandsMotionTest, PathsAndMotionPlanning)
{
    Start({At(kBall, 100001, 5, 5)});
    PathTableScope table;
    // The path added here is number 0, the index used for the valid calls below; number 7 is the
    // missing one.
    AddStraightPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* ball = Find(100001);

    EXPECT_EQ(ErrorOf([&] { Call("path_start", ball, {7.0, 2.0, 0.0, 1.0}); }), "") << "a missing path raises nothing";
    // Index -1 marks an instance that follows no path; the failed start must leave it so.
    EXPECT_EQ(ball->pathState->pathIndex, -1);
    // Arguments are path, speed, end action and absolute. With absolute set, the ball jumps from
    // (5, 5) to the path's first point.
    Call("path_start", ball, {0.0, 2.0, 1.0, 1.0});
    EXPECT_EQ(ball->pathState->pathIndex, 0);
    EXPECT_FLOAT_EQ(ball->pathState->speed, 2.0f);
    EXPECT_EQ(ball->pathState->endAction, 1);
    EXPECT_FLOAT_EQ(ball->x, 0.0f) << "absolute: onto the path's start";
    Call("path_end", ball);
    EXPECT_EQ(ball->pathState->pathIndex, -1);

    const struct {
        const char* name;
        std::vector<Arg> args;
    } withPath[] = {
        {"mp_linear_path", {7.0, 1.0, 1.0, 1.0, 0.0}},
        {"mp_linear_path_object", {7.0, 1.0, 1.0, 1.0, 0.0}},
        {"mp_potential_path", {7.0, 1.0, 1.0, 1.0, 1.0, 0.0}},
        {"mp_potential_path_object", {7.0, 1.0, 1.0, 1.0, 1.0, 0.0}},
        {"mp_grid_path", {0.0, 7.0, 0.0, 0.0, 1.0, 1.0, 0.0}},
    };
    for (const auto& c : withPath) {
        EXPECT_EQ(ErrorOf([&] { Call(c.name, ball, c.args); }), "Trying to assign to a non-existing path.") << c.name;
        std::vector<Arg> good = c.args;
        // The path number comes first except in mp_grid_path, where the grid precedes it.
        // Replacing 7 by 0 there makes the otherwise equal call valid; only the absence of an
        // error is checked, not the points produced.
        good[std::string(c.name) == "mp_grid_path" ? 1 : 0] = 0.0;
        EXPECT_EQ(ErrorOf([&] { Call(c.name, ball, good); }), "") << c.name;
    }
}

}  // namespace
