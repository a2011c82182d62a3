#include "runner/Run/RunEnvironment.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/os/Clock.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

namespace {
// The fixed step's clock moves only by whole frames and by the frame loop's own sleeps. Other
// threads' sleeps (the sound workers', the null audio device's) take real time and leave it
// where it is: were they to move it, those threads would spin, and the game's time would run
// ahead by however often they happened to wake.
class FixedStepClock final : public os::Clock {
public:
    int64_t NowMicros() override { return m_clock.NowMicros(); }
    void SleepMicros(int64_t micros) override
    {
        if (std::this_thread::get_id() == m_frameThread.load(std::memory_order_relaxed)) m_clock.SleepMicros(micros);
        else os::SystemClock().SleepMicros(micros);
    }
    void Start()
    {
        m_clock.Set(0);
        m_frameThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Advance(int64_t micros) { m_clock.Advance(micros); }

private:
    os::ManualClock m_clock;
    std::atomic<std::thread::id> m_frameThread;
};

RunEnvironment s_environment;
FixedStepClock s_fixedClock;
os::Clock* s_previousClock = nullptr;
bool s_clockReplaced = false;
int64_t s_frames = 0;

// The variable as a whole number in [min, max]; false (reported) for anything else.
bool ReadNumber(const char* name, int64_t min, int64_t max, int64_t* out)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max) {
        g_ReleaseLog->Output("%s is not a whole number from %lld to %lld; it is ignored\n", name, (long long)min,
                             (long long)max);
        return false;
    }
    *out = value;
    return true;
}

int32_t Rate(int32_t targetRate) { return targetRate > 0 ? targetRate : 60; }
}  // namespace

const RunEnvironment& RunEnvironment_Get() { return s_environment; }

void RunEnvironment_Start()
{
    s_environment = RunEnvironment{};
    s_frames = 0;
    int64_t value = 0;
    if (ReadNumber("PRISMVALE_SEED", 0, UINT32_MAX, &value)) {
        s_environment.seeded = true;
        s_environment.seed = uint32_t(value);
    }
    if (ReadNumber("PRISMVALE_FIXED_STEP", 0, 1, &value)) s_environment.fixedStep = value == 1;
    if (ReadNumber("PRISMVALE_MAX_FRAMES", 1, INT64_MAX, &value)) s_environment.maxFrames = value;
    if (s_environment.fixedStep && !s_clockReplaced) {
        s_previousClock = Timing_GetClock();
        s_fixedClock.Start();
        Timing_SetClock(&s_fixedClock);
        s_clockReplaced = true;
    }
}

void RunEnvironment_Finish()
{
    // A later run in this process (a test's frame loop) must not inherit this run's settings.
    s_environment = RunEnvironment{};
    s_frames = 0;
    if (!s_clockReplaced) return;
    Timing_SetClock(s_previousClock);
    s_clockReplaced = false;
}

void RunEnvironment_BeginFrame(int32_t targetRate)
{
    if (s_environment.fixedStep) s_fixedClock.Advance(int64_t(1000 / Rate(targetRate)) * 1000);
}

int64_t RunEnvironment_DeltaTime(int64_t measured, int32_t targetRate)
{
    return s_environment.fixedStep ? 1000000 / Rate(targetRate) : measured;
}

bool RunEnvironment_FrameDone() { return s_environment.maxFrames > 0 && ++s_frames == s_environment.maxFrames; }
