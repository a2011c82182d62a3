/*
 * Measures time from a stored start reading and puts the caller to sleep, both on the same
 * replaceable clock. The start is set at load, by Timing_Start or by a clock swap. A precise sleep
 * combines a coarse timer wait with a spin that runs the message pump, and the sleep margin
 * decides how the two share the time. Setting a scheduler resolution may lower that margin until
 * the resolution is unset.
 */
#include "runner/Platform/Timing.h"

#include "platform/os/Clock.h"
#include "runner/Platform/Console.h"

#include <algorithm>

#include <atomic>
#include <climits>

namespace {
constexpr int64_t kNotStarted = INT64_MIN;
constexpr int64_t kMaxSleepMicros = 3000000;
// Consecutive clock reads that may show no progress before a precise sleep stops spinning. A
// working clock moves within a few reads; a manual clock nobody advances would never move.
constexpr int kStalledReads = 10000;

std::atomic<os::Clock*> g_clock{nullptr};
std::atomic<int64_t> g_start{kNotStarted};
std::atomic<int> g_sleepMarginMs{10};
std::atomic<void (*)()> g_messagePump{nullptr};
constexpr int32_t kMinResolution = 1;
constexpr int32_t kMaxResolution = 1000000;
int32_t g_schedulerResolution = -1;
int g_marginBeforeResolution = 0;

os::Clock& CurrentClock()
{
    os::Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : os::SystemClock();
}

int64_t StartMicros(os::Clock& clock)
{
    int64_t start = g_start.load(std::memory_order_acquire);
    if (start != kNotStarted) return start;
    int64_t now = clock.NowMicros();
    // Only the first reader starts the clock; the others take its value.
    if (g_start.compare_exchange_strong(start, now, std::memory_order_acq_rel)) return now;
    // The failed exchange has loaded the winner's value into start.
    return start;
}

// Started during static initialisation so that the engine clock reads about 0 at start-up.
[[maybe_unused]] const int64_t g_startedAtLoad = StartMicros(CurrentClock());

void SpinUntil(os::Clock& clock, int64_t start, int64_t deadline)
{
    int64_t last = clock.NowMicros();
    int stalled = 0;
    for (;;) {
        if (void (*pump)() = g_messagePump.load(std::memory_order_acquire)) pump();
        int64_t now = clock.NowMicros();
        // A reading before the start means the clock was set back, and waiting for the old
        // deadline could take far too long.
        if (now >= deadline || now < start) return;
        if (now != last) {
            last = now;
            stalled = 0;
        } else if (++stalled >= kStalledReads) {
            // After 10000 unchanged reads in a row the rest is left to the clock's own sleep, so a
            // frozen clock does not keep the loop running.
            clock.SleepMicros(deadline - now);
            return;
        }
    }
}
}  // namespace

void Timing_Start() { g_start.store(CurrentClock().NowMicros(), std::memory_order_release); }

int64_t Timing_GetMicros()
{
    os::Clock& clock = CurrentClock();
    int64_t start = StartMicros(clock);
    return clock.NowMicros() - start;
}

void Timing_SetClock(os::Clock* clock)
{
    g_clock.store(clock, std::memory_order_release);
    // Must follow the store, because the new start has to be read from the new clock.
    Timing_Start();
}

os::Clock* Timing_GetClock() { return g_clock.load(std::memory_order_acquire); }

void Timing_SetSleepMargin(int ms) { g_sleepMarginMs.store(ms < 0 ? 0 : ms, std::memory_order_relaxed); }
int Timing_GetSleepMargin() { return g_sleepMarginMs.load(std::memory_order_relaxed); }

void Timing_SetSchedulerResolution(int32_t periodMs)
{
    // The old period is undone first, so the margin saved below is not one already lowered: with a
    // margin of 10, setting 1 and then 5 saves 10 both times.
    if (g_schedulerResolution > 0) {
        g_ReleaseLog->Output("Unsetting previous scheduler resolution of %d\n", g_schedulerResolution);
        g_schedulerResolution = -1;
        Timing_SetSleepMargin(g_marginBeforeResolution);
    }
    if (periodMs <= 0) return;
    g_schedulerResolution = std::clamp(periodMs, kMinResolution, kMaxResolution);
    g_ReleaseLog->Output("Setting scheduler resolution to %d\n", g_schedulerResolution);
    g_marginBeforeResolution = Timing_GetSleepMargin();
    if (g_marginBeforeResolution > g_schedulerResolution) Timing_SetSleepMargin(g_schedulerResolution);
}

int32_t Timing_GetSchedulerResolution() { return g_schedulerResolution; }

void Timing_SetMessagePump(void (*pump)()) { g_messagePump.store(pump, std::memory_order_release); }

void Timing_Sleep(int64_t micros, bool precise)
{
    if (micros <= 0) return;
    if (micros > kMaxSleepMicros) micros = kMaxSleepMicros;
    os::Clock& clock = CurrentClock();
    if (!precise) {
        clock.SleepMicros(micros);
        return;
    }
    const int64_t start = clock.NowMicros();
    const int64_t deadline = start + micros;
    // With a margin of 10 ms, 25000 microseconds give 15 ms on the timer and about 10 ms of
    // spinning; 10500 round down to 0 ms and are spun entirely.
    const int64_t timerMs = (micros - int64_t(Timing_GetSleepMargin()) * 1000) / 1000;
    if (timerMs > 0) clock.SleepMicros(timerMs * 1000);
    SpinUntil(clock, start, deadline);
}

void Timing_SleepMicros(int64_t micros, bool precise) { Timing_Sleep(micros, precise); }

void Timing_SleepMs(int ms)
{
    if (ms <= 0) return;
    // Widened first, since ms above 2147483 would overflow an int when multiplied.
    CurrentClock().SleepMicros(int64_t(ms) * 1000);
}
