/*
 * Keeps the settings of a deterministic run and, for a fixed step, the clock that replaces the
 * real one. RunEnvironment_Start reads them and swaps the clock, the per-frame functions use them,
 * and RunEnvironment_Finish undoes both. Without the variables, the measured time passes through
 * and no frame limit applies.
 */
#include "runner/Run/RunEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/FrameThreadClock.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

namespace {
// The fixed step's clock moves only by whole frames and by the frame loop's own sleeps.
os::ManualClock s_fixedSteps;
os::FrameThreadClock s_fixedClock(&s_fixedSteps);

RunEnvironment s_environment;
os::Clock* s_previousClock = nullptr;
bool s_clockReplaced = false;
int64_t s_frames = 0;

// The variable as a whole number in [min, max]; false (reported) for anything else.
bool ReadNumber(const char* name, int64_t min, int64_t max, int64_t* out)
{
    const char* text = std::getenv(name);
    // An unset or empty variable counts as not given and is not reported.
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll stops at the first character it cannot use, so "12x" leaves end at the x and is
    // refused; errno catches numbers too large for the type.
    if (errno != 0 || *end != '\0' || value < min || value > max) {
        g_ReleaseLog->Output("%s is not a whole number from %lld to %lld; it is ignored\n", name, (long long)min,
                             (long long)max);
        return false;
    }
    *out = value;
    return true;
}

// A rate of zero or less falls back to 60, which also keeps the divisions below from dividing by
// zero.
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
    // The flag keeps a second start without a finish from saving the fixed clock as the previous
    // one, which would lose the real clock.
    if (s_environment.fixedStep && !s_clockReplaced) {
        s_previousClock = Timing_GetClock();
        s_fixedSteps.Set(0);
        s_fixedClock.BindToThisThread();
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
    // At rate 60 the clock moves 1000 / 60 = 16 ms, that is 16000 µs, while
    // RunEnvironment_DeltaTime reports 16666 µs.
    if (s_environment.fixedStep) s_fixedSteps.Advance(int64_t(1000 / Rate(targetRate)) * 1000);
}

int64_t RunEnvironment_DeltaTime(int64_t measured, int32_t targetRate)
{
    return s_environment.fixedStep ? 1000000 / Rate(targetRate) : measured;
}

// Frames are counted only under a limit. With a limit of 3 the calls give false, false, true.
bool RunEnvironment_FrameDone() { return s_environment.maxFrames > 0 && ++s_frames == s_environment.maxFrames; }
