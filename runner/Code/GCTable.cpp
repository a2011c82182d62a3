// The object table: its slots and their per-slot notes, objects entering it, and the
// generations' records.
#include <cstring>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/GCInternal.h"

using namespace gccycle;

namespace gccycle {
constexpr uint32_t kInitialTableSlots = 128;

void Table_Grow(uint32_t newCapacity)
{
    GCObjectTable& t = s_table;
    uint32_t old = t.capacity;
    t.slots = static_cast<QBObjectBase**>(MEM_REALLOC(t.slots, newCapacity * sizeof(QBObjectBase*)));
    t.freeSlots = static_cast<uint32_t*>(MEM_REALLOC(t.freeSlots, newCapacity * sizeof(uint32_t)));
    std::memset(t.slots + old, 0, (newCapacity - old) * sizeof(QBObjectBase*));
    const uint32_t oldWords = (old + 31) / 32, newWords = (newCapacity + 31) / 32;
    for (uint32_t** bits : {&s_gc.older, &s_gc.mayDispose}) {
        *bits = static_cast<uint32_t*>(MEM_REALLOC(*bits, newWords * sizeof(uint32_t)));
        std::memset(*bits + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
    }
    // The lowest new slot ends on top of the stack.
    for (uint32_t s = newCapacity; s-- > old;) t.freeSlots[t.freeSlotCount++] = s;
    t.capacity = newCapacity;
}

void FreeSlotAt(QBObjectBase* object, int32_t slot)
{
    GCObjectTable& t = s_table;
    t.slots[slot] = nullptr;
    NoteGeneration(slot, 0);
    NoteMayDisposeAt(slot, false);
    if (t.freeSlotCount < t.capacity) t.freeSlots[t.freeSlotCount++] = static_cast<uint32_t>(slot);
    if (static_cast<uint32_t>(slot) < t.scanPos) t.scanPos = static_cast<uint32_t>(slot);
    t.count -= 1;
    CountIn(object->generation, -1);
    object->tableSlot = -1;
}

// Frees the table's storage; the objects in it are the caller's.
void ReleaseTable()
{
    MEM_FREE(s_table.slots);
    MEM_FREE(s_table.freeSlots);
    MEM_FREE(s_gc.older);
    s_gc.older = nullptr;
    MEM_FREE(s_gc.mayDispose);
    s_gc.mayDispose = nullptr;
    s_table = {};
}
}  // namespace gccycle

void ObjectTable_Make()
{
    if (s_table.capacity == 0) Table_Grow(kInitialTableSlots);
}

// Objects made while a collection runs take any free slot, also one inside the collection's
// range, and count as marked by it: they survive that collection, and what is stored into them
// meets the barrier as a store into a marked object. Keeping them out of the range instead
// would push every such object above it, so that the young range, and the table with it,
// grew without end while collections run across frames.
int32_t ObjectTable_Add(QBObjectBase* object)
{
    GCObjectTable& t = s_table;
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
    CountIn(object->generation, 1);
    s_gc.entered += 1;
    t.scanPos = static_cast<uint32_t>(found);
    if (s_gc.inProgress && InRange(static_cast<int32_t>(found))) {
        object->visitEpoch = s_gc.epoch;
        if ((found >> 5) < s_gc.bitmapWords) s_gc.bitmap[found >> 5] |= 1u << (found & 31);
    }
    return static_cast<int32_t>(found);
}

void ObjectTable_FreeSlot(QBObjectBase* object)
{
    int32_t slot = object->tableSlot;
    if (slot < 0 || static_cast<uint32_t>(slot) >= s_table.capacity || s_table.slots[slot] != object) return;
    FreeSlotAt(object, slot);
}

void GCObject_Enter(QBObjectBase* object)
{
    object->tableSlot = ObjectTable_Add(object);
    object->creationEpoch = s_gc.epoch;
    if (!g_GCEnabled) return;
    const int32_t generation = GC_GetNewObjectGeneration();
    if (object->tableSlot >= 0) CountMove(object->generation, generation);
    object->generation = generation;
    if (object->tableSlot < 0) return;
    s_generations[object->generation].AddSlot(object->tableSlot);
    NoteGeneration(object->tableSlot, object->generation);
    if (object->flags & OBJECT_FLAG_MAY_DISPOSE) NoteMayDisposeAt(object->tableSlot, true);
}

void GC_NoteMayDispose(QBObjectBase* object)
{
    if (object->flags & OBJECT_FLAG_MAY_DISPOSE) return;
    object->flags |= OBJECT_FLAG_MAY_DISPOSE;
    // The objects that were given it as prototype are not known one by one.
    if (object->flags & OBJECT_FLAG_PROTOTYPE) s_gc.inheritWalk = true;
    const int32_t slot = object->tableSlot;
    if (static_cast<uint32_t>(slot) < s_table.capacity && s_table.slots[slot] == object) NoteMayDisposeAt(slot, true);
}

void GCGenerations_Make()
{
    for (GCGeneration& g : s_generations) g.Set();
}

GCGeneration* GC_GetGeneration(int generation)
{
    return generation >= 0 && generation < GC_GENERATIONS ? &s_generations[generation] : nullptr;
}

void GCObjectSet_Add(GCGeneration* generation, QBObjectBase* object)
{
    if (!generation || !object) return;
    object->flags |= OBJECT_FLAG_HELD_BY_OLDER;
    generation->Remember(object);
}
