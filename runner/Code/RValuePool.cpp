#include "runner/Code/RValuePool.h"

#include "runner/Platform/MemoryManager.h"

namespace {
// Free cells link through their payload.
inline RValue* Next(RValue* cell) { return static_cast<RValue*>(cell->ptr); }

struct Pool {
    RValue* freeHead;
    int64_t freeCount;
    RValue* unusedHead;
    int64_t unusedCount;
    int64_t allocatedCount;
};
Pool s_pool = {nullptr, 0, nullptr, 0, 0};

#ifndef PRISMVALE_NO_POOLS
// Takes every cell the bucket has ready, which makes it cut a new page when it has none, so
// that the bucket's own free count never counts the pool's cells a second time.
bool TakePage()
{
    ValueCellBucket& bucket = MemoryManager::ValueCells();
    void* element = bucket.Alloc(false);
    if (!element) return false;
    for (;;) {
        RValue* cell = static_cast<RValue*>(element);
        cell->ptr = s_pool.unusedHead;
        s_pool.unusedHead = cell;
        s_pool.unusedCount += 1;
        if (bucket.FreeCount() == 0) return true;
        element = bucket.Alloc(false);
    }
}
#endif
}  // namespace

// Without pools every cell is a heap block of its own, so that the sanitizers see a cell
// used after its return.
RValue* RValuePool_Alloc()
{
#ifdef PRISMVALE_NO_POOLS
    s_pool.allocatedCount += 1;
    return static_cast<RValue*>(MEM_ALLOC_NOCLEAR(sizeof(RValue)));
#else
    RValue* cell = s_pool.freeHead;
    if (cell) {
        // Returned cells lie wherever their maps were: the next one's link is asked for now, so
        // that the next call does not wait for it.
        s_pool.freeHead = Next(cell);
        __builtin_prefetch(s_pool.freeHead, 1);
        s_pool.freeCount -= 1;
    } else {
        if (!s_pool.unusedHead && !TakePage()) return nullptr;
        cell = s_pool.unusedHead;
        s_pool.unusedHead = Next(cell);
        s_pool.unusedCount -= 1;
    }
    s_pool.allocatedCount += 1;
    return cell;
#endif
}

void RValuePool_Free(RValue* cell, RValuePoolBatch* batch)
{
    if (batch) {
        cell->ptr = batch->head;
        if (!batch->head) batch->tail = cell;
        batch->head = cell;
        batch->count += 1;
        return;
    }
#ifdef PRISMVALE_NO_POOLS
    MEM_FREE(cell);
#else
    cell->ptr = s_pool.freeHead;
    s_pool.freeHead = cell;
    s_pool.freeCount += 1;
#endif
}

void RValuePool_LinkBatch(RValuePoolBatch* batch)
{
    if (!batch->head) return;
#ifdef PRISMVALE_NO_POOLS
    for (RValue* cell = batch->head; cell;) {
        RValue* next = Next(cell);
        MEM_FREE(cell);
        cell = next;
    }
#else
    batch->tail->ptr = s_pool.freeHead;
    s_pool.freeHead = batch->head;
    s_pool.freeCount += batch->count;
#endif
    *batch = {nullptr, nullptr, 0};
}

// Also the memory report's hook: these bytes are held by the pool, not in use.
int64_t RValuePool_FreeBytes() { return (s_pool.unusedCount + s_pool.freeCount) * static_cast<int64_t>(sizeof(RValue)); }
