#pragma once
// A worker thread with a cooperative stop: the owner requests the stop under the "TermMutex"
// and waits; the routine loops until it reads the request under the same mutex.
#include "runner/Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

class Thread;
using ThreadRoutine = void (*)(Thread* thread);

class Thread {
public:
    Thread();
    // Stops and waits for a thread the owner left running, so the routine never outlives its record.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Priority: 0 below normal, 1 normal, 2 time-critical, anything else the default. The label
    // is not used. False when the thread cannot be made (LastError tells why) or is already started.
    bool Start(ThreadRoutine routine, void* argument, const char* label, int priority);
    // Waits without time-out for the routine's end; returns at once when nothing was started.
    void Wait();

    void RequestStop();
    bool StopRequested();
    // Both sides of the stop protocol in one: request, then wait.
    void Stop();

    void* Argument() const { return m_argument; }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    uint32_t LastError() const { return m_lastError; }

private:
    static void* Entry(void* self);

    pthread_t m_handle{};
    bool m_started = false;
    uint32_t m_lastError = 0;
    bool m_stopRequest = false;
    std::atomic<bool> m_running{false};
    int m_priority = 1;
    void* m_argument = nullptr;
    ThreadRoutine m_routine = nullptr;
    Mutex m_termMutex{"TermMutex"};
};
