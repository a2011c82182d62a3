#pragma once
// An engine table of objects by slot: a growable pointer array with a live count, doubling
// from 0 to 1 when full; emptied slots are reused lowest first.
#include <cstdint>

#include "runner/Platform/MemoryManager.h"

// Doubles a pointer array's capacity (from 0 to 1); new entries are null.
template <class T>
void PointerArray_Grow(T**& items, int32_t& capacity)
{
    const int32_t grown = capacity == 0 ? 1 : capacity * 2;
    items = static_cast<T**>(MEM_REALLOC(items, size_t(grown) * sizeof(T*)));
    for (int32_t i = capacity; i < grown; ++i) items[i] = nullptr;
    capacity = grown;
}

template <class T>
struct EngineSlotTable {
    T** items = nullptr;
    int32_t capacity = 0;
    int32_t live = 0;

    T* Get(int32_t index) const { return index < 0 || index >= capacity ? nullptr : items[index]; }

    // The slot taken, or -1 when none is free even after growing.
    int32_t Add(T* object)
    {
        if (live == capacity) PointerArray_Grow(items, capacity);
        for (int32_t i = 0; i < capacity; ++i) {
            if (items[i]) continue;
            items[i] = object;
            live += 1;
            return i;
        }
        return -1;
    }

    int32_t IndexOf(const T* object) const
    {
        if (!object) return -1;
        for (int32_t i = 0; i < capacity; ++i)
            if (items[i] == object) return i;
        return -1;
    }

    // False when the object is not in the table.
    bool Remove(const T* object)
    {
        const int32_t i = IndexOf(object);
        if (i < 0) return false;
        items[i] = nullptr;
        live -= 1;
        return true;
    }

    // Every object leaves through release (in slot order), then the storage goes.
    template <class Release>
    void ReleaseAll(Release release)
    {
        for (int32_t i = 0; i < capacity; ++i) {
            T* object = items[i];
            if (!object) continue;
            items[i] = nullptr;
            live -= 1;
            release(object);
        }
        Clear();
    }

    void Clear()
    {
        MEM_FREE(items);
        items = nullptr;
        capacity = 0;
        live = 0;
    }
};
