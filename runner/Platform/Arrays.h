#pragma once
// Counted arrays whose storage grows and shrinks through MemoryManager::SetLength; new
// slots read as zero.
#include "runner/Platform/MemoryManager.h"

#include <cstdint>

namespace arrays_detail {
template <class E>
void Resize(E*& items, int32_t n)
{
    void* block = items;
    MemoryManager::SetLength(&block, size_t(n) * sizeof(E), __FILE__, __LINE__);
    items = static_cast<E*>(block);
}
}  // namespace arrays_detail

// Pointers to memory-manager blocks. Length 0 (and destruction) returns every element's
// block with MemoryManager::Free, without running any clean-up of the element; the
// no-delete form leaves the elements alone. Any other length keeps the elements that
// remain and drops none.
template <class T, bool kFreeElements = true>
struct cARRAY_CLASS {
    int32_t length = 0;
    T** items = nullptr;

    cARRAY_CLASS() = default;
    ~cARRAY_CLASS() { SetLength(0); }
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

    void SetLength(int32_t n)
    {
        if (n == length) return;
        if (n == 0) {
            for (int32_t i = 0; i < length; ++i) {
                if (kFreeElements && items[i]) MemoryManager::Free(items[i]);
                items[i] = nullptr;
            }
            MemoryManager::Free(items);
            items = nullptr;
        } else {
            arrays_detail::Resize(items, n);
        }
        length = n;
    }
    int32_t Length() const { return length; }
    T*& operator[](int32_t i) { return items[i]; }
    T* operator[](int32_t i) const { return items[i]; }
};

template <class T>
using cARRAY_CLASS_NO_DELETE = cARRAY_CLASS<T, false>;

// Plain values (numbers, small records) stored inline.
template <class T>
struct cARRAY_STRUCTURE {
    int32_t length = 0;
    T* items = nullptr;

    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { MemoryManager::Free(items); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    void SetLength(int32_t n)
    {
        if (n == length) return;
        arrays_detail::Resize(items, n);
        length = n;
    }
    int32_t Length() const { return length; }
    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
};

// Texts that are either the array's own memory-manager copies or point into memory it
// does not own (the loaded data file). Only blocks the memory manager made separately
// are freed, so borrowed texts survive length 0, Clear and destruction.
template <class T>
struct cARRAY_MEMORY {
    int32_t length = 0;
    T* items = nullptr;

    cARRAY_MEMORY() = default;
    ~cARRAY_MEMORY() { Clear(); }
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

    void SetLength(int32_t n)
    {
        if (n == 0) {
            if (items) {
                for (int32_t i = 0; i < length; ++i) {
                    void* block = const_cast<void*>(static_cast<const void*>(items[i]));
                    if (MemoryManager::IsLargeBlock(block)) MemoryManager::Free(block);
                    items[i] = nullptr;
                }
                MemoryManager::Free(items);
                items = nullptr;
            }
        } else {
            arrays_detail::Resize(items, n);
        }
        length = n;
    }
    void Clear() { SetLength(0); }
    int32_t Length() const { return length; }
    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }
};
