#include "runner/Code/GC.h"

#include <cstring>

#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"

GCObjectTable g_ObjectTable = {};
bool g_GCEnabled = false;
int32_t g_GCRangeMin = 0;
int32_t g_GCRangeMax = 0;

namespace {
uint32_t s_epoch = 1;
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

bool InRange(uint32_t slot)
{
    return g_GCRangeMax > g_GCRangeMin && static_cast<int64_t>(slot) >= g_GCRangeMin &&
           static_cast<int64_t>(slot) < g_GCRangeMax;
}
}  // namespace

uint32_t GC_GetEpoch() { return s_epoch; }

int32_t ObjectTable_Add(QBObjectBase* object)
{
    GCObjectTable& t = g_ObjectTable;
    if (t.capacity == 0) Table_Grow(kInitialTableSlots);
    bool ranged = g_GCRangeMax > g_GCRangeMin;
    uint32_t rangeMin = ranged ? static_cast<uint32_t>(g_GCRangeMin) : 0;
    uint32_t rangeMax = ranged ? static_cast<uint32_t>(g_GCRangeMax) : 0;
    uint32_t excluded = rangeMax - rangeMin;
    if (t.count >= t.capacity - excluded) Table_Grow((t.capacity + excluded) * 3 / 2);

    int64_t found = -1;
    while (t.freeSlotCount > 0) {
        uint32_t s = t.freeSlots[--t.freeSlotCount];
        if (s < t.capacity && !InRange(s) && !t.slots[s]) { found = s; break; }
    }
    if (found < 0) {
        uint32_t end = ranged && rangeMin < t.capacity ? rangeMin : t.capacity;
        for (uint32_t s = t.scanPos; s < end; ++s)
            if (!t.slots[s]) { found = s; break; }
    }
    if (found < 0) {
        uint32_t start = rangeMax > t.scanPos ? rangeMax : t.scanPos;
        int64_t steps = static_cast<int64_t>(t.capacity) - start - excluded + rangeMax;
        uint32_t s = start;
        for (int64_t i = 0; i < steps; ++i) {
            if (s >= t.capacity) s = 0;
            if (!t.slots[s] && !InRange(s)) { found = s; break; }
            ++s;
        }
    }
    if (found < 0) {
        uint32_t end = t.scanPos < t.capacity ? t.scanPos : t.capacity;
        for (uint32_t s = rangeMax; s < end; ++s)
            if (!t.slots[s]) { found = s; break; }
    }
    if (found < 0) return -1;
    t.slots[found] = object;
    t.count += 1;
    t.scanPos = static_cast<uint32_t>(found);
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

// A disabled collector answers every entry point at once.
void GC_WriteBarrier(QBObjectBase*, QBObjectBase*) {}
QBObjectBase* GC_PushWriteTarget(QBObjectBase* object) { return object; }
void GC_PopWriteTarget() {}
int GC_PopWriteTargets(int) { return 0; }
QBObjectBase* GC_GetWriteTarget() { return nullptr; }
