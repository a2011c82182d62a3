/*
 * Builds the recursive lock by hand in malloc storage and tells the lock-order functions of each
 * acquire and release, under the rank Init looked up from the label.
 */
#include "runner/Platform/Mutex.h"

#include <cassert>
#include <cstdlib>
#include <new>

#include "runner/Platform/LockOrder.h"

Mutex::Mutex(const char* label) { Init(label); }

Mutex::~Mutex()
{
    // Null when Init never ran, so there is nothing to destroy.
    if (!m_section) return;
    m_section->~recursive_mutex();
    std::free(m_section);
    m_section = nullptr;
}

void Mutex::Init(const char* label)
{
    // The storage may never have been constructed, so whatever m_section holds is not read.
    m_label = label;
    m_rank = LockOrder_Rank(label);
    void* storage = std::malloc(sizeof(std::recursive_mutex));
    if (!storage) std::abort();
    m_section = new (storage) std::recursive_mutex();
}

bool Mutex::Lock()
{
    assert(m_section && "Mutex used before Init");
    LockOrder_BeforeLock(m_rank);
    m_section->lock();
    LockOrder_AfterLock(m_rank);
    return true;
}

bool Mutex::TryLock()
{
    assert(m_section && "Mutex used before Init");
    // A try cannot wait, so only a successful one is reported, and only afterwards.
    if (!m_section->try_lock()) return false;
    LockOrder_AfterLock(m_rank);
    return true;
}

void Mutex::Unlock()
{
    assert(m_section && "Mutex used before Init");
    m_section->unlock();
    LockOrder_AfterUnlock(m_rank);
}
