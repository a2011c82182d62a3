#pragma once
// What the collector's tests may see of its private state, and the few levers they pull.
#include <cstdint>

class QBObjectBase;
struct GCDeferredLists;

// Puts the process's collector aside: an empty one, without the room-roots hook, takes its
// place. GCTest_BringBack returns it and frees the test table's storage, but not the objects
// in it: a test that lets the collector own objects ends with GC_Reset.
void GCTest_PutAside();
void GCTest_BringBack();

struct GCTestGeneration {
    int32_t minSlot;
    int32_t maxSlot;
    uint32_t setRoom;  // 0 until its remembered set is made
    uint32_t setUsed;
};
GCTestGeneration GCTest_Generation(int generation);
bool GCTest_IsRemembered(int generation, QBObjectBase* object);
// Moves the object into the generation, as if it had been made there.
void GCTest_PutInGeneration(QBObjectBase* object, int generation);

// Slots of the collection in progress, [min, max).
struct GCTestRange {
    int32_t min;
    int32_t max;
};
GCTestRange GCTest_CollectionRange();
// Whether a mark-stack entry still waiting, or a remembered object still to be pushed as a root,
// names that address (compared, never read).
bool GCTest_MarkStackNames(const void* address);
int32_t GCTest_NextGeneration();
// The generation the next automatic slice starts when no collection runs.
void GCTest_SetNextGeneration(int32_t generation);
// How far the collection in progress has got: its phase and the next slot of that phase's
// walk over the table (the disposal scan, the sweep or the compaction).
enum class GCTestPhase { Marking, Disposing, Sweeping, Compacting };
struct GCTestProgress {
    GCTestPhase phase;
    int32_t cursor;
};
GCTestProgress GCTest_Progress();
bool GCTest_CollectionRequested();
// As if the game had made that many objects before each slice for a long while.
void GCTest_SetMadePerSlice(double objects);
// Empties the table's stack of free slots; the next search starts at scanPos.
void GCTest_RestartTableScan(uint32_t scanPos);

// Head of the main thread's free list of that kind.
QBObjectBase* GCTest_FreeList(int32_t kind);
// The lists the collector thread leaves for the main thread.
GCDeferredLists* GCTest_DeferredLists();
bool GCTest_ThreadIdle();
// While held, the thread leaves a submitted batch alone.
void GCTest_HoldThread(bool hold);
struct GCTestThreadUse {
    bool requested;  // by "MultithreadGCOn" / "MultithreadGCOff"
    bool wanted;     // at the last sweep
};
GCTestThreadUse GCTest_ThreadUse();
// Arrays of ended main-thread sweeps still waiting to be deleted.
int32_t GCTest_SweptArraysWaiting();
// Arrays the thread freed that wait for it to delete them (counted while it is idle).
int32_t GCTest_ArraysForThread();
// Arrays the thread freed that wait until nothing can drop a reference to them.
int32_t GCTest_ArraysHeldBack();

// Where the last slice's time went (µs), and whether it finished its collection.
// Marking's parts: the remembered set pushed at a collection's start, the roots, the mark stack
// (and the work units it did, against the slice's budget); before: what the slice did ahead of
// any phase. owes: the work it owed once what the idle work is expected to carry was taken off.
struct GCTestSlice {
    int32_t generation;
    bool finished;
    int64_t mark, wait, dispose, sweep, compact;
    int64_t before, start, roots, stack, markWork, budget, owes;
};
GCTestSlice GCTest_LastSlice();
// The same of the frame's idle work since the last call (finished: it ended a collection).
GCTestSlice GCTest_TakeIdleFigures();
