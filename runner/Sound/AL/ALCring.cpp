/*
 * Passes bytes from a writer to a reader through a fixed block with two wrapping positions. Equal
 * positions mean empty; the writer stops one byte short of the reader so that a full ring cannot
 * look the same. When allocation fails the size becomes 0 and each call returns 0, which also
 * avoids a modulo by zero.
 */
#include "runner/Sound/AL/ALCring.h"

#include "runner/Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

RingBuffer::RingBuffer(uint32_t size)
    : m_data(static_cast<uint8_t*>(MemoryManager::Alloc(size, "Platform/RingBuffer", 10, true))),
      m_size(m_data ? size : 0)
{
}

RingBuffer::~RingBuffer() { MEM_FREE(m_data); }

uint32_t RingBuffer::Available()
{
    if (m_size == 0) return 0;
    ScopedLock hold(m_lock);
    // Adding m_size first keeps the unsigned sum from dropping below zero once the writer has
    // wrapped: size 8, read 6, write 2 gives 4.
    return (m_write + m_size - m_read) % m_size;
}

uint32_t RingBuffer::Space()
{
    if (m_size == 0) return 0;
    ScopedLock hold(m_lock);
    return (m_read + m_size - m_write - 1) % m_size;
}

// Count and copy under one hold of the lock: a reader and a writer never see a half-moved
// position.
uint32_t RingBuffer::Read(void* dest, uint32_t len)
{
    if (m_size == 0 || !dest) return 0;
    ScopedLock hold(m_lock);
    const uint32_t n = std::min((m_write + m_size - m_read) % m_size, len);
    const uint32_t first = std::min(n, m_size - m_read);
    std::memcpy(dest, m_data + m_read, first);
    std::memcpy(static_cast<uint8_t*>(dest) + first, m_data, n - first);
    m_read = (m_read + n) % m_size;
    return n;
}

uint32_t RingBuffer::Write(const void* src, uint32_t len)
{
    if (m_size == 0 || !src) return 0;
    ScopedLock hold(m_lock);
    const uint32_t n = std::min((m_read + m_size - m_write - 1) % m_size, len);
    const uint32_t first = std::min(n, m_size - m_write);
    std::memcpy(m_data + m_write, src, first);
    std::memcpy(m_data, static_cast<const uint8_t*>(src) + first, n - first);
    m_write = (m_write + n) % m_size;
    return n;
}
