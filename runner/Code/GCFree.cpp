// Where collector objects come from and go: the per-kind free lists of plain objects, freeing on
// the main thread, and the collector thread with the hand-off through which it frees what the
// sweep gives it and leaves work for the main thread.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <typeinfo>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/GCInternal.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Thread.h"
#include "runner/Platform/Timing.h"

namespace {
constexpr int kObjectKinds = 23;

// Per-kind free lists of the main thread; objects link through freeNext.
QBObjectBase* s_freeLists[kObjectKinds] = {};

// What was freed but must wait to be deleted, in memory-manager storage.
template <class T>
struct DeleteLater {
    T** items;
    int32_t count;
    int32_t capacity;

    void Add(T* item) { GC_Append(items, count, capacity, item, 64); }
    void DeleteDownTo(int32_t keep)
    {
        while (count > keep) delete items[--count];
    }
    // The idle work's deletion: false once past the budget since start (the clock read every
    // eighth of `deleted`, which counts on across lists).
    bool DeleteWithin(int64_t& deleted, int64_t start, int64_t budget)
    {
        while (count > 0) {
            delete items[--count];
            if ((++deleted & 7) == 0 && Timing_GetMicros() - start > budget) return false;
        }
        return true;
    }
    void DeleteAll()
    {
        DeleteDownTo(0);
        MEM_FREE(items);
        *this = {};
    }
    // Takes the first n items of `from` (all, when n is its count).
    void TakeOldest(DeleteLater& from, int32_t n)
    {
        if (n <= 0) return;
        if (count == 0 && n == from.count) {
            std::swap(*this, from);
            return;
        }
        for (int32_t i = 0; i < n; ++i) Add(from.items[i]);
        std::memmove(from.items, from.items + n, static_cast<size_t>(from.count - n) * sizeof(T*));
        from.count -= n;
    }
    void TakeAll(DeleteLater& from) { TakeOldest(from, from.count); }
};
// Member maps of objects the sweep freed on the main thread, emptied of their cells. Deleting a
// map is most of what freeing a struct costs, so it waits for the frame's idle time, or at the
// latest for the next sweep.
DeleteLater<MemberMap> s_sweptMaps = {};
// Arrays of main-thread sweeps that have ended. Under heavy garbage a frame has no idle time,
// and deleting a whole sweep's arrays in its last slice made that slice the frame's longest.
DeleteLater<RefDynamicArrayOfRValue> s_sweptArrays = {};
constexpr int32_t kArraysShare = 8;
constexpr int32_t kLeastArraysDeleted = 64;
constexpr int32_t kLeastArraysDeletedInTime = 8;
// Past this many waiting, a slice deletes its share whatever the time.
constexpr int32_t kMostArraysWaiting = 65536;

// The hand-off to the collector thread. Sweeps fill `next`; once the thread is idle the main
// thread takes what the last batch left, swaps `next` in as the batch and raises submitted; the
// thread frees the batch, fills its own lists and the deferred lists and then raises done. The
// main thread touches the batch and those lists only while done equals submitted.
struct HandOff {
    QBObjectBase** batch;
    int32_t batchCapacity;
    int32_t batchSize;
    QBObjectBase** next;
    int32_t nextCount;
    int32_t nextCapacity;
    // The collections whose sweeps queued the oldest object in `next` and the newest in the
    // batch: an array one sweep freed can only be named by what that sweep or an earlier one
    // freed.
    uint32_t nextOldest;
    uint32_t nextNewest;
    uint32_t batchNewest;
    std::atomic<int32_t> submitted;
    std::atomic<int32_t> done;
    QBObjectBase* listHead[kObjectKinds];
    QBObjectBase* listTail[kObjectKinds];
    GCDeferredLists deferred;
    // Arrays of earlier batches that nothing can reach any more, deleted by the thread after
    // the batch: deleting cold arrays cost the main thread ~100-400 ns each, and a game that
    // makes 5 000 a frame has no frame time for that.
    DeleteLater<RefDynamicArrayOfRValue> arrays;
    std::atomic<int64_t> lastFreeTime;
};
HandOff s_handOff = {};

// Arrays the thread's batches freed, deleted only once the sweep that freed them has ended and
// what it and earlier sweeps queued or left to drop is done: a later batch of those (or a method
// reference the main thread frees) may still drop a reference to one of them, as the main-thread
// sweep's held arrays allow for. What later sweeps free cannot name them.
DeleteLater<RefDynamicArrayOfRValue> s_heldArrays = {};
// Held arrays that nothing can reach any more, for the thread's next hand-off.
DeleteLater<RefDynamicArrayOfRValue> s_threadArrays = {};

// References the thread's batches left to drop that the main thread has yet to drop, taken out
// of the hand-off so that the thread's next batch does not wait for them.
GCDeferredLists s_pendingReleases = {};
constexpr int32_t kLeastReleasesInTime = 256;
// Without idle time a slice drops at least this share of them, whatever the time.
constexpr int32_t kReleasesShare = 4;
// The batches whose references are still to drop, oldest first, with the collection whose sweep
// queued the newest object of each. Older batches' references lie above newer ones' and are
// dropped first, so that the arrays their sweeps freed may go while newer ones still wait.
struct ReleaseBatch {
    int32_t count;
    uint32_t newest;
};
std::vector<ReleaseBatch> s_releaseBatches;
// The batches whose arrays are held, oldest first (their arrays lie from the bottom of the list).
std::vector<ReleaseBatch> s_heldBatches;
void ProcessFreeLists(int64_t until, bool whatever = false);
void DropPendingReleases(int64_t until, bool whatever = false);

struct ThreadUse {
    bool wanted = true;
    bool requested = true;
    // Sweeps in a row that found the thread still freeing the last batch.
    int32_t busySweeps = 0;
    // The sweep under way frees on the main thread: the thread has fallen behind the game.
    bool mainSweep = false;
    // The use was turned off while the thread still had objects to free or references to leave:
    // those may name arrays that main-thread sweeps free from then on, which are not deleted
    // until all of it is done (SweptArraysMayGo).
    bool workLeft = false;
};
constinit ThreadUse s_use{};

Thread* s_thread = nullptr;
std::atomic<int> s_framesPerSecond{60};
// Tests hold the thread to see what a slice does while a batch is still being freed.
std::atomic<bool> s_hold{false};

bool ThreadIdle()
{
    return s_handOff.done.load(std::memory_order_acquire) == s_handOff.submitted.load(std::memory_order_relaxed);
}

// Whether anything handed to the thread may still drop an array reference: a batch it is
// freeing, objects waiting for the next, what its last batch left or the references still to drop.
bool ThreadHasWork()
{
    const HandOff& h = s_handOff;
    return !ThreadIdle() || h.nextCount > 0 || h.deferred.releaseCount > 0 || h.deferred.arrayDropCount > 0 ||
           s_pendingReleases.releaseCount > 0;
}

// Whether the arrays of ended main-thread sweeps may be deleted. Every slice hands the thread
// what waits and drops what it left (GCFree_SubmitWhenIdle), so this comes true within a few
// slices of the thread finishing its last batch.
bool SweptArraysMayGo()
{
    if (s_use.workLeft && !ThreadHasWork()) s_use.workLeft = false;
    return !s_use.workLeft;
}

bool IsPooledKind(int32_t kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_SCRIPTREF ||
           kind == OBJECT_KIND_ACCESSOR;
}

void Push(QBObjectBase** head, QBObjectBase** tail, QBObjectBase* object)
{
    object->outerScope = nullptr;
    object->freeNext = *head;
    *head = object;
    if (tail && !*tail) *tail = object;
}

// Pooled objects lie wherever they were freed, and making one writes the object, then reads its
// member map and the map's elements and takes its spare cells, each a miss waiting on the one
// before. So each pop asks for the object two ahead, the map and first spare cell one ahead and
// the elements and second spare cell of the next: one step apart (a whole object's making), each
// has arrived by the time the next read needs it. Forced
// inline: a call to a function that only prefetches counts as pure, and the compiler drops it.
[[gnu::always_inline]] inline void PrefetchObject(const QBObjectBase* object)
{
    const char* at = reinterpret_cast<const char*>(object);
    for (size_t offset = 0; offset < sizeof(QBObjectBase); offset += 64) __builtin_prefetch(at + offset, 1);
}

[[gnu::always_inline]] inline void PrefetchAhead(const QBObjectBase* next)
{
    if (!next) return;
    if (const QBObjectBase* second = next->freeNext) {
        if (second->freeNext) PrefetchObject(second->freeNext);
        if (second->members) __builtin_prefetch(second->members);
        if (second->spareCells) __builtin_prefetch(second->spareCells, 1);
    }
    if (const RValue* spare = next->spareCells)
        if (spare->ptr) __builtin_prefetch(spare->ptr, 1);
    if (MemberMap* map = next->members) {
        const char* elements = reinterpret_cast<const char*>(map->Elements());
        const size_t bytes = std::min<size_t>(map->Size() * sizeof(MemberMap::Element), 256);
        for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(elements + offset, 1);
    }
}

QBObjectBase* Pop(int32_t kind)
{
    if (kind < 0 || kind >= kObjectKinds) return nullptr;
    QBObjectBase* object = s_freeLists[kind];
    if (!object) return nullptr;
    s_freeLists[kind] = object->freeNext;
    PrefetchAhead(object->freeNext);
    object->freeNext = nullptr;
    object->outerScope = nullptr;
    return object;
}

void StampSlots(QBObjectBase* object, uint32_t from, uint32_t to, uint32_t initKind)
{
    for (uint32_t i = from; i < to; ++i) {
        object->slots[i].v64 = 0;
        object->slots[i].flags = 0;
        object->slots[i].kind = initKind;
    }
}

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
    object->generation = 0;
    if (object->slots) StampSlots(object, 0, slotCount, initKind);
    return object;
}
}  // namespace

QBObjectBase* GCObject_Alloc(uint32_t slotCount, uint32_t initKind, int32_t kind, bool withFlatSlots)
{
    QBObjectBase* object = Pop(kind);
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
    // Before it enters: the table takes the dispose flag from it.
    object->flags = OBJECT_FLAG_EXTENSIBLE | (object->flags & OBJECT_FLAG_REMEMBERED);
    GCObject_Enter(object);
    return object;
}

namespace {
// A plain object that holds nothing: no members, no flat slots, no weak references.
bool HoldsNothing(const QBObjectBase* object)
{
    return (!object->members || object->members->Used() == 0) && !object->slots && !object->weakRefs &&
           object->weakRefCount == 0 && typeid(*object) == typeid(QBObjectBase);
}
}  // namespace

void GCObject_FreeNow(QBObjectBase* object, bool keepMap)
{
    if (object->kind == OBJECT_KIND_SCRIPTREF) {
        ObjectTable_FreeSlot(object);
        object->ClearWeakRefs();
        delete object;
        return;
    }
    ObjectTable_FreeSlot(object);
    object->generation = 0;
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = OBJECT_FLAG_EXTENSIBLE | (object->flags & OBJECT_FLAG_REMEMBERED);
    if (IsPooledKind(object->kind)) {
        // The sweep's common case: Free would only clear the slot counts of such an object, and
        // the calls it takes cost as much as the rest of the freeing.
        if (HoldsNothing(object) && (!object->members || MemberMapKept(object->members))) {
            object->slotCount = 0;
            object->slotCapacity = 0;
        } else {
            object->Free(keepMap);
        }
        Push(&s_freeLists[object->kind], nullptr, object);
        return;
    }
    // Every weak reference loses its target before the object is deleted.
    object->ClearWeakRefs();
    object->Free(keepMap);
}

void GCFree_FreeSwept(QBObjectBase* object)
{
    if (object->kind != OBJECT_KIND_SCRIPTREF && IsPooledKind(object->kind) && object->members) {
        MemberMap* map = object->members;
        // Stops at the last member rather than at the end of the map.
        MemberMap::Element* elements = map->Elements();
        const bool kept = MemberMapKept(map);
        for (uint32_t i = 0, left = map->Used(); left > 0 && i < map->Size(); ++i) {
            if (elements[i].hash == 0) continue;
            left -= 1;
            RValue* cell = elements[i].value;
            RValue_Free(cell);
            *cell = RValue_Undefined();
            if (kept)
                object->KeepSpareCell(cell);
            else
                RValuePool_Free(cell, nullptr);
        }
        if (kept) {
            map->Clear();
        } else {
            object->members = nullptr;
            s_sweptMaps.Add(map);
        }
    }
    GCObject_FreeNow(object, false);
}

void GCFree_DeleteSweptMaps(int32_t keep)
{
    s_sweptMaps.DeleteDownTo(keep);
}

void GCFree_DeleteArrayLater(RefDynamicArrayOfRValue* array)
{
    // What the busy thread frees, or left to drop, may name it: it is held as the thread's own
    // arrays are, until its sweep's and earlier sweeps' share of that is done. Held until the
    // thread had nothing left at all, the arrays of a game the thread cannot keep up with piled
    // up by the game's rate.
    if (s_use.mainSweep && ThreadHasWork()) {
        const uint32_t epoch = GC_GetEpoch();
        if (s_heldBatches.empty() || s_heldBatches.back().newest != epoch) s_heldBatches.push_back({0, epoch});
        s_heldBatches.back().count += 1;
        s_heldArrays.Add(array);
        return;
    }
    // A reference the thread left may name an array an ended sweep freed since: it is dropped
    // before that array can be deleted. (Only once the thread's use was turned off.)
    if (s_pendingReleases.releaseCount > 0) DropPendingReleases(INT64_MAX);
    s_sweptArrays.Add(array);
}

void GCFree_DeleteArraysShare(int64_t until, bool whatever)
{
    if (!SweptArraysMayGo()) return;
    const int32_t deleted = s_sweptArrays.count / kArraysShare + kLeastArraysDeleted;
    const int32_t keep = s_sweptArrays.count > deleted ? s_sweptArrays.count - deleted : 0;
    // Arrays long swept are cold, and a share of them cost a slice milliseconds. But without
    // idle time nothing else deletes them: bounded by the time alone, 5 000 arrays a frame piled
    // up by the million.
    if (whatever || s_sweptArrays.count > kMostArraysWaiting) s_sweptArrays.DeleteDownTo(keep);
    s_sweptArrays.DeleteDownTo(std::max(keep, s_sweptArrays.count - kLeastArraysDeletedInTime));
    while (s_sweptArrays.count > keep && Timing_GetMicros() < until) s_sweptArrays.DeleteDownTo(s_sweptArrays.count - 1);
}

namespace {
void DeleteList(QBObjectBase** head)
{
    while (QBObjectBase* object = *head) {
        *head = object->freeNext;
        delete object;
    }
}
}  // namespace

void GCObject_FreePooled()
{
    for (QBObjectBase*& head : s_freeLists) DeleteList(&head);
    GCFree_DeleteSweptMaps();
    s_sweptArrays.DeleteDownTo(0);
    s_threadArrays.DeleteDownTo(0);
}

bool GCFree_SubmitWhenIdle(int64_t until, bool whatever)
{
    if (!ThreadIdle()) return false;
    // It kept up: only sweeps that find it busy from one of these hand-offs to the next count.
    s_use.busySweeps = 0;
    ProcessFreeLists(until, whatever);
    HandOff& h = s_handOff;
    if (h.nextCount == 0 && s_threadArrays.count == 0) return true;
    std::swap(h.batch, h.next);
    std::swap(h.batchCapacity, h.nextCapacity);
    h.batchSize = h.nextCount;
    h.batchNewest = h.nextNewest;
    h.nextCount = 0;
    std::swap(h.arrays, s_threadArrays);
    h.submitted.fetch_add(1, std::memory_order_release);
    return true;
}

int64_t Run_FreePooledObjects(int64_t budget)
{
    // What the slices left of the collection in progress comes first: the pooled objects can
    // wait, the garbage in the table only grows.
    if (budget > 0) {
        budget = GC_RunIdleWork(budget);
        if (budget == 0) return 0;
    }
    // The thread's lists are its own until it is idle; the main lists stay with the main
    // thread, but deleting beside a busy thread only fights it for the allocator.
    const int64_t start = Timing_GetMicros();
    if (!GCFree_SubmitWhenIdle(start + std::max<int64_t>(budget, 0)) || !ThreadIdle()) return budget;
    int64_t deleted = 0;
    // Swept maps first: what is left of them the next sweep deletes, inside the slice.
    if (!s_sweptMaps.DeleteWithin(deleted, start, budget) ||
        (SweptArraysMayGo() && !s_sweptArrays.DeleteWithin(deleted, start, budget)))
        return 0;
    for (QBObjectBase*& head : s_freeLists) {
        while (QBObjectBase* object = head) {
            head = object->freeNext;
            delete object;
            if ((++deleted & 7) == 0 && Timing_GetMicros() - start > budget) return 0;
        }
    }
    int64_t left = budget - (Timing_GetMicros() - start);
    return left > 0 ? left : 0;
}

void GCDeferredLists_AddRelease(GCDeferredLists* lists, RValue* cell, bool returnCell)
{
    GC_Append(lists->releases, lists->releaseCount, lists->releaseCapacity,
              GCDeferredRelease{cell, static_cast<uint8_t>(returnCell ? 1 : 0)}, 16);
}

void GCDeferredLists_AddArray(GCDeferredLists* lists, RefDynamicArrayOfRValue* array)
{
    GC_Append(lists->arrays, lists->arrayCount, lists->arrayCapacity, array, 16);
}

void GCDeferredLists_AddArrayDrop(GCDeferredLists* lists, RefDynamicArrayOfRValue* array)
{
    GC_Append(lists->arrayDrops, lists->arrayDropCount, lists->arrayDropCapacity, array, 16);
}

void GCDeferredLists_Free(GCDeferredLists* lists)
{
    MEM_FREE(lists->releases);
    MEM_FREE(lists->arrays);
    MEM_FREE(lists->arrayDrops);
    *lists = GCDeferredLists{};
}

namespace {
// Each drop reads a cold cell and then the cold array it names: the cell is asked for
// kCellAhead drops ahead and the array, through the cell arrived by then, kArrayAhead ahead, so
// the misses of several drops overlap.
constexpr int32_t kCellAhead = 16;
constexpr int32_t kArrayAhead = 8;

// Drops the references waiting, from the last: past the first few (or a share of them, whatever
// the time), only until `until`. The cells go back to the pool as each call ends.
void DropPendingReleases(int64_t until, bool whatever)
{
    GCDeferredLists& p = s_pendingReleases;
    const int32_t before = p.releaseCount;
    const int32_t dropped = kLeastReleasesInTime + (whatever ? p.releaseCount / kReleasesShare : 0);
    const int32_t least = p.releaseCount > dropped ? p.releaseCount - dropped : 0;
    for (int32_t i = p.releaseCount; i-- > 0;) {
        if (i < least && (i & 31) == 0 && Timing_GetMicros() >= until) break;
        if (i >= kCellAhead) __builtin_prefetch(p.releases[i - kCellAhead].cell, 1);
        if (i >= kArrayAhead) {
            const RValue* ahead = p.releases[i - kArrayAhead].cell;
            if (RValue_GetKind(ahead) == KIND_ARRAY && ahead->pArray) __builtin_prefetch(&ahead->pArray->refCount, 1);
        }
        RValue* cell = p.releases[i].cell;
        if (RValue_GetKind(cell) == KIND_ARRAY)
            RValue_Free(cell);
        else
            g_ReleaseLog->Output("Invalid rval found in decref list\n");
        *cell = RValue_Unset();
        if (p.releases[i].returnCell) RValuePool_Free(cell, &p.cells);
        p.releaseCount = i;
    }
    RValuePool_LinkBatch(&p.cells);
    for (int32_t left = before - p.releaseCount; left > 0 && !s_releaseBatches.empty();) {
        ReleaseBatch& oldest = s_releaseBatches.front();
        const int32_t taken = std::min(left, oldest.count);
        oldest.count -= taken;
        left -= taken;
        if (oldest.count == 0) s_releaseBatches.erase(s_releaseBatches.begin());
    }
}

void ProcessFreeLists(int64_t until, bool whatever)
{
    if (!ThreadIdle()) return;
    HandOff& h = s_handOff;
    for (int kind = 0; kind < kObjectKinds; ++kind) {
        QBObjectBase* head = h.listHead[kind];
        if (!head) continue;
        QBObjectBase* tail = h.listTail[kind];
        tail->freeNext = s_freeLists[kind];
        s_freeLists[kind] = head;
        h.listHead[kind] = h.listTail[kind] = nullptr;
    }

    GCDeferredLists& d = h.deferred;
    for (int32_t i = 0; i < d.arrayDropCount; ++i) {
        RValue dropped = RValue_Undefined();
        dropped.pArray = d.arrayDrops[i];
        dropped.kind = KIND_ARRAY;
        RValue_Free(&dropped);
    }
    d.arrayDropCount = 0;
    GCDeferredLists& p = s_pendingReleases;
    if (d.releaseCount > 0) s_releaseBatches.push_back({d.releaseCount, h.batchNewest});
    if (p.releaseCount == 0) {
        std::swap(p.releases, d.releases);
        std::swap(p.releaseCount, d.releaseCount);
        std::swap(p.releaseCapacity, d.releaseCapacity);
    } else if (d.releaseCount > 0) {
        // Below the older batches' references.
        const int32_t count = p.releaseCount + d.releaseCount;
        if (count > p.releaseCapacity) {
            p.releaseCapacity = std::max(count, p.releaseCapacity * 2);
            p.releases = static_cast<GCDeferredRelease*>(
                MEM_REALLOC(p.releases, static_cast<size_t>(p.releaseCapacity) * sizeof(GCDeferredRelease)));
        }
        std::memmove(p.releases + d.releaseCount, p.releases, static_cast<size_t>(p.releaseCount) * sizeof(GCDeferredRelease));
        std::memcpy(p.releases, d.releases, static_cast<size_t>(d.releaseCount) * sizeof(GCDeferredRelease));
        p.releaseCount = count;
        d.releaseCount = 0;
    }
    DropPendingReleases(until, whatever);
    const int32_t held = s_heldArrays.count;
    for (int32_t i = d.arrayCount; i-- > 0;) {
        if (!d.arrays[i])
            g_ReleaseLog->Output("NULL array found in free list\n");
        else
            s_heldArrays.Add(d.arrays[i]);
    }
    if (s_heldArrays.count > held) s_heldBatches.push_back({s_heldArrays.count - held, h.batchNewest});
    d.arrayCount = 0;
    // From here on nothing can drop a reference to them: the thread deletes them after its next
    // batch, or once it is gone they join the ended sweeps' arrays, deleted a share a slice and
    // in idle time (one hand-off can bring tens of thousands).
    // Objects queued since, or references left, by later sweeps only do not hold them back: under
    // heavy garbage without idle time some always wait, and the arrays piled up.
    const uint32_t sweeping = GCCycle_Sweeping() ? GC_GetEpoch() : UINT32_MAX;
    const uint32_t queued = h.nextCount > 0 ? h.nextOldest : UINT32_MAX;
    const uint32_t dropping = s_releaseBatches.empty() ? UINT32_MAX : s_releaseBatches.front().newest;
    const uint32_t reached = std::min({sweeping, queued, dropping});
    int32_t ready = 0;
    for (; !s_heldBatches.empty() && s_heldBatches.front().newest < reached; s_heldBatches.erase(s_heldBatches.begin()))
        ready += s_heldBatches.front().count;
    (s_thread ? s_threadArrays : s_sweptArrays).TakeOldest(s_heldArrays, ready);
    RValuePool_LinkBatch(&d.cells);
}
}  // namespace

void GC_ProcessFreeLists() { ProcessFreeLists(INT64_MAX); }

namespace {
constexpr int64_t kLongestInterval = 40000;
constexpr double kSleepShare = 0.7;
constexpr double kSleepSmoothing = 0.02;
// A sweep that finds the thread still freeing leaves its garbage for the next batch; the next one
// in a row frees on the main thread: no more than a sweep's garbage waits behind the batch.
constexpr int32_t kThreadBusySweepLimit = 2;

// The thread's half of freeing one object.
void FreeQueued(QBObjectBase* object, GCDeferredLists* deferred)
{
    int32_t kind = object->kind;
    object->FreeFromCollector(IsPooledKind(kind), deferred);
    if (IsPooledKind(kind)) Push(&s_handOff.listHead[kind], &s_handOff.listTail[kind], object);
}

void FreeBatch()
{
    HandOff& h = s_handOff;
    for (int32_t i = 0; i < h.batchSize; ++i) FreeQueued(h.batch[i], &h.deferred);
    h.arrays.DeleteDownTo(0);
    h.done.store(h.done.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void ThreadMain(Thread* thread)
{
    HandOff& h = s_handOff;
    int64_t previous = -1;
    double previousSleep = 0;
    while (!thread->StopRequested()) {
        const int64_t now = Timing_GetMicros();
        const bool waiting = h.submitted.load(std::memory_order_acquire) != h.done.load(std::memory_order_relaxed);
        int64_t deadline = -1;
        if (previous >= 0) {
            int fps = s_framesPerSecond.load(std::memory_order_relaxed);
            int64_t period = 1000000 / (fps > 1 ? fps : 1);
            int64_t since = now - previous;
            int64_t interval = (!waiting || since >= period) ? period : since;
            if (interval > kLongestInterval) interval = kLongestInterval;
            deadline = now + interval;
        }
        previous = now;
        if (waiting && !s_hold.load(std::memory_order_acquire)) FreeBatch();
        if (deadline < 0) continue;
        const int64_t after = Timing_GetMicros();
        h.lastFreeTime.store(after - now, std::memory_order_relaxed);
        double remaining = static_cast<double>(deadline - after);
        double sleep = previousSleep > remaining * kSleepShare
                           ? remaining * kSleepShare
                           : previousSleep + (remaining - previousSleep) * kSleepSmoothing;
        if (sleep < 0) sleep = 0;
        previousSleep = sleep;
        Timing_Sleep(static_cast<int64_t>(sleep), false);
    }
}
}  // namespace

void GC_StartThread()
{
    if (s_thread) return;
    s_thread = new Thread();
    if (!s_thread->Start(ThreadMain, nullptr, "GC Thread", 1)) {
        delete s_thread;
        s_thread = nullptr;
    }
}

void GC_SetThreadFrameRate(int framesPerSecond) { s_framesPerSecond.store(framesPerSecond, std::memory_order_relaxed); }
int GC_GetThreadFrameRate() { return s_framesPerSecond.load(std::memory_order_relaxed); }
void GC_RequestThreadUse(bool useThread) { s_use.requested = useThread; }

void GC_WaitForThread()
{
    for (;;) {
        while (!ThreadIdle()) sched_yield();
        GC_ProcessFreeLists();
        if (s_handOff.nextCount == 0) return;
        GCFree_SubmitWhenIdle();
    }
}

bool GCFree_ThreadInUse() { return s_use.wanted && s_thread != nullptr; }

bool GCFree_SweepOnThread() { return GCFree_ThreadInUse() && !s_use.mainSweep; }

void GCFree_BeforeSweep(bool finish)
{
    s_use.mainSweep = false;
    if (GCFree_ThreadInUse()) {
        s_use.busySweeps = ThreadIdle() ? 0 : s_use.busySweeps + 1;
        if (finish) {
            s_use.busySweeps = 0;
            GC_WaitForThread();
        } else if (s_use.busySweeps >= kThreadBusySweepLimit) {
            // The game makes garbage faster than the thread frees it. Left in the table until
            // the thread caught up, it grew by the game's rate (to over a million objects); the
            // main thread frees it instead, within the slices' budget, so what the game makes
            // is paid for as it is made.
            s_use.mainSweep = true;
        }
    }
    if (s_use.wanted && !s_use.requested && s_thread && ThreadHasWork()) s_use.workLeft = true;
    s_use.wanted = s_use.requested;
}

void GCFree_Queue(QBObjectBase* object)
{
    HandOff& h = s_handOff;
    h.nextNewest = GC_GetEpoch();
    if (h.nextCount == 0) h.nextOldest = h.nextNewest;
    GC_Append(h.next, h.nextCount, h.nextCapacity, object);
}

int64_t GCFree_LastFreeTime() { return s_handOff.lastFreeTime.load(std::memory_order_relaxed); }

void GCFree_StopThread()
{
    GC_WaitForThread();
    if (s_thread) {
        s_thread->Stop();
        delete s_thread;
        s_thread = nullptr;
    }
    GC_ProcessFreeLists();
    s_sweptArrays.TakeAll(s_threadArrays);
}

void GCFree_Reset()
{
    GCObject_FreePooled();
    // A reset abandons any sweep: nothing will drop a reference to these any more.
    s_heldArrays.DeleteAll();
    s_heldBatches.clear();
    s_releaseBatches.clear();
    s_sweptArrays.DeleteAll();
    s_threadArrays.DeleteAll();
    MEM_FREE(s_sweptMaps.items);
    s_sweptMaps = {};
    HandOff& h = s_handOff;
    GCDeferredLists_Free(&h.deferred);
    h.arrays.DeleteAll();
    GCDeferredLists_Free(&s_pendingReleases);
    MEM_FREE(h.batch);
    MEM_FREE(h.next);
    h.batch = h.next = nullptr;
    h.batchCapacity = h.batchSize = h.nextCount = h.nextCapacity = 0;
    h.nextOldest = h.nextNewest = h.batchNewest = 0;
    s_use = ThreadUse{};
}

void GCFree_SetAside(bool aside)
{
    static QBObjectBase* s_asideLists[kObjectKinds];
    static ThreadUse s_asideUse;
    static DeleteLater<RefDynamicArrayOfRValue> s_asideHeld;
    static std::vector<ReleaseBatch> s_asideHeldBatches;
    // What the thread was handed and the swept maps belong to no collector: they go now
    // rather than be kept aside.
    GC_WaitForThread();
    GCFree_DeleteSweptMaps();
    s_sweptArrays.DeleteDownTo(0);
    s_threadArrays.DeleteDownTo(0);
    if (aside) {
        std::copy(std::begin(s_freeLists), std::end(s_freeLists), s_asideLists);
        std::fill(std::begin(s_freeLists), std::end(s_freeLists), nullptr);
        s_asideUse = s_use;
        s_use = ThreadUse{};
        s_asideHeld = s_heldArrays;
        s_heldArrays = {};
        s_asideHeldBatches.swap(s_heldBatches);
        s_heldBatches.clear();
    } else {
        std::copy(std::begin(s_asideLists), std::end(s_asideLists), s_freeLists);
        s_use = s_asideUse;
        s_heldArrays.DeleteAll();
        s_heldArrays = s_asideHeld;
        s_asideHeld = {};
        s_heldBatches.swap(s_asideHeldBatches);
        s_asideHeldBatches.clear();
    }
}

QBObjectBase* GCTest_FreeList(int32_t kind) { return kind >= 0 && kind < kObjectKinds ? s_freeLists[kind] : nullptr; }
GCDeferredLists* GCTest_DeferredLists() { return &s_handOff.deferred; }
bool GCTest_ThreadIdle() { return ThreadIdle(); }
void GCTest_HoldThread(bool hold) { s_hold.store(hold, std::memory_order_release); }
GCTestThreadUse GCTest_ThreadUse() { return {s_use.requested, s_use.wanted}; }
int32_t GCTest_SweptArraysWaiting() { return s_sweptArrays.count; }
int32_t GCTest_ArraysHeldBack() { return s_heldArrays.count; }
int32_t GCTest_ArraysForThread() { return s_threadArrays.count + (ThreadIdle() ? s_handOff.arrays.count : 0); }
