// The fixed step's clock: it moves by whole frames and by the frame loop's own sleeps only; a
// sleep on another thread takes real time and leaves it where it is.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "runner/Platform/Timing.h"
#include "runner/Run/RunEnvironment.h"
#include "tests/TestSupport/Xvfb.h"

namespace {

TEST(FixedStepClock, OnlyTheFrameLoopsFramesAndSleepsMoveIt)
{
    auto fixed = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
    RunEnvironment_Start();
    const int64_t start = Timing_GetMicros();
    std::thread worker([] { Timing_SleepMs(20); });
    worker.join();
    EXPECT_EQ(Timing_GetMicros(), start) << "a worker's sleep";
    Timing_SleepMs(5);
    EXPECT_EQ(Timing_GetMicros(), start + 5000) << "the frame loop's sleep";
    RunEnvironment_BeginFrame(60);
    EXPECT_EQ(Timing_GetMicros(), start + 5000 + 16000) << "a frame";
    RunEnvironment_Finish();
}

// A finished run leaves nothing behind for a later frame loop in the same process.
TEST(FixedStepClock, AFinishedRunLeavesNoFixedStepBehind)
{
    {
        xvfbtest::EnvValue fixed("PRISMVALE_FIXED_STEP", "1");
        xvfbtest::EnvValue frames("PRISMVALE_MAX_FRAMES", "1");
        RunEnvironment_Start();
        ASSERT_TRUE(RunEnvironment_Get().fixedStep);
        RunEnvironment_Finish();
    }
    EXPECT_FALSE(RunEnvironment_Get().fixedStep);
    EXPECT_EQ(RunEnvironment_Get().maxFrames, 0);
    EXPECT_EQ(RunEnvironment_DeltaTime(1234, 60), 1234);
    EXPECT_FALSE(RunEnvironment_FrameDone());
}

}  // namespace
