#include "runner/Code/FrameTimer.h"

#include "runner/Code/GC.h"
#include "runner/Platform/Timing.h"

// Constant-initialised: the engine's start-up sets it before main.
constinit FrameTimer g_GameTimer;

void GameTimer_Set(double framesPerSecond)
{
    g_GameTimer.Set(framesPerSecond);
    // Past a frame per µs every rate paces the thread alike; the cap keeps the conversion
    // defined.
    constexpr double kFastest = 1000000.0;
    const double rate = g_GameTimer.FramesPerSecond();
    GC_SetThreadFrameRate(rate < kFastest ? static_cast<int>(rate) : static_cast<int>(kFastest));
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

void FrameTimer::Tick()
{
    const int64_t stamp = m_target > 0.0 ? m_lastStamp + static_cast<int64_t>(1000000.0 / m_target) : Timing_GetMicros();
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
