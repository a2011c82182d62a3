/*
 * Checks that the mutex is recursive within one thread and still excludes other threads, and that
 * Init can set it up late. The threaded test shares one counter among four workers that nest their
 * locks, so lost increments show in the total. Other tests call Init on a default-made global and
 * on raw bytes.
 */
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Shared {
    Mutex mutex{"CounterMutex"};
    long counter = 0;
};

constexpr int kIterations = 20000;

// Takes the lock twice per step: a non-recursive lock would deadlock here, a lock that does not
// exclude would lose increments (and the thread sanitizer would report the race).
void CountNested(Thread* thread)
{
    Shared* shared = static_cast<Shared*>(thread->Argument());
    for (int i = 0; i < kIterations; ++i) {
        shared->mutex.Lock();
        shared->mutex.Lock();
        ++shared->counter;
        shared->mutex.Unlock();
        shared->mutex.Unlock();
    }
}

TEST(Mutex, SameThreadMayLockAgain)
{
    Mutex mutex("DsMutex");
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.Lock());
    mutex.Unlock();
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_STREQ(mutex.Label(), "DsMutex");
}

TEST(Mutex, ReEnteredLockStillExcludesOtherThreads)
{
    Shared shared;
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(threads.back()->Start(&CountNested, &shared, "Counter", 1));
    }
    // Each thread must finish before the counter is read without the lock and before shared goes
    // out of scope. The total is then 4 * 20000 = 80000.
    for (auto& thread : threads) thread->Wait();
    EXPECT_EQ(shared.counter, 4L * kIterations);
}

Mutex g_madeOnFirstUse;

TEST(Mutex, InitMakesAGlobalOnFirstUse)
{
    g_madeOnFirstUse.Init("MemoryManagerMutex");
    EXPECT_STREQ(g_madeOnFirstUse.Label(), "MemoryManagerMutex");
    EXPECT_TRUE(g_madeOnFirstUse.Lock());
    EXPECT_TRUE(g_madeOnFirstUse.Lock());
    g_madeOnFirstUse.Unlock();
    g_madeOnFirstUse.Unlock();
}

TEST(Mutex, InitWorksOnUnconstructedStorage)
{
    alignas(Mutex) unsigned char storage[sizeof(Mutex)];
    // Non-zero filler makes sure Init can't rely on zeroed memory or a constructor having run.
    std::memset(storage, 0xAB, sizeof storage);
    Mutex* mutex = reinterpret_cast<Mutex*>(storage);
    mutex->Init("TermMutex");
    EXPECT_TRUE(mutex->Lock());
    mutex->Unlock();
    // Storage is a plain byte array, so no destructor would run on its own at scope end.
    mutex->~Mutex();
}

}  // namespace
