/*
 * Runs real threads through the Thread record, from start and stop to restart and destruction. A
 * routine receives the Thread itself and finds its shared state through Argument(). Looping
 * routines poll StopRequested(), so stopping is cooperative: the owner asks, then waits for the
 * routine to return.
 */
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>

namespace {

// Shared by the owner and the running thread, hence the atomics. It has to outlive the thread, so
// the tests declare it before the Thread and it is destroyed after it.
struct Worker {
    std::atomic<int> loops{0};
    std::atomic<bool> sawArgument{false};
};

// Loops until the owner asks it to stop, as the engine's worker threads do.
void LoopUntilStopped(Thread* thread)
{
    Worker* worker = static_cast<Worker*>(thread->Argument());
    worker->sawArgument = true;
    while (!thread->StopRequested()) {
        worker->loops.fetch_add(1);
        std::this_thread::yield();
    }
}

// Has no time limit, so call it only after a Start that succeeded.
void WaitForLoops(const Worker& worker, int count)
{
    while (worker.loops.load() < count) std::this_thread::yield();
}

TEST(Thread, WorkerRunsUntilItSeesTheStopRequest)
{
    Worker worker;
    Thread thread;
    ASSERT_TRUE(thread.Start(&LoopUntilStopped, &worker, "Worker", 1));
    EXPECT_TRUE(thread.IsRunning());
    WaitForLoops(worker, 3);
    EXPECT_TRUE(thread.IsRunning());

    thread.RequestStop();
    thread.Wait();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(worker.sawArgument);
    int loops = worker.loops.load();
    EXPECT_GE(loops, 3);
    // A second read gives the same count because nothing is counting once Wait has returned.
    EXPECT_EQ(worker.loops.load(), loops);
    EXPECT_EQ(thread.LastError(), 0u);
}

TEST(Thread, EveryPriorityStarts)
{
    // The values -1 and 7 lie outside 0 to 2 and must still start a thread.
    for (int priority : {0, 1, 2, -1, 7}) {
        SCOPED_TRACE(priority);
        Worker worker;
        Thread thread;
        ASSERT_TRUE(thread.Start(&LoopUntilStopped, &worker, "Priority", priority));
        WaitForLoops(worker, 1);
        thread.Stop();
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST(Thread, BelowNormalLowersOnlyTheWorker)
{
    // On Linux the nice value belongs to each thread, and a thread id here reads that thread's own
    // value.
    const int owner = getpriority(PRIO_PROCESS, gettid());
    // Below the lowest nice value of -20, so the check fails if the routine never stores its own.
    std::atomic<int> seen{-100};
    Thread thread;
    ASSERT_TRUE(thread.Start([](Thread* t) {
        static_cast<std::atomic<int>*>(t->Argument())->store(getpriority(PRIO_PROCESS, gettid()));
    }, &seen, "Low", 0));
    thread.Wait();
    // A larger nice value means a lower priority. An owner already at 19 leaves no room below it,
    // so the worker's 19 is compared with 18.
    EXPECT_GT(seen.load(), owner < 19 ? owner : 18);
    EXPECT_EQ(getpriority(PRIO_PROCESS, gettid()), owner);
}

TEST(Thread, RoutineThatReturnsByItselfClearsRunning)
{
    std::atomic<int> calls{0};
    Thread thread;
    ASSERT_TRUE(thread.Start([](Thread* t) { static_cast<std::atomic<int>*>(t->Argument())->fetch_add(1); }, &calls,
                             "Once", 1));
    thread.Wait();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.StopRequested());
}

TEST(Thread, StartIsRefusedWhileStartedAndAllowedAfterWait)
{
    Worker first, second;
    Thread thread;
    ASSERT_TRUE(thread.Start(&LoopUntilStopped, &first, "Worker", 1));
    // The refused call must not touch the running worker; second.sawArgument staying false shows
    // that its routine never ran.
    EXPECT_FALSE(thread.Start(&LoopUntilStopped, &second, "Worker", 1));
    thread.Stop();
    EXPECT_FALSE(second.sawArgument);

    // A new start clears the earlier stop request.
    ASSERT_TRUE(thread.Start(&LoopUntilStopped, &second, "Worker", 1));
    WaitForLoops(second, 2);
    thread.Stop();
    EXPECT_TRUE(second.sawArgument);
}

TEST(Thread, NullRoutineIsRefused)
{
    Thread thread;
    EXPECT_FALSE(thread.Start(nullptr, nullptr, "None", 1));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_NE(thread.LastError(), 0u);
    // Must return at once, as there is no thread to wait for.
    thread.Wait();
}

TEST(Thread, RecordLeftRunningStopsTheWorkerWhenDestroyed)
{
    Worker worker;
    {
        // Goes out of scope while its worker still loops, so the destructor has to stop it before
        // the counter is read below.
        Thread thread;
        ASSERT_TRUE(thread.Start(&LoopUntilStopped, &worker, "Forgotten", 1));
        WaitForLoops(worker, 1);
    }
    int loops = worker.loops.load();
    EXPECT_EQ(worker.loops.load(), loops);
}

}  // namespace
