#pragma once
// Another clock as the frame loop sees it: the frame thread's sleeps move that clock, every
// other thread's take real time. Were the sound workers' and the null audio device's sleeps to
// move a clock that only moves when told to, those threads would spin, and the game's time would
// run ahead by however often they happened to wake.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/os/Clock.h"

namespace os {

class FrameThreadClock final : public Clock {
public:
    // The calling thread is the frame thread.
    explicit FrameThreadClock(Clock* frames) : frames_(frames), frameThread_(std::this_thread::get_id()) {}
    int64_t NowMicros() override { return frames_->NowMicros(); }
    void SleepMicros(int64_t micros) override
    {
        if (std::this_thread::get_id() == frameThread_.load(std::memory_order_relaxed)) frames_->SleepMicros(micros);
        else SystemClock().SleepMicros(micros);
    }
    void BindToThisThread() { frameThread_.store(std::this_thread::get_id(), std::memory_order_relaxed); }

private:
    Clock* frames_;
    std::atomic<std::thread::id> frameThread_;
};

}  // namespace os
