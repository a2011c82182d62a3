#include "runner/Code/FrameTimer.h"

#include "runner/Code/GC.h"
#include "runner/Platform/Timing.h"

// Constant-initialised: the engine's start-up sets it before main.
constinit FrameTimer g_GameTimer;

void GameTimer_Set(double framesPerSecond)
{
    g_GameTimer.Set(framesPerSecond);
    GC_SetThreadFrameRate(g_GameTimer.WholeFramesPerSecond());
}

void FrameTimer::Reset()
{
    m_accumulated = 0;
    m_lastStamp = m_target > 0.0 ? Timing_GetMicros() : 0;
    m_lastDuration = 0;
    m_frozen = false;
}

void FrameTimer::Set(double framesPerSecond)
{
    m_target = framesPerSecond;
    Reset();
}

int64_t FrameTimer::PeriodMicros() const
{
    // A target far below a frame an hour (a tiny speed from a data file) would step the stamps
    // past what they hold; no frame is longer than that.
    constexpr double kLongest = 3600.0 * 1000000.0;
    const double period = 1000000.0 / m_target;
    return static_cast<int64_t>(period < kLongest ? period : kLongest);
}

int32_t FrameTimer::WholeFramesPerSecond() const
{
    // Past a frame per µs every rate paces alike; the cap keeps the conversion defined.
    constexpr double kFastest = 1000000.0;
    const double rate = FramesPerSecond();
    return static_cast<int32_t>(rate < kFastest ? rate : kFastest);
}

void FrameTimer::Tick()
{
    const int64_t stamp = m_target > 0.0 ? m_lastStamp + PeriodMicros() : Timing_GetMicros();
    m_lastDuration = stamp - m_lastStamp;
    if (!m_frozen) m_accumulated += m_lastDuration;
    m_lastStamp = stamp;
}

double FrameTimer::FramesPerSecond() const
{
    if (m_target > 0.0) return m_target;
    if (m_lastDuration > 0) return 1000000.0 / static_cast<double>(m_lastDuration);
    return 30.0;
}
