/*
 * Checks how the frame loop works out its sleep, when it leaves the pacing to the display instead,
 * and which conditions end it. The two calculations are tested directly from tables. The other
 * tests drive Run_Frame against a manual clock, so a sleep shows up as movement of that clock.
 * They steer the loop through globals (timing settings, current and pending room, running flag),
 * which the fixture sets to a known state before a test and puts back after it.
 */
#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Class.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/Run_Step.h"

namespace {

// The period is 1000000 / target, cut to whole microseconds: 60 gives 16666, less 10000 elapsed
// leaves 6666. An overrun period gives 0, and so does a target of 0 or below. With target 1 and
// elapsed -500000 the rest would be 1500000, which is held to one second.
TEST(MainFrameWait, IsTheRestOfThePeriodWithinOneSecond)
{
    struct Case {
        int32_t target;
        int64_t elapsed;
        int64_t wait;
    } cases[] = {
        {60, 0, 16666},      {60, 10000, 6666},  {60, 16666, 0},     {60, 40000, 0}, {30, 0, 33333},
        {1, 0, 1000000},     {1, -500000, 1000000}, {0, 0, 0},       {-3, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run_ComputeWait(c.target, c.elapsed), c.wait) << "target " << c.target << " elapsed " << c.elapsed;
}

// The ratio refresh / target decides: 60 / 30 = 2 snaps with interval 2, 59.95 / 60 is near enough
// to 1, while 144 / 60 = 2.4 and 66 / 60 = 1.1 are not. 150 / 30 = 5 is whole and still refused,
// whereas 4 is accepted. A refusal leaves the wait at its 5000.
TEST(MainVsyncSnap, PacesByThePresentNearWholeMultiples)
{
    struct Case {
        float refresh;
        int32_t target;
        bool snaps;
        int32_t swapInterval;
    } cases[] = {
        {60.0f, 60, true, 1},   {60.0f, 30, true, 2},   {144.0f, 60, false, 1}, {59.95f, 60, true, 1},
        {120.0f, 30, true, 4},  {150.0f, 30, false, 1}, {60.0f, 120, false, 1}, {66.0f, 60, false, 1},
        {60.0f, 0, false, 1},
    };
    for (const Case& c : cases) {
        int32_t swap = 1;
        int64_t wait = 5000;
        EXPECT_EQ(Run_SnapToVsync(c.refresh, c.target, &swap, &wait), c.snaps) << c.refresh << " Hz, target " << c.target;
        EXPECT_EQ(swap, c.swapInterval) << c.refresh << " Hz, target " << c.target;
        EXPECT_EQ(wait, c.snaps ? 0 : 5000);
    }
}

class MainFrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timing_SetClock(&clock);
        savedTiming = g_FrameLoop;
        g_FrameLoop = FrameLoopTiming{};
        // 144 Hz against 60 frames: no snapping, the loop sleeps.
        g_FrameLoop.refreshRate = 144.0f;
        Console_SetNewFormatGame(false);
        g_CurrentRoom = nullptr;
        g_PendingRoom = PENDING_ROOM_NONE;
        g_Running = true;
    }
    void TearDown() override
    {
        g_Running = false;
        // The global lets go of the room before the room is destroyed, so it does not point at
        // freed memory.
        g_CurrentRoom = nullptr;
        if (room) Room_Destroy(room);
        g_FrameLoop = savedTiming;
        g_GameTimer.Set(0);
        g_PendingRoom = PENDING_ROOM_NONE;
        Console_SetNewFormatGame(false);
        // The clock is a member of the fixture, so the runner must drop its pointer before the
        // fixture goes.
        Timing_SetClock(nullptr);
    }
    // The wait of one frame, as the manual clock moved through it.
    int64_t FrameWait()
    {
        const int64_t before = clock.NowMicros();
        Run_Frame();
        return clock.NowMicros() - before;
    }

    os::ManualClock clock{10000000};
    FrameLoopTiming savedTiming;
    CRoom* room = nullptr;
};

TEST_F(MainFrameLoop, ARoomSpeedBelowOneBecomesOne)
{
    room = Room_Create();
    room->speed = 0;
    g_CurrentRoom = room;
    // Asking for the rate also writes to the room: a speed of 0 is raised to 1 in the room itself.
    EXPECT_EQ(Run_CurrentTargetRate(), 1);
    EXPECT_EQ(room->speed, 1) << "the room keeps the raised speed";
    room->speed = -20;
    EXPECT_EQ(Run_RoomSpeedAtLeastOne(), 1) << "the rate the next frame is told";
    EXPECT_EQ(room->speed, 1);
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Run_CurrentTargetRate(), 60) << "without a room";
}

TEST_F(MainFrameLoop, ANewFormatGameWithoutGameSpeedRunsWithoutWaiting)
{
    Console_SetNewFormatGame(true);
    // In a new-format game the rate comes from this timer, and a rate of 0 means no wait.
    g_GameTimer.Set(0);
    EXPECT_EQ(FrameWait(), 0);
    EXPECT_EQ(FrameWait(), 0);
    g_GameTimer.Set(50);
    FrameWait();
    EXPECT_EQ(FrameWait(), 20000) << "the game-speed clock's rate paces the frames";
}

// A data file holds any speed from a tiny fraction to a million frames a second, and
// game_set_speed any at all: the frame loop's rate and the clock's frames stay defined.
TEST_F(MainFrameLoop, GameSpeedsAtTheEdgesGiveSaneRatesAndFrames)
{
    Console_SetNewFormatGame(true);
    // The period is 1000000 / speed in microseconds: 0.5 gives 2000000, and 1e20 falls below one
    // and becomes 0.
    struct Case {
        double speed;
        int32_t rate;
        int64_t period;
    } cases[] = {
        {1e-30, 0, 3600000000},  // below one frame a second the loop does not wait; a frame is at most an hour
        {0.5, 0, 2000000},
        {1000000, 1000000, 1},
        {1e20, 1000000, 0},
    };
    for (const Case& c : cases) {
        g_GameTimer.Set(c.speed);
        for (int frame = 0; frame < 3; ++frame) Run_Frame();
        EXPECT_EQ(g_FrameLoop.targetRate, c.rate) << c.speed;
        EXPECT_EQ(g_GameTimer.LastDuration(), c.period) << c.speed;
        // The sum holds this case's three frames alone, so setting a speed has to start the
        // accumulation afresh.
        EXPECT_EQ(g_GameTimer.Accumulated(), 3 * c.period) << c.speed;
    }
}

TEST_F(MainFrameLoop, TheClockGoingBackwardsGivesNoElapsedTime)
{
    FrameWait();
    clock.Advance(5000);
    EXPECT_EQ(FrameWait(), 11666) << "5000 µs of the period had passed";
    clock.Advance(-300000);
    EXPECT_EQ(FrameWait(), 16666) << "elapsed 0, not negative: the wait is one whole period";
}

TEST_F(MainFrameLoop, WithTheFrameWaitOffFramesFollowAtOnce)
{
    g_FrameLoop.frameWait = false;
    EXPECT_EQ(FrameWait(), 0);
    EXPECT_EQ(FrameWait(), 0);
}

TEST_F(MainFrameLoop, SnappingLeavesThePacingToThePresent)
{
    // 60 Hz against 60 frames is a ratio that snaps, yet the loop still sleeps until presentPaces
    // is set.
    g_FrameLoop.refreshRate = 60.0f;
    FrameWait();
    EXPECT_EQ(FrameWait(), 16666) << "without a display nothing paces the frames but the wait";
    g_FrameLoop.presentPaces = true;
    EXPECT_EQ(FrameWait(), 0);
    EXPECT_EQ(g_FrameLoop.swapInterval, 1);
    g_FrameLoop.snapForbiddenA = true;
    EXPECT_EQ(FrameWait(), 16666) << "while the display is reconfigured the loop sleeps";
}

TEST_F(MainFrameLoop, QuitAndAbortCodesEndTheLoopAfterTheFrame)
{
    for (int32_t code : {PENDING_ROOM_QUIT, PENDING_ROOM_ABORT}) {
        g_Running = true;
        g_PendingRoom = code;
        EXPECT_EQ(Run_Frame(), 60);
        EXPECT_FALSE(g_Running) << code;
        g_PendingRoom = PENDING_ROOM_NONE;
    }
    const int64_t before = clock.NowMicros();
    EXPECT_EQ(Run_Frame(), 60) << "a frame after the end only waits";
    EXPECT_GT(clock.NowMicros(), before);
}

TEST_F(MainFrameLoop, FpsCountsTheFramesOfTheLastWholeSecond)
{
    g_FrameLoop.frameWait = false;
    Run_Start();
    for (int i = 0; i < 25; ++i) {
        // With the wait off only this moves the clock: 25 steps of 40000 make exactly one second,
        // so the 25th frame already belongs to the next one and 24 are counted.
        clock.Advance(40000);
        Run_Frame();
    }
    EXPECT_EQ(g_Fps, 24) << "the frame that enters the next second is counted in it";
}

}  // namespace
