/*
 * Checks the frame timer against a clock that the tests move by hand. With a target rate, ticks
 * add a fixed period; without one, they measure the clock.
 */
#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "runner/Platform/Timing.h"
#include "runner/Code/FrameTimer.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override { Timing_SetClock(&clock); }
    void TearDown() override { Timing_SetClock(nullptr); }
    // Starting at 5 seconds keeps "now" apart from a stamp of 0.
    os::ManualClock clock{5000000};
};

// The period is 1000000 / 60 cut to 16666, so three ticks give 49998, while the rate is reported
// as the target itself.
TEST_F(FrameTimerTest, ATargetTicksWholePeriodsWhateverTheClockSays)
{
    FrameTimer timer;
    timer.Set(60);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(123457);
        timer.Tick();
    }
    EXPECT_EQ(timer.Accumulated(), 49998);
    EXPECT_EQ(timer.LastDuration(), 16666);
    EXPECT_EQ(timer.FramesPerSecond(), 60.0);
}

TEST_F(FrameTimerTest, WithoutATargetTicksMeasureTheClock)
{
    FrameTimer timer;
    timer.Set(0);
    EXPECT_EQ(timer.LastStamp(), 0) << "no target: the stamp starts at 0, not now";
    EXPECT_EQ(timer.FramesPerSecond(), 30.0) << "no target and nothing measured";
    // The first tick only brings the stamp from 0 to now; the second measures 20000, which is 50
    // frames per second.
    timer.Tick();
    clock.Advance(20000);
    timer.Tick();
    EXPECT_EQ(timer.LastDuration(), 20000);
    EXPECT_DOUBLE_EQ(timer.FramesPerSecond(), 50.0);
    timer.Set(-5);
    EXPECT_EQ(timer.FramesPerSecond(), 30.0) << "a negative target is no target";
}

TEST_F(FrameTimerTest, AFrozenTimerKeepsItsAccumulatedTime)
{
    FrameTimer timer;
    timer.Set(50);
    timer.Tick();
    timer.SetFrozen(true);
    timer.Tick();
    timer.Tick();
    // One period of 1000000 / 50 from before the freeze; the two frozen ticks add nothing.
    EXPECT_EQ(timer.Accumulated(), 20000);
    EXPECT_EQ(timer.LastDuration(), 20000);
    timer.Reset();
    EXPECT_FALSE(timer.IsFrozen());
    EXPECT_EQ(timer.Accumulated(), 0);
    EXPECT_EQ(timer.LastStamp(), Timing_GetMicros()) << "with a target the stamp restarts at now";
}

}  // namespace
