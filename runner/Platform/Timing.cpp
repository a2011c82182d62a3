#include "runner/Platform/Timing.h"

#include "platform/os/Clock.h"

#include <atomic>

namespace {
std::atomic<os::Clock*> g_clock{nullptr};
std::atomic<int64_t> g_start{0};

os::Clock& CurrentClock()
{
    os::Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : os::SystemClock();
}
}  // namespace

void Timing_Start() { g_start.store(CurrentClock().NowMicros()); }

int64_t Timing_GetMicros() { return CurrentClock().NowMicros() - g_start.load(std::memory_order_relaxed); }

void Timing_SetClock(os::Clock* clock)
{
    g_clock.store(clock, std::memory_order_release);
    Timing_Start();
}

void Timing_Sleep(int64_t micros, bool precise)
{
    (void)precise;
    if (micros <= 0) return;
    if (micros > 3000000) micros = 3000000;
    CurrentClock().SleepMicros(micros);
}

void Timing_SleepMicros(int64_t micros, bool precise) { Timing_Sleep(micros, precise); }
void Timing_SleepMs(int ms) { Timing_Sleep(int64_t(ms) * 1000, false); }
