/*
 * Paces a helper thread that frees the batches of objects handed over through g_GCHandOff, about
 * once per frame. A batch is waiting while the submitted and done counts differ; FreeBatch frees
 * it and then raises done, which hands h.deferred back. GC_WaitForThread spins until the thread is
 * idle and then works through those lists on the caller's side. The start and stop functions do
 * nothing when the thread is already in the wanted state.
 */
#include <sched.h>

#include <atomic>

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Thread.h"
#include "runner/Platform/Timing.h"

GCHandOff g_GCHandOff = {};

namespace {
constexpr int64_t kLongestInterval = 40000;
constexpr double kSleepShare = 0.7;
constexpr double kSleepSmoothing = 0.02;

Thread* s_thread = nullptr;
std::atomic<int> s_framesPerSecond{60};
// Tests hold the thread to see what a slice does while a batch is still being freed.
std::atomic<bool> s_hold{false};

void FreeBatch()
{
    GCHandOff& h = g_GCHandOff;
    for (int32_t i = 0; i < h.batchSize; ++i) GCObject_FreeQueued(h.batch[i], false, &h.deferred);
    // The release order makes the frees and the deferred lists visible to whoever reads the new
    // count with acquire.
    h.done.store(h.done.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void GC_ThreadMain(Thread* thread)
{
    GCHandOff& h = g_GCHandOff;
    int64_t previous = -1;
    double previousSleep = 0;
    while (!thread->StopRequested()) {
        const int64_t now = Timing_GetMicros();
        const bool waiting = h.submitted.load(std::memory_order_acquire) != h.done.load(std::memory_order_relaxed);
        int64_t deadline = -1;
        if (previous >= 0) {
            int fps = s_framesPerSecond.load(std::memory_order_relaxed);
            int64_t period = 1000000 / (fps > 1 ? fps : 1);
            int64_t since = now - previous;
            // At 60 frames per second the period is 16666 µs; a waiting batch seen 10000 µs after
            // the last pass shortens the interval to 10000.
            int64_t interval = (!waiting || since >= period) ? period : since;
            if (interval > kLongestInterval) interval = kLongestInterval;
            deadline = now + interval;
        }
        previous = now;
        if (waiting && !s_hold.load(std::memory_order_acquire)) FreeBatch();
        // The first pass has no earlier one to measure from, so it loops again without sleeping.
        if (deadline < 0) continue;
        const int64_t after = Timing_GetMicros();
        h.lastFreeTime.store(after - now, std::memory_order_relaxed);
        double remaining = static_cast<double>(deadline - after);
        // The sleep creeps 2% of the way towards the time left: from 0 with 16000 µs left it is
        // 320, then about 634. A previous sleep above 70% of the time left drops to that share at
        // once.
        double sleep = previousSleep > remaining * kSleepShare
                           ? remaining * kSleepShare
                           : previousSleep + (remaining - previousSleep) * kSleepSmoothing;
        if (sleep < 0) sleep = 0;
        previousSleep = sleep;
        Timing_Sleep(static_cast<int64_t>(sleep), false);
    }
}
}  // namespace

void GC_StartThread()
{
    if (s_thread) return;
    s_thread = new Thread();
    if (!s_thread->Start(GC_ThreadMain, nullptr, "GC Thread", 1)) {
        delete s_thread;
        s_thread = nullptr;
    }
}

void GC_StopThread()
{
    if (!s_thread) return;
    s_thread->Stop();
    delete s_thread;
    s_thread = nullptr;
}

bool GC_ThreadInUse() { return g_GC.useThread && s_thread != nullptr; }

void GC_SetThreadFrameRate(int framesPerSecond) { s_framesPerSecond.store(framesPerSecond, std::memory_order_relaxed); }
int GC_GetThreadFrameRate() { return s_framesPerSecond.load(std::memory_order_relaxed); }

void GC_WaitForThread()
{
    while (!GC_ThreadIdle()) sched_yield();
    GC_ProcessFreeLists();
}

void GC_HoldThreadForTesting(bool hold) { s_hold.store(hold, std::memory_order_release); }
