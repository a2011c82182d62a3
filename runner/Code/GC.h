#pragma once
// The collector's object table and its write barrier. The collector itself is not running yet:
// it counts as disabled, so the barrier and the write targets do nothing and nothing is freed.
#include <cstdint>

class QBObjectBase;

struct GCObjectTable {
    QBObjectBase** slots;
    uint32_t capacity;
    uint32_t count;
    uint32_t scanPos;
    uint32_t* freeSlots;
    uint32_t freeSlotCount;
};
extern GCObjectTable g_ObjectTable;
extern bool g_GCEnabled;

// Slots of the collection in progress, [rangeMin, rangeMax); empty when no collection runs.
extern int32_t g_GCRangeMin;
extern int32_t g_GCRangeMax;

uint32_t GC_GetEpoch();

// Enters the object in the table; answers its slot.
int32_t ObjectTable_Add(QBObjectBase* object);
// Frees the object's table slot (the object itself is untouched); tableSlot becomes -1.
void ObjectTable_FreeSlot(QBObjectBase* object);

void GC_WriteBarrier(QBObjectBase* parent, QBObjectBase* child);
QBObjectBase* GC_PushWriteTarget(QBObjectBase* object);
void GC_PopWriteTarget();
int GC_PopWriteTargets(int n);
QBObjectBase* GC_GetWriteTarget();
