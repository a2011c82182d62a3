/*
 * Drives the timing functions with a clock that moves only when a test, a sleep or the message
 * pump moves it, so elapsed times can be checked without real waiting. The fixture installs that
 * clock, and the timing code calls back into it and, during precise sleeps, into the pump. The
 * last test uses the system clock instead.
 */
#include "runner/Platform/Timing.h"

#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A manual clock that also records each sleep asked of it.
class RecordingClock final : public os::Clock {
public:
    explicit RecordingClock(int64_t start) : now(start) {}
    int64_t NowMicros() override { return now; }
    void SleepMicros(int64_t micros) override
    {
        sleeps.push_back(micros);
        // Zero and negative requests are recorded but leave the time alone, so a test can see that
        // they were made.
        if (micros > 0) now += micros;
    }
    int64_t now;
    std::vector<int64_t> sleeps;
};

// The pump is a plain function without arguments, so its clock, step and call count reach it
// through globals that SetUp resets for each test.
RecordingClock* g_pumpClock = nullptr;
int64_t g_pumpStep = 0;
int g_pumpCalls = 0;

// Stands in for the window's message pump; each pass lets some time go by.
void AdvancingPump()
{
    ++g_pumpCalls;
    g_pumpClock->now += g_pumpStep;
}

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timing_SetClock(&clock);
        Timing_SetSleepMargin(10);
        g_pumpClock = &clock;
        g_pumpStep = 0;
        g_pumpCalls = 0;
    }
    void TearDown() override
    {
        // The pump and clock are detached here because the fixture's clock dies with the test and
        // the timing code must not keep a pointer to it.
        Timing_SetMessagePump(nullptr);
        Timing_SetSleepMargin(10);
        Timing_SetClock(nullptr);
        g_pumpClock = nullptr;
    }
    // Starts away from zero so that a raw clock value cannot pass for engine time.
    RecordingClock clock{7000000};
};

TEST_F(TimingTest, EngineClockCountsFromStart)
{
    EXPECT_EQ(Timing_GetMicros(), 0);
    clock.now += 1500;
    EXPECT_EQ(Timing_GetMicros(), 1500);
    // Makes the current moment the new zero: the 1500 us counted so far are dropped.
    Timing_Start();
    EXPECT_EQ(Timing_GetMicros(), 0);
    clock.now += 250;
    EXPECT_EQ(Timing_GetMicros(), 250);
}

TEST_F(TimingTest, SleepsMoveTheEngineClock)
{
    Timing_Sleep(4000, false);
    EXPECT_EQ(Timing_GetMicros(), 4000);
    Timing_SleepMs(3);
    EXPECT_EQ(Timing_GetMicros(), 7000);
}

TEST_F(TimingTest, SleepLengthsAreClampedToThreeSeconds)
{
    struct Case {
        int64_t micros;
        bool precise;
        int64_t elapsed;
    };
    // Lengths above 3000000 us count as 3000000 and negative ones as 0, including both ends of the
    // 64-bit range.
    const Case cases[] = {
        {5000000, false, 3000000}, {5000000, true, 3000000}, {3000000, false, 3000000}, {3000001, true, 3000000},
        {1, false, 1},             {1, true, 1},             {0, false, 0},             {0, true, 0},
        {-5, false, 0},            {-5, true, 0},            {INT64_MIN, true, 0},      {INT64_MAX, false, 3000000},
    };
    // Both entry points have the same signature and must give the same results.
    for (auto sleep : {&Timing_Sleep, &Timing_SleepMicros}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.micros << (c.precise ? " precise" : " plain"));
            int64_t before = clock.now;
            clock.sleeps.clear();
            // No pump is set, so a precise sleep ends by sleeping its remainder; 5000000 becomes
            // 2990000 on the timer and then 10000.
            sleep(c.micros, c.precise);
            EXPECT_EQ(clock.now - before, c.elapsed);
            if (c.elapsed == 0) {
                // A length of zero must not reach the clock at all, not even as a sleep of 0.
                EXPECT_TRUE(clock.sleeps.empty());
            }
        }
    }
}

TEST_F(TimingTest, SleepMsIsPlainAndUnclamped)
{
    const struct {
        // The 5000 ms row passes the three-second limit that the other sleep functions keep.
        int ms;
        int64_t elapsed;
    } cases[] = {{7, 7000}, {5000, 5000000}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        int64_t before = clock.now;
        Timing_SleepMs(c.ms);
        EXPECT_EQ(clock.now - before, c.elapsed);
    }
}

TEST_F(TimingTest, PreciseSleepWaitsOnTheTimerUntilTheMarginThenSpins)
{
    // 12 ms with a 10 ms margin: 2 ms on the timer, the other 10 ms pumping messages.
    Timing_SetMessagePump(&AdvancingPump);
    g_pumpStep = 500;
    int64_t before = clock.now;
    Timing_Sleep(12000, true);
    EXPECT_EQ(clock.sleeps, std::vector<int64_t>{2000});
    // The remaining 10000 us take 20 passes of 500 us each.
    EXPECT_EQ(g_pumpCalls, 20);
    EXPECT_EQ(clock.now - before, 12000);
}

TEST_F(TimingTest, PreciseSleepTimerPartIsWholeMillisecondsBeforeTheMargin)
{
    struct Case {
        int64_t micros;
        int margin;
        std::vector<int64_t> timer;
    };
    // The margin is in milliseconds and the timer gets what is left, rounded down to whole
    // milliseconds: 12999 - 10000 = 2999 gives 2000, while 10999 leaves 999 and gives no timer
    // sleep. The 5000000 row is clamped first, so it gives 3000000 - 10000.
    const Case cases[] = {
        {12999, 10, {2000}},  {10999, 10, {}},       {8000, 10, {}},
        {12345, 0, {12000}},  {5000000, 10, {2990000}}, {400, 0, {}},
        {20000, -4, {20000}},  // a negative margin counts as none
    };
    Timing_SetMessagePump(&AdvancingPump);
    g_pumpStep = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.micros << " margin " << c.margin);
        Timing_SetSleepMargin(c.margin);
        clock.sleeps.clear();
        int64_t before = clock.now;
        int calls = g_pumpCalls;
        Timing_Sleep(c.micros, true);
        EXPECT_EQ(clock.sleeps, c.timer);
        // Holds even when the timer covers the whole length, as in the 20000 row.
        EXPECT_GE(g_pumpCalls - calls, 1);
        int64_t wanted = c.micros > 3000000 ? 3000000 : c.micros;
        // Messages are pumped at least once, and the pump moves the clock in 100 us steps, so
        // the spin may end up to one step late.
        EXPECT_GE(clock.now - before, wanted);
        EXPECT_LE(clock.now - before, wanted + g_pumpStep);
    }
}

TEST_F(TimingTest, SleepMarginDefaultsToTenAndRejectsNegatives)
{
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    Timing_SetSleepMargin(3);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);
    Timing_SetSleepMargin(-1);
    EXPECT_EQ(Timing_GetSleepMargin(), 0);
}

TEST_F(TimingTest, PreciseSleepEndsOnAClockThatNobodyAdvances)
{
    // No pump: the spin sees a clock that stands still and sleeps the rest instead of hanging.
    Timing_Sleep(12000, true);
    // The first entry is the timer part before the margin, the second the margin itself.
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{2000, 10000}));
    EXPECT_EQ(Timing_GetMicros(), 12000);
}

TEST_F(TimingTest, PreciseSleepEndsWhenTheClockGoesBackwards)
{
    // The timer moves the clock on by 2000 and the first pump pass takes it back by 20000. The
    // spin must give up then, without another sleep.
    g_pumpStep = -20000;
    Timing_SetMessagePump(&AdvancingPump);
    Timing_Sleep(12000, true);
    EXPECT_EQ(g_pumpCalls, 1);
    EXPECT_EQ(clock.sleeps, std::vector<int64_t>{2000});
}

TEST(TimingSystemClock, RestartsNearZeroAndNeverGoesBack)
{
    // Null selects the system clock, so only the sign and order of the readings can be checked.
    Timing_SetClock(nullptr);
    int64_t first = Timing_GetMicros();
    int64_t second = Timing_GetMicros();
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
}

}  // namespace
