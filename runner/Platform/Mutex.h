#pragma once
// The engine's one lock. Recursive: the same thread may lock again (the allocator relies on
// it when making a pool page allocates while the lock is held).
#include <mutex>

class Mutex {
public:
    // For global mutexes made on first use with Init; constant-initialised, holds no lock yet.
    constexpr Mutex() = default;
    explicit Mutex(const char* label);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Makes the lock on storage that already exists, constructed or not; call it once. The lock lives on the C heap so that the
    // allocator's own mutex never allocates through the allocator.
    void Init(const char* label);
    bool Lock();
    // False at once when another thread holds it.
    bool TryLock();
    void Unlock();

    const char* Label() const { return m_label; }

private:
    std::recursive_mutex* m_section = nullptr;
    const char* m_label = nullptr;
    // The label's place in the lock order, found once: a lock is taken per packet and event.
    int m_rank = -1;
};

// Holds a lock for the rest of the scope, so that a return or a raised script error inside
// releases it. Serves Mutex and the other engine locks that offer Lock and Unlock.
template <class Lockable>
class [[nodiscard]] ScopedLock {
public:
    explicit ScopedLock(Lockable& lock) : m_lock(lock) { m_lock.Lock(); }
    ~ScopedLock() { m_lock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lockable& m_lock;
};

// Holds the lock for the rest of the scope if it could be taken at once, or, with wait, once it
// is taken.
class [[nodiscard]] ScopedTryLock {
public:
    explicit ScopedTryLock(Mutex& lock, bool wait = false) : m_lock(lock), m_held(wait ? lock.Lock() : lock.TryLock()) {}
    ~ScopedTryLock()
    {
        if (m_held) m_lock.Unlock();
    }
    ScopedTryLock(const ScopedTryLock&) = delete;
    ScopedTryLock& operator=(const ScopedTryLock&) = delete;
    bool Held() const { return m_held; }

private:
    Mutex& m_lock;
    bool m_held;
};
