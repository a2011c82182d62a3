/*
 * Makes plain objects and enters objects in the collector's table. GCObject_Alloc takes a pooled
 * object of the kind, wiped by Reuse, or constructs one, sees to its flat cells and passes it to
 * GCObject_Enter for its slot, epoch and generation. The deferred lists stand apart: growing
 * arrays in which frees done on the collector's thread leave work for the main thread.
 */
#include "runner/Code/GCAlloc.h"

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"

// The creation epoch is stamped even with the collector off, while generation and slot range are
// then left alone. The range has to cover the new slot because a collection takes its bounds from
// the ranges of its generations.
void GCObject_Enter(QBObjectBase* object)
{
    object->tableSlot = ObjectTable_Add(object);
    object->creationEpoch = GC_GetEpoch();
    if (!g_GCEnabled) return;
    object->generation = GC_GetNewObjectGeneration();
    if (object->tableSlot >= 0) g_GCGenerations[object->generation].AddSlot(object->tableSlot);
}

namespace {
void StampSlots(QBObjectBase* object, uint32_t from, uint32_t to, uint32_t initKind)
{
    for (uint32_t i = from; i < to; ++i) {
        object->slots[i].v64 = 0;
        object->slots[i].flags = 0;
        object->slots[i].kind = initKind;
    }
}

// Existing cells are kept when they suffice: with capacity 8 and 3 slots wanted, capacity stays 8
// and only the first 3 cells are stamped.
QBObjectBase* Reuse(QBObjectBase* object, uint32_t slotCount, uint32_t initKind, int32_t kind, bool withFlatSlots)
{
    if (slotCount > object->slotCapacity) {
        if (withFlatSlots && object->slots) {
            object->slots = static_cast<RValue*>(
                MEM_REALLOC(object->slots, static_cast<size_t>(slotCount) * sizeof(RValue)));
        }
        object->slotCapacity = slotCount;
    }
    object->slotCount = slotCount;
    object->initKind = initKind;
    object->kind = kind;
    object->freeNext = nullptr;
    object->outerScope = nullptr;
    object->prototype = nullptr;
    // What the last life set up must not leak into this one.
    object->className = nullptr;
    object->getOwnProperty = nullptr;
    object->deleteProperty = nullptr;
    object->defineOwnProperty = nullptr;
    object->textMark = 0;
    object->lookupCache = nullptr;
    // The last life may have ended in an older generation, and GCObject_Enter sets none while the
    // collector is off.
    object->generation = 0;
    if (object->slots) StampSlots(object, 0, slotCount, initKind);
    return object;
}
}  // namespace

QBObjectBase* GCObject_Alloc(uint32_t slotCount, uint32_t initKind, int32_t kind, bool withFlatSlots)
{
    QBObjectBase* object = GCFreeList_Pop(kind);
    if (object) {
        Reuse(object, slotCount, initKind, kind, withFlatSlots);
    } else {
        object = new QBObjectBase(slotCount, initKind);
        object->kind = kind;
    }
    if (withFlatSlots && slotCount > 0 && !object->slots) {
        // Cleared and stamped whatever the init kind: a cell left holding stale bytes could
        // pass for a value that needs releasing.
        object->slots = static_cast<RValue*>(MEM_ALLOC(static_cast<size_t>(slotCount) * sizeof(RValue)));
        StampSlots(object, 0, slotCount, initKind);
        object->slotCapacity = slotCount;
    }
    GCObject_Enter(object);
    // Assigned, not or-ed, so flags left from an earlier life go.
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    return object;
}

namespace {
template <class T>
void Append(T** items, int32_t* count, int32_t* capacity, T item)
{
    // Capacity runs 0, 16, 32, 64: the 17th item finds 16 full and doubles it.
    if (*count == *capacity) {
        int32_t grown = *capacity ? *capacity * 2 : 16;
        *items = static_cast<T*>(MEM_REALLOC(*items, static_cast<size_t>(grown) * sizeof(T)));
        *capacity = grown;
    }
    (*items)[(*count)++] = item;
}
}  // namespace

void GCDeferredLists_AddRelease(GCDeferredLists* lists, RValue* cell, bool returnCell)
{
    Append(&lists->releases, &lists->releaseCount, &lists->releaseCapacity,
           GCDeferredRelease{cell, static_cast<uint8_t>(returnCell ? 1 : 0)});
}

void GCDeferredLists_AddArray(GCDeferredLists* lists, RefDynamicArrayOfRValue* array)
{
    Append(&lists->arrays, &lists->arrayCount, &lists->arrayCapacity, array);
}

void GCDeferredLists_AddArrayDrop(GCDeferredLists* lists, RefDynamicArrayOfRValue* array)
{
    Append(&lists->arrayDrops, &lists->arrayDropCount, &lists->arrayDropCapacity, array);
}

// What the entries point to is not freed here, and the reset also forgets the cell batch, so both
// must be dealt with first.
void GCDeferredLists_Free(GCDeferredLists* lists)
{
    MEM_FREE(lists->releases);
    MEM_FREE(lists->arrays);
    MEM_FREE(lists->arrayDrops);
    *lists = GCDeferredLists{};
}
