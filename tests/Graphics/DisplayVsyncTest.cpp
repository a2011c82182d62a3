// Vsync pacing against the null backend's counted vertical blank: each wait advances the manual
// clock by a scripted amount, so slow waits, the fallback to sleep-based timing, a monitor
// change and the timing debt are seen without real time passing.
#include "platform/os/Clock.h"
#include "tests/Graphics/DisplayFixture.h"

#include <cstdlib>
#include <deque>

namespace {

constexpr const char* kOutOfBounds = "Vsync wait times out of bounds - reverting to sleep based timing\n";

class DisplayVsync : public DisplayDevice {
protected:
    void SetUp() override
    {
        DisplayDevice::SetUp();
        Timing_SetClock(&clock);
        GfxNull_SetVBlankWait([this] {
            ++waitsMade;
            int64_t wait = fastWait;
            if (!script.empty()) {
                wait = script.front();
                script.pop_front();
            }
            clock.Advance(wait);
        });
        ASSERT_TRUE(Start(GfxBackend::Null));
        Display_SetFramePacing(1, 60);
    }
    void TearDown() override
    {
        GfxNull_SetVBlankWait(nullptr);
        DisplayDevice::TearDown();
    }

    // Paced frames until every scripted wait is used (a slow wait makes the next frame late,
    // and a late frame makes no wait) or timing fails.
    void RunScript()
    {
        for (int f = 0; f < 1000 && !script.empty() && !Display_Vsync().timingFailed; ++f) Frame();
    }
    // One paced frame after `work` µs of frame work; answers the sync interval.
    uint32_t Frame(int64_t work = 2000)
    {
        clock.Advance(work);
        return Display_ChooseSyncInterval();
    }
    size_t Occurrences(const std::string& text) const
    {
        size_t n = 0;
        for (size_t at = log.text.find(text); at != std::string::npos; at = log.text.find(text, at + 1)) ++n;
        return n;
    }

    os::ManualClock clock{1000000};
    std::deque<int64_t> script;
    int64_t fastWait = 1000;
    int waitsMade = 0;
    // Above 1.1 periods of 60 Hz (18333 µs).
    static constexpr int64_t kSlow = 19000;
};

TEST_F(DisplayVsync, AnOnTimeFrameSleepsThenWaitsForTheBlank)
{
    Frame();  // the first frame only sets the stamp
    const int64_t before = clock.NowMicros();
    EXPECT_EQ(Frame(2000), 1u) << "a frame that waited presents on the blank";
    EXPECT_EQ(waitsMade, 2);
    // Slept until 1500 µs before the frame was due, then the wait's 1000 µs.
    EXPECT_EQ(clock.NowMicros() - before, 16666 - 1500 + 1000);
    EXPECT_FALSE(Display_Vsync().timingFailed);

    // Background jobs take part of the sleep; the frame still ends at the same time.
    static os::ManualClock* jobsClock = nullptr;
    static int64_t jobsBudget = 0;
    jobsClock = &clock;
    Display_SetBackgroundJobs([](int64_t budget) {
        jobsBudget = budget;
        jobsClock->Advance(3000);
        return budget - 3000;
    });
    const int64_t second = clock.NowMicros(), debt = Display_Vsync().debt;
    Frame(2000);
    EXPECT_EQ(jobsBudget, 16666 - 1500 - 2000 + debt);
    EXPECT_EQ(clock.NowMicros() - second, 2000 + jobsBudget + 1000) << "the jobs' time is part of the sleep";
}

TEST_F(DisplayVsync, TenSlowWaitsAmongTheLastSixtyRevertToSleepTiming)
{
    struct Case {
        const char* name;
        std::vector<int64_t> waits;
        bool fails;
    };
    std::vector<int64_t> spread;
    for (int i = 0; i < 9; ++i) spread.insert(spread.end(), {kSlow, 1000, 1000});
    std::vector<int64_t> aged(5, kSlow);
    aged.insert(aged.end(), 60, 1000);
    aged.insert(aged.end(), 5, kSlow);
    const Case cases[] = {
        {"nine slow", std::vector<int64_t>(9, kSlow), false},
        {"ten slow", std::vector<int64_t>(10, kSlow), true},
        {"nine spread and one more", [&] { auto w = spread; w.push_back(kSlow); return w; }(), true},
        {"the first five have left the ring", aged, false},
        {"just over 1.1 periods", std::vector<int64_t>(10, 18400), true},
        {"just under 1.1 periods", std::vector<int64_t>(10, 18300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display_Vsync() = VsyncState();
        Display_SetFramePacing(1, 60);
        log.text.clear();
        script.assign(c.waits.begin(), c.waits.end());
        RunScript();
        EXPECT_TRUE(script.empty()) << "failed at the tenth slow wait, with none left";
        EXPECT_EQ(Display_Vsync().timingFailed, c.fails);
        EXPECT_EQ(Occurrences(kOutOfBounds), c.fails ? 1u : 0u) << log.text;
    }
}

TEST_F(DisplayVsync, AfterTheFallbackPresentsFollowTheSwitchUntilTheMonitorChanges)
{
    window::testing::SetHeadlessDisplays({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    Display_AfterPresent();
    script.assign(10, kSlow);
    RunScript();
    ASSERT_TRUE(Display_Vsync().timingFailed);

    const int waits = waitsMade;
    Display_SetVsync(false);
    EXPECT_EQ(Frame(), 0u) << "sleep-based timing follows the vsync switch";
    Display_SetVsync(true);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(waitsMade, waits) << "no wait while timing has failed";
    Display_AfterPresent();
    EXPECT_TRUE(Display_Vsync().timingFailed) << "the same monitor keeps the fallback";

    window::SetClientPosition(2100, 100);
    ASSERT_EQ(window::WindowDisplay(), 1);
    Display_AfterPresent();
    EXPECT_FALSE(Display_Vsync().timingFailed) << "another monitor tries the blank again";
    // The debt of the slow frames may make the first one late.
    for (int f = 0; f < 3 && waitsMade == waits; ++f) Frame();
    EXPECT_EQ(waitsMade, waits + 1);
}

TEST_F(DisplayVsync, TheDebtStaysWithinOneVsyncPeriod)
{
    // Frame work and waits of every length: short, long, late frames and slow blanks.
    std::srand(7);
    const int64_t period = int64_t(1000000.0f / Display_Vsync().refreshRate);
    for (int f = 0; f < 500; ++f) {
        script.push_back(std::rand() % 25000);
        Frame(std::rand() % 40000);
        Display_ClearVsyncFailure();
        ASSERT_LE(std::llabs(Display_Vsync().debt), period) << "frame " << f;
    }
}

}  // namespace
