#pragma once
// Growable array of pointers with a count (the runner's pending-change lists).
#include "runner/Platform/MemoryManager.h"

#include <cstdint>

template <class T>
class List {
public:
    explicit List(int32_t capacity = 0) { SetCapacity(capacity); }
    ~List() { MemoryManager::Free(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Doubles the room when full.
    void Add(T* item)
    {
        if (m_count == m_capacity) SetCapacity(m_capacity < 4 ? 8 : m_capacity * 2);
        m_items[m_count++] = item;
    }

    // Removes every occurrence and keeps the order of the rest; true when one was found.
    bool Remove(const T* item)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < m_count; ++i)
            if (m_items[i] != item) m_items[kept++] = m_items[i];
        const bool found = kept != m_count;
        m_count = kept;
        return found;
    }

    bool Contains(const T* item) const
    {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_items[i] == item) return true;
        return false;
    }

    // Empties the list and keeps its room.
    void Clear() { m_count = 0; }

    // Room for n items; a smaller room drops the items past it.
    void SetCapacity(int32_t n)
    {
        if (n < 0) n = 0;
        void* block = m_items;
        MemoryManager::SetLength(&block, size_t(n) * sizeof(T*), __FILE__, __LINE__);
        m_items = static_cast<T**>(block);
        m_capacity = n;
        if (m_count > n) m_count = n;
    }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    T* operator[](int32_t i) const { return m_items[i]; }
    T** begin() const { return m_items; }
    T** end() const { return m_items + m_count; }

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    T** m_items = nullptr;
};
