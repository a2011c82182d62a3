#pragma once
// Making collector objects: entering them in the object table, plain objects from the per-kind
// free lists, and the lists on which the collector's thread leaves work for the main thread.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Code/RValuePool.h"

class QBObjectBase;
class RefDynamicArrayOfRValue;

// What every concrete constructor does once the base is built: enter the object table and,
// with the collector enabled, take the new-object generation and widen its slot range.
void GCObject_Enter(QBObjectBase* object);

// Whether the sweep in progress is yet to free the object, found unreachable: nothing may
// hand it out again (a weak reference reads as if it were gone).
bool GC_IsCondemned(const QBObjectBase* object);

// A plain object of the given kind, reused from its kind's free list when one is there. With
// flat slots it gets slotCount cells, each holding payload 0 and initKind.
QBObjectBase* GCObject_Alloc(uint32_t slotCount, uint32_t initKind, int32_t kind, bool withFlatSlots);

// A member cell whose Array value the main thread releases; returnCell says whether the cell
// then goes back to the pool.
struct GCDeferredRelease {
    RValue* cell;
    uint8_t returnCell;
};

struct GCDeferredLists {
    GCDeferredRelease* releases = nullptr;
    int32_t releaseCount = 0;
    int32_t releaseCapacity = 0;
    // Arrays freed on the thread, deleted by the main thread after the releases.
    RefDynamicArrayOfRValue** arrays = nullptr;
    int32_t arrayCount = 0;
    int32_t arrayCapacity = 0;
    // Arrays that lost a reference held in a flat slot freed on the thread: the main thread
    // changes array counts too, so the thread only notes the drop.
    RefDynamicArrayOfRValue** arrayDrops = nullptr;
    int32_t arrayDropCount = 0;
    int32_t arrayDropCapacity = 0;
    // Cells returned while freeing on the collector's thread.
    RValuePoolBatch cells = {nullptr, nullptr, 0};
};

void GCDeferredLists_AddRelease(GCDeferredLists* lists, RValue* cell, bool returnCell);
void GCDeferredLists_AddArray(GCDeferredLists* lists, RefDynamicArrayOfRValue* array);
void GCDeferredLists_AddArrayDrop(GCDeferredLists* lists, RefDynamicArrayOfRValue* array);
// Releases the storage of the lists themselves.
void GCDeferredLists_Free(GCDeferredLists* lists);
