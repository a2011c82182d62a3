#pragma once
// The capture ring: the capture thread writes converted samples, the main thread reads them.
// One byte always stays free, so a ring of size bytes holds at most size - 1.
#include "runner/Platform/Mutex.h"

#include <cstdint>

class RingBuffer {
public:
    explicit RingBuffer(uint32_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    uint32_t Available();
    // Bytes a write would take now.
    uint32_t Space();
    // Both copy as much as there is (data, or free space), wrapping at the end; they return
    // the bytes copied.
    uint32_t Read(void* dest, uint32_t len);
    uint32_t Write(const void* src, uint32_t len);

    uint32_t Size() const { return m_size; }

private:
    Mutex m_lock{"QBRingBufferMutex"};
    uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};
