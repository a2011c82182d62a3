#pragma once
// Making collector objects: entering them in the object table, plain objects on demand, and
// the lists on which the collector's thread leaves work for the main thread.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Code/RValuePool.h"

class QBObjectBase;

// What every concrete constructor does once the base is built: enter the object table.
void GCObject_Enter(QBObjectBase* object);

// A new plain object of the given kind. With flat slots it gets slotCount cells, each
// holding payload 0 and initKind.
QBObjectBase* GCObject_Alloc(uint32_t slotCount, uint32_t initKind, int32_t kind, bool withFlatSlots);

// A member cell whose String or Array value the main thread releases; returnCell says whether
// the cell then goes back to the pool.
struct GCDeferredRelease {
    RValue* cell;
    uint8_t returnCell;
};

struct GCDeferredLists {
    GCDeferredRelease* releases = nullptr;
    int32_t releaseCount = 0;
    int32_t releaseCapacity = 0;
    // Cells returned while freeing on the collector's thread.
    RValuePoolBatch cells = {nullptr, nullptr, 0};
};

void GCDeferredLists_AddRelease(GCDeferredLists* lists, RValue* cell, bool returnCell);
