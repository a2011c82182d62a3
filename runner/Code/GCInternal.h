#pragma once
// What the collector's three parts (GC.cpp, the cycle: GCCycle.cpp and its steps, GCFree.cpp) ask
// of each other. Each keeps its own state; nothing outside them includes this.
#include <cstddef>
#include <cstdint>

#include "runner/Platform/MemoryManager.h"

class QBObjectBase;
class RefDynamicArrayOfRValue;
struct GCStats;

// Appends to one of the collector's memory-manager arrays, which doubles when full.
template <class T, class N>
void GC_Append(T*& items, N& count, N& capacity, T item, N firstCapacity = 1)
{
    if (count == capacity) {
        N grown = capacity ? capacity * 2 : firstCapacity;
        items = static_cast<T*>(MEM_REALLOC(items, static_cast<size_t>(grown) * sizeof(T)));
        capacity = grown;
    }
    items[count++] = item;
}

// The cycle (GCCycle.cpp and its steps, GCCycleInternal.h): the collection over the object table.

// One slice: a finishing slice first abandons any collection in progress; a new collection of
// the generation starts when none runs (none for a generation past the last). Answers whether
// a collection finished in it.
bool GCCycle_RunSlice(int generation, int32_t frame, bool finish);
// The automatic choice after a collection of that generation (escalation by its figures).
int GCCycle_NextGeneration(int collected);
// gc_get_stats figures the cycle keeps: the generation's (when it is one) and the objects in each.
void GCCycle_Figures(int generation, GCStats* out);
// Deletes every object in the table and frees the table, the generation records and the
// marking storage; the room-roots and method-call hooks stay.
void GCCycle_Reset();
// Whether a sweep is under way: what it frees may still be queued for the collector thread.
bool GCCycle_Sweeping();
// The frame's idle work: goes on with the marking, disposal scan, sweep and compaction of the
// collection in progress until the deadline (µs), calling no dispose method and leaving the end
// of marking to a slice; answers whether it ended the collection.
bool GCCycle_RunIdle(int32_t frame, int64_t deadline);

// GC.cpp: the idle work's share of the collection in progress, within the budget (µs) and only
// while automatic collection is on, no script code is on the stack and the game lock is free;
// answers the budget left.
int64_t GC_RunIdleWork(int64_t budget);

// GCFree.cpp: the free lists and the collector thread.

// Whether the thread is both wanted and running.
bool GCFree_ThreadInUse();
// Before a sweep: takes the thread-use request. A finishing sweep first waits until the thread
// has freed everything handed to it. Any other frees on the main thread while the thread has
// stayed busy through several sweeps in a row (GCFree_SweepOnThread): the garbage neither piles
// up behind the thread nor waits in the table, and no slice waits.
void GCFree_BeforeSweep(bool finish);
// Whether the sweep under way hands its objects to the thread.
bool GCFree_SweepOnThread();
// The sweep's frees on the main thread: as GCObject_FreeNow, but the member map is deleted later,
// in the frame's idle work or by GCFree_DeleteSweptMaps.
void GCFree_FreeSwept(QBObjectBase* object);
// Deletes the maps the main-thread sweeps have left, but the last `keep` of them; every sweep
// deletes them all first.
void GCFree_DeleteSweptMaps(int32_t keep = 0);
// An array of a main-thread sweep that has ended, already emptied: deleted in the frame's idle
// work, and by each slice a share of those waiting (GCFree_DeleteArraysShare), past a few of
// them no later than `until` (µs) unless `whatever` the time (no idle work is expected to
// delete them) or too many wait.
void GCFree_DeleteArrayLater(RefDynamicArrayOfRValue* array);
void GCFree_DeleteArraysShare(int64_t until, bool whatever = false);
// The sweep's objects for the thread (slot and weak references already let go of); they wait
// for its next batch while it frees the last one.
void GCFree_Queue(QBObjectBase* object);
// Once the thread is idle: takes what its last batch left and hands it what waits. False while
// it is still busy. Of the references the batches left to drop, past a few (and a share of
// them, `whatever` the time) it drops no more after `until` (µs); the rest wait for later
// calls, and the arrays their sweeps freed are not deleted before.
bool GCFree_SubmitWhenIdle(int64_t until = INT64_MAX, bool whatever = false);
int64_t GCFree_LastFreeTime();
// Shutdown: waits for the thread, stops it and takes what it left; then (GCFree_Reset, once the
// table's objects are gone) deletes the pooled objects and frees the hand-off's storage.
void GCFree_StopThread();
void GCFree_Reset();

// Tests run on a collector of their own: true puts each file's state aside for an empty one,
// false brings it back.
void GCCycle_SetAside(bool aside);
void GCFree_SetAside(bool aside);
