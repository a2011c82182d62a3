#pragma once
// The process clock and sleeps behind one replaceable interface, so tests never sleep for real.
#include <atomic>
#include <cstdint>

namespace os {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic microseconds from an arbitrary origin.
    virtual int64_t NowMicros() = 0;
    virtual void SleepMicros(int64_t micros) = 0;
};

// CLOCK_MONOTONIC and clock_nanosleep.
Clock& SystemClock();

// A clock that only moves when told to; a sleep advances it by the slept time. Atomic: the
// runner's fixed-step clock is read and slept on by its worker threads too.
class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t start = 0) : now_(start) {}
    int64_t NowMicros() override { return now_.load(std::memory_order_relaxed); }
    void SleepMicros(int64_t micros) override { if (micros > 0) Advance(micros); }
    void Advance(int64_t micros) { now_.fetch_add(micros, std::memory_order_relaxed); }
    void Set(int64_t micros) { now_.store(micros, std::memory_order_relaxed); }
private:
    std::atomic<int64_t> now_;
};

}  // namespace os
