#pragma once
// The 16-byte value cells that member maps point at. Cells come from the memory manager's
// value-cell bucket in whole pages and are never given back to it; returned cells are kept on
// a free list and handed out again first. Main thread only, except for batches (below).
#include <cstdint>

#include "runner/Code/RValue.h"

// Cells returned on the collector's thread wait here until the main thread links the batch
// into the free list. The batch counts its own cells so that the thread never touches the
// pool's counters.
struct RValuePoolBatch {
    RValue* head;
    RValue* tail;
    int64_t count;
};

// A cell with unspecified contents; null only when no page could be had.
RValue* RValuePool_Alloc();
// Returns a cell: onto the batch when one is given, else onto the pool's free list.
void RValuePool_Free(RValue* cell, RValuePoolBatch* batch);
// Main thread: puts the batch's cells in front of the free list and empties the batch.
void RValuePool_LinkBatch(RValuePoolBatch* batch);
// Bytes of the cells the pool holds ready: never handed out plus returned.
int64_t RValuePool_FreeBytes();
