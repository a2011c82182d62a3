// How a camera follows its target each update: borders, room edges, speed limits, which
// instance a target names, and what replaces or precedes following.
#include "runner/Object/Instance.h"
#include "runner/Run/Run_Events.h"
#include "tests/Camera/CameraTestUtil.h"

namespace cameratest {
namespace {

// Loads a one-room game with a single ball, changes the ball or the camera, and checks where the
// view ends up. StartWithBall has to come first, since it loads the game and fills ball and
// camera. Most tests then write the camera's fields directly and call Update, which settles the
// rectangle and rebuilds the matrices, so both are read after it. The last test goes through a
// built-in and HandleOther instead.
class CameraFollow : public CameraGame {
protected:
    // A 1000 x 1000 room with one ball at (500, 500) and one view following nothing yet.
    void StartWithBall(std::vector<EventDesc> events = {})
    {
        // The view is as tall as the room, 1000, so the room's edges hold y at 0 until a test
        // shrinks viewHeight.
        Start(1000, 1000, {View(0, 0, 300, 1000)}, {At(0, 100001, 500, 500)}, false, std::move(events));
        ball = Find(100001);
        camera = ViewCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(ball, nullptr);
    }
    // The view matrix's inverse holds the eye: the rectangle's centre.
    float CentreX() const { return camera->invView[12]; }
    CInstance* ball = nullptr;
    CCamera* camera = nullptr;
};

TEST_F(CameraFollow, TheViewKeepsTheTargetInsideItsBorderWithinTheRoom)
{
    StartWithBall();
    // Past the right border x becomes target + border - width, 400 + 32 - 300 = 132; past the left
    // it becomes target - border, 210 - 32 = 178. A width within twice the border centres instead:
    // 500 - 100 / 2 = 450. The room then limits x to 0 and to 1000 - width; for a width of 1200
    // the second limit wins, giving -200.
    struct Case {
        const char* what;
        float x, width, border, speed, targetX, expected;
    } cases[] = {
        {"width within twice the border centres", 0, 100, 60, -1, 500, 450},
        {"inside the border stays", 100, 300, 32, -1, 200, 100},
        {"past the right border", 0, 300, 32, -1, 400, 132},
        {"past the left border", 200, 300, 32, -1, 210, 178},
        {"the left room edge", 100, 300, 32, -1, 10, 0},
        {"the right room edge", 600, 300, 32, -1, 990, 700},
        {"wider than the room", 0, 1200, 32, -1, 500, -200},
        {"speed 4 to the right", 0, 300, 32, 4, 400, 4},
        {"speed 4 to the left", 200, 300, 32, 4, 10, 196},
        {"speed 0 never moves", 0, 300, 32, 0, 400, 0},
    };
    for (const Case& c : cases) {
        camera->viewX = c.x;
        camera->viewWidth = c.width;
        camera->borderX = c.border;
        camera->speedX = c.speed;
        camera->target = 100001;
        // The added 0.75 must not reach the result: 400.75 still gives 132, so the target's
        // position loses its fraction.
        ball->SetPosition(c.targetX + 0.75f, 500);
        camera->Update();
        EXPECT_FLOAT_EQ(camera->GetViewX(), c.expected) << c.what;
        EXPECT_FLOAT_EQ(CentreX(), c.expected + c.width / 2) << c.what << ": the view is rebuilt there";
        EXPECT_FLOAT_EQ(camera->GetViewY(), 0.0f) << c.what;
    }
    // Vertically by the same rules.
    camera->viewHeight = 100;
    camera->borderY = 60;
    camera->speedY = -1;
    ball->SetPosition(500, 300);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewY(), 250.0f);
}

TEST_F(CameraFollow, TheTargetIsALiveInstanceByIdOrTheFirstOfAnObject)
{
    StartWithBall();
    camera->viewWidth = 100;
    camera->borderX = 60;
    camera->speedX = -1;
    struct Case {
        const char* what;
        int32_t target;
        uint32_t flags;
        bool follows;
    } cases[] = {
        {"instance id", 100001, 0, true},
        {"object index", 0, 0, true},
        {"no target", -1, 0, false},
        {"an object without instances", 5, 0, false},
        {"a destroyed instance", 100001, INSTANCE_DESTROYED, false},
        {"a deactivated instance", 0, INSTANCE_DEACTIVATED, false},
    };
    for (const Case& c : cases) {
        camera->viewX = 0;
        camera->target = c.target;
        // The flag is set just for the Update and cleared again, so the next case starts from a
        // live ball.
        ball->instanceFlags |= c.flags;
        camera->Update();
        ball->instanceFlags &= ~c.flags;
        EXPECT_FLOAT_EQ(camera->GetViewX(), c.follows ? 450.0f : 0.0f) << c.what;
    }
}

TEST_F(CameraFollow, AStaleBoxIsRecomputedBeforeFollowing)
{
    StartWithBall();
    camera->target = 100001;
    ball->instanceFlags |= INSTANCE_BBOX_DIRTY;
    ASSERT_TRUE(ball->instanceFlags & INSTANCE_BBOX_DIRTY);
    camera->Update();
    EXPECT_FALSE(ball->instanceFlags & INSTANCE_BBOX_DIRTY);
}

TEST_F(CameraFollow, AnUpdateScriptReplacesFollowingButADirtyCameraIsStillRebuilt)
{
    StartWithBall();
    camera->viewWidth = 100;
    camera->borderX = 60;
    camera->speedX = -1;
    camera->target = 100001;
    // 0 and -2 count as scripts just as 7 does, so the ball at 500 is ignored and x stays at 20.
    // The centre is then 20 + 100 / 2 = 70.
    for (RValue script : {RValue_Real(7), RValue_Real(0), RValue_Int32(-2)}) {
        camera->SetUpdateScript(&script);
        Call("camera_set_view_pos", {N(camera->GetId()), N(20), N(0)});
        ASSERT_TRUE(camera->IsDirty());
        camera->Update();
        EXPECT_FLOAT_EQ(camera->GetViewX(), 20.0f) << "no following with script " << script.val;
        EXPECT_FALSE(camera->IsDirty());
        EXPECT_FLOAT_EQ(CentreX(), 70.0f) << "rebuilt at the new rectangle";
    }
    RValue none = RValue_Real(-1);
    camera->SetUpdateScript(&none);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->GetViewX(), 450.0f) << "-1 is no script";
}

TEST_F(CameraFollow, TheBoundaryPassUpdatesADirtyCameraBeforeReadingItsArea)
{
    constexpr int32_t kOutsideView0 = 19;
    StartWithBall({{7, 40, kOutsideView0}});
    const double id = camera->GetId();
    // The view covers x 0..300; moved to 400..700 it holds the ball at 500.
    Call("camera_set_view_pos", {N(id), N(400), N(0)});
    g_seen.clear();
    // With the old area of 0 to 300 the ball at 500 would count as outside and log an event, so an
    // empty log shows that the update came first. The view has no target, so that update leaves x
    // at 400.
    HandleOther();
    EXPECT_TRUE(g_seen.empty()) << "the ball is inside the moved view";
    EXPECT_FALSE(camera->IsDirty());
    ball->SetPosition(100, 500);
    HandleOther();
    EXPECT_EQ(Log(), std::vector<std::string>{"19@100001"});
}

}  // namespace
}  // namespace cameratest
