#include "runner/Platform/Thread.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Nice levels stand in for thread priorities. Raising priority needs privileges the game rarely
// has; a refused change simply leaves the thread at its default.
void ApplyPriority(int priority)
{
    int nice;
    switch (priority) {
    case 0: nice = 5; break;
    case 2: nice = -10; break;
    default: return;
    }
    errno = 0;
    int current = getpriority(PRIO_PROCESS, gettid());
    if (current == -1 && errno != 0) return;
    // On Linux the nice value belongs to the thread, so this leaves the rest of the process alone.
    (void)setpriority(PRIO_PROCESS, gettid(), current + nice);
}
}  // namespace

Thread::Thread() = default;

Thread::~Thread()
{
    if (m_started) Stop();
}

bool Thread::Start(ThreadRoutine routine, void* argument, const char* label, int priority)
{
    (void)label;
    if (m_started || !routine) {
        m_lastError = EINVAL;
        return false;
    }
    m_routine = routine;
    m_argument = argument;
    m_priority = priority;
    m_lastError = 0;
    {
        ScopedLock hold(m_termMutex);
        m_stopRequest = false;
    }
    m_running.store(true, std::memory_order_release);
    int error = pthread_create(&m_handle, nullptr, &Thread::Entry, this);
    if (error != 0) {
        m_lastError = uint32_t(error);
        m_running.store(false, std::memory_order_release);
        return false;
    }
    m_started = true;
    return true;
}

void* Thread::Entry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    ApplyPriority(thread->m_priority);
    thread->m_routine(thread);
    thread->m_running.store(false, std::memory_order_release);
    return nullptr;
}

void Thread::Wait()
{
    if (!m_started) return;
    pthread_join(m_handle, nullptr);
    m_started = false;
}

void Thread::RequestStop()
{
    ScopedLock hold(m_termMutex);
    m_stopRequest = true;
}

bool Thread::StopRequested()
{
    ScopedLock hold(m_termMutex);
    return m_stopRequest;
}

void Thread::Stop()
{
    RequestStop();
    Wait();
}
