#pragma once
// State shared by the collector's files (GC*.cpp) and its tests.
#include <atomic>
#include <cstdint>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Platform/RobinHoodMap.h"

class QBObjectBase;
class RefDynamicArrayOfRValue;

using GCObjectSet = RobinHoodMap<QBObjectBase*, QBObjectBase*>;

constexpr int GC_OBJECT_KINDS = 23;

struct GCGeneration {
    GCObjectSet* rememberedSet;  // made on first use
    QBObjectBase** rootItems;
    int32_t rootCount;
    int32_t rootCapacity;
    int32_t rootGeneration;
    int32_t minSlot;
    int32_t maxSlot;
    int32_t lastFrame;
    int32_t baselineMarked;
    int32_t baselineFreed;
    int32_t marked;
    int32_t freed;
    float freedRatio;
    uint32_t previousMaxAge;
    uint32_t maxAge;
    int32_t baselineGeneration;
    int64_t time;

    GCObjectSet& Set();
    void AddSlot(int32_t slot)
    {
        if (slot < minSlot) minSlot = slot;
        if (slot > maxSlot) maxSlot = slot;
    }
    void ForgetObject(QBObjectBase* object)
    {
        if (rememberedSet) rememberedSet->Remove(object);
    }
    void Reset();
};

struct GCMarkEntry {
    QBObjectBase* object;
    uint8_t force;
};

struct GCState {
    bool automatic;
    bool requested;
    int32_t nextGeneration;
    int32_t frame;
    int32_t lastCollectedGeneration;  // -1 before the first collection
    bool finished;
    bool useThread;
    bool useThreadRequested;
    bool inProgress;
    int32_t collectedGeneration;
    int32_t markLimit;
    bool force;
    uint32_t epoch;
    uint32_t markedCount;
    uint32_t* bitmap;
    uint32_t bitmapWords;
    GCMarkEntry* markStack;
    uint32_t markCount;
    uint32_t markCapacity;
    uint32_t processed;
    float smoothedGrowth;
    int64_t lastObjectCount;
    int64_t targetSliceTime;
    uint32_t maxAgeCandidate;
    bool loadingGameData;
    // Set while the objects disposed just now are marked to survive the sweep: their
    // dispose-called flag must stay.
    bool keepDisposeFlags;
    bool verifying;
    // Slices in a row that found the thread still freeing the last batch.
    int32_t threadDeferrals;
    QBObjectBase** writeTargets;
    int32_t writeTargetCount;
    int32_t writeTargetCapacity;
    void (*addRoomRoots)();
};

extern GCState g_GC;
extern GCGeneration g_GCGenerations[GC_GENERATIONS];
// Per-kind free lists of the main thread; objects link through freeNext (next) and
// outerScope (previous).
extern QBObjectBase* g_GCFreeLists[GC_OBJECT_KINDS];

// The hand-off to the collector thread. The main thread fills the batch and then raises
// submitted; the thread frees the batch, fills its own lists and the deferred lists and then
// raises done. The main thread touches those lists only while done equals submitted.
struct GCHandOff {
    QBObjectBase** batch;
    int32_t batchCount;
    int32_t batchCapacity;
    int32_t batchSize;
    std::atomic<int32_t> submitted;
    std::atomic<int32_t> done;
    QBObjectBase* listHead[GC_OBJECT_KINDS];
    QBObjectBase* listTail[GC_OBJECT_KINDS];
    GCDeferredLists deferred;
    std::atomic<int64_t> lastFreeTime;
};
extern GCHandOff g_GCHandOff;

inline bool GC_InRange(int32_t slot) { return slot >= g_GCRangeMin && slot < g_GCRangeMax; }
inline bool GC_ThreadIdle()
{
    return g_GCHandOff.done.load(std::memory_order_acquire) == g_GCHandOff.submitted.load(std::memory_order_relaxed);
}
// Whether sweeps hand objects to the thread: it must be both wanted and running.
bool GC_ThreadInUse();
void GC_StopThread();
// Tests: while held, the thread leaves a submitted batch alone.
void GC_HoldThreadForTesting(bool hold);

// The slice: marking, then (once marking is done and the thread is idle) disposal, sweep,
// promotion, compaction and statistics. Answers with the collection still in progress or not.
void GC_RunCollection(int generation, int32_t frame, bool finish);
// Processes the mark stack from the processed index. Without a deadline it runs to the end;
// with one it answers false when it stopped for time.
bool GC_ProcessMarkStack(bool finish, int64_t budget, int64_t deadline, int64_t* now);
void GC_ClearMarkStack();
// Keeps the bitmap one bit per table slot; clearAll clears it, else only new words are.
void GC_SizeBitmap(bool clearAll);

// Disposal: calls "@@Dispose@@" (after the game started) and a plain struct's "dispose" on
// unreachable objects of the collected range that were not disposed yet, and marks what they
// keep so the sweep leaves it. Answers how many were disposed; none before the method call
// hook is installed.
int32_t GC_DisposeUnreachable(int generation);

// Sweep of the collected range: frees every unmarked object of the generation or younger
// (on the main thread or through the thread's batch); answers how many.
int32_t GC_Sweep(int generation, uint32_t countAtStart);
void GC_PromoteAndCompact(int generation);

// The thread's half of freeing one object, and the deletion of an object that was pooled.
void GCObject_FreeQueued(QBObjectBase* object, bool keepMap, GCDeferredLists* deferred);
void GCFreeList_Push(QBObjectBase** head, QBObjectBase** tail, QBObjectBase* object);
QBObjectBase* GCFreeList_Pop(int32_t kind);
bool GC_IsPooledKind(int32_t kind);

// Runs verify mode's walk once; answers the problems found.
int64_t GC_Verify();
// During the walk: false (and a problem counted) when the object is not a living one.
bool GC_VerifyReached(QBObjectBase* object);
void GC_VerifyAfterCollection();

// Frees the table's storage; the objects in it are the caller's.
void ObjectTable_Release();
