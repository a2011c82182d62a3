#include <cstring>

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"

constinit GCObjectTable g_ObjectTable = {};
int32_t g_GCRangeMin = 0;
int32_t g_GCRangeMax = 0;

namespace {
constexpr uint32_t kInitialTableSlots = 128;

void Table_Grow(uint32_t newCapacity)
{
    GCObjectTable& t = g_ObjectTable;
    uint32_t old = t.capacity;
    t.slots = static_cast<QBObjectBase**>(MEM_REALLOC(t.slots, newCapacity * sizeof(QBObjectBase*)));
    t.freeSlots = static_cast<uint32_t*>(MEM_REALLOC(t.freeSlots, newCapacity * sizeof(uint32_t)));
    std::memset(t.slots + old, 0, (newCapacity - old) * sizeof(QBObjectBase*));
    // The lowest new slot ends on top of the stack.
    for (uint32_t s = newCapacity; s-- > old;) t.freeSlots[t.freeSlotCount++] = s;
    t.capacity = newCapacity;
}

}  // namespace

void ObjectTable_Make()
{
    if (g_ObjectTable.capacity == 0) Table_Grow(kInitialTableSlots);
}

// Objects made while a collection runs take any free slot, also one inside the collection's
// range, and count as marked by it: they survive that collection, and what is stored into them
// meets the barrier as a store into a marked object. Keeping them out of the range instead
// would push every such object above it, so that the young range, and the table with it,
// grew without end while collections run across frames.
int32_t ObjectTable_Add(QBObjectBase* object)
{
    GCObjectTable& t = g_ObjectTable;
    ObjectTable_Make();
    if (t.count >= t.capacity) Table_Grow(t.capacity + t.capacity / 2);
    int64_t found = -1;
    while (t.freeSlotCount > 0) {
        uint32_t s = t.freeSlots[--t.freeSlotCount];
        if (s < t.capacity && !t.slots[s]) {
            found = s;
            break;
        }
    }
    for (uint32_t s = t.scanPos; found < 0 && s < t.capacity; ++s)
        if (!t.slots[s]) found = s;
    for (uint32_t s = 0; found < 0 && s < t.scanPos; ++s)
        if (!t.slots[s]) found = s;
    if (found < 0) return -1;
    t.slots[found] = object;
    t.count += 1;
    t.scanPos = static_cast<uint32_t>(found);
    if (g_GC.inProgress && GC_InRange(static_cast<int32_t>(found))) {
        object->visitEpoch = g_GC.epoch;
        if ((found >> 5) < g_GC.bitmapWords) g_GC.bitmap[found >> 5] |= 1u << (found & 31);
    }
    return static_cast<int32_t>(found);
}

void ObjectTable_FreeSlot(QBObjectBase* object)
{
    GCObjectTable& t = g_ObjectTable;
    int32_t slot = object->tableSlot;
    if (slot < 0 || static_cast<uint32_t>(slot) >= t.capacity || t.slots[slot] != object) return;
    t.slots[slot] = nullptr;
    if (t.freeSlotCount < t.capacity) t.freeSlots[t.freeSlotCount++] = static_cast<uint32_t>(slot);
    if (static_cast<uint32_t>(slot) < t.scanPos) t.scanPos = static_cast<uint32_t>(slot);
    t.count -= 1;
    object->tableSlot = -1;
}

void ObjectTable_Release()
{
    MEM_FREE(g_ObjectTable.slots);
    MEM_FREE(g_ObjectTable.freeSlots);
    g_ObjectTable = {};
    g_GCRangeMin = g_GCRangeMax = 0;
}
