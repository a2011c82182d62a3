#pragma once
// The game-speed clock: the target frames per second and the measured frame durations. With a
// target, ticks advance by whole frame periods without reading the clock, so timing that
// depends on it is the same on every machine.
#include <cstdint>

class FrameTimer {
public:
    // Accumulated 0; last stamp = now when a target is set, else 0; last duration 0; thawed.
    void Reset();
    // A value of 0 or less means no target.
    void Set(double framesPerSecond);
    void Tick();
    // The target when it is above 0; else 1000000 / last duration when one was measured; else 30.
    double FramesPerSecond() const;
    // The same in whole frames, at most one a µs.
    int32_t WholeFramesPerSecond() const;

    void SetFrozen(bool frozen) { m_frozen = frozen; }
    bool IsFrozen() const { return m_frozen; }
    double Target() const { return m_target; }
    int64_t Accumulated() const { return m_accumulated; }
    int64_t LastStamp() const { return m_lastStamp; }
    int64_t LastDuration() const { return m_lastDuration; }

private:
    // One frame of the target, at most an hour.
    int64_t PeriodMicros() const;
    int64_t m_accumulated = 0;
    int64_t m_lastStamp = 0;
    bool m_frozen = false;
    double m_target = 0.0;
    int64_t m_lastDuration = 0;
};

// The game's clock: the header's game speed sets it, the frame loop ticks it.
extern FrameTimer g_GameTimer;
// Sets the game clock's target (0 or less: none). Every change of the game's speed goes
// through here: the collector's thread paces itself by the clock's frame rate.
void GameTimer_Set(double framesPerSecond);
