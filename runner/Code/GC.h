#pragma once
// The garbage collector: one global table of collector objects, five generations with
// remembered sets fed by a write barrier, time-boxed incremental marking (one slice per frame),
// disposal, sweep, promotion and compaction, and a worker thread that frees what the sweep
// hands it. Everything here runs on the main thread unless it says otherwise.
#include <cstdint>

struct RValue;
class CInstance;
class QBObjectBase;
struct GCGeneration;

constexpr int GC_GENERATIONS = 5;

struct GCObjectTable {
    QBObjectBase** slots;
    uint32_t capacity;
    uint32_t count;
    uint32_t scanPos;
    uint32_t* freeSlots;
    uint32_t freeSlotCount;
};
// Read-only: the collector alone changes the table.
extern const GCObjectTable& g_ObjectTable;

// Off: every entry point answers at once and nothing is ever freed by the collector.
extern bool g_GCEnabled;

uint32_t GC_GetEpoch();

// Enters the object in the table; answers its slot. An object entered while a collection runs
// counts as marked by it.
int32_t ObjectTable_Add(QBObjectBase* object);
// Frees the object's table slot (the object itself is untouched); tableSlot becomes -1.
void ObjectTable_FreeSlot(QBObjectBase* object);
// Engine start-up: the table's first 128 slots, all free (slot 0 on top of the stack); an
// object entered earlier by a static initialiser keeps the table it made.
void ObjectTable_Make();

// 4 while the game data loads (objects made then live for the whole game), else 0.
int32_t GC_GetNewObjectGeneration();
void GC_SetLoadingGameData(bool loading);

// Records a reference from parent to child: an older parent remembers the younger child, and
// during marking a child stored into an already marked (or not collected) parent is pushed.
void GC_WriteBarrier(QBObjectBase* parent, QBObjectBase* child);
// The object about to receive values: value copies in between apply the barrier with it as
// the parent. Only while the collector is enabled.
QBObjectBase* GC_PushWriteTarget(QBObjectBase* object);
void GC_PopWriteTarget();
// Never below empty; answers the new count.
int GC_PopWriteTargets(int n);
// The count of pushed write targets, read inline by compiled code on every call and return.
extern const int32_t& g_GCWriteTargetDepth;
inline int GC_WriteTargetDepth() { return g_GCWriteTargetDepth; }
QBObjectBase* GC_GetWriteTarget();
// Keeps the object pushed as write target while the scope lasts, however it is left.
class GCWriteTargetScope {
public:
    explicit GCWriteTargetScope(QBObjectBase* object) { GC_PushWriteTarget(object); }
    ~GCWriteTargetScope() { GC_PopWriteTargets(1); }
    GCWriteTargetScope(const GCWriteTargetScope&) = delete;
    GCWriteTargetScope& operator=(const GCWriteTargetScope&) = delete;
};

// Marking: pushes an object (force passes the generation filter); a value holding an Array,
// Object or Accessor pushes its object.
void GC_MarkStackPush(QBObjectBase* object, bool force);
void GC_MarkValue(const RValue* value);
// Takes an object freed outside the collector off the mark stack, so no later slice (or the
// abandoning of the collection in progress) touches it.
void GC_DropFromMarkStack(QBObjectBase* object);

GCGeneration* GC_GetGeneration(int generation);
// Engine start-up: every generation's remembered set (16 elements).
void GCGenerations_Make();
// Inserts a non-null object into the generation's remembered set: it is a root whenever that
// generation is collected (the global object is entered in generation 4's at load).
void GCObjectSet_Add(GCGeneration* generation, QBObjectBase* object);
// Removes the object from the remembered sets of generations 0 up to its own, before it is
// freed outside the collector.
void GC_ForgetObject(QBObjectBase* object);
// Takes an object that stays allocated out of its own generation's remembered set, where a root
// entry (GCObjectSet_Add) or a store into an older object put it: a collection may then free
// it. What it holds of younger generations stays remembered until it is freed itself, since
// freeing it releases its members.
void GC_UnrootObject(QBObjectBase* object);
// Appends to the root list of the generation being collected; see GC_SetRoomRootsHook.
void GCRootList_Add(QBObjectBase* object, bool force);
// Called at every slice while a room is current, to add the engine-held instances that serve
// as self outside instances (GCRootList_Add, forced). Null until rooms exist.
void GC_SetRoomRootsHook(void (*addRoots)());
// The same for what the debugger link holds (the instance its watches run as): installed with its
// server, null without one.
void GC_SetDebuggerRootsHook(void (*addRoots)());

// How disposal calls a "dispose" or "@@Dispose@@" method: with the object as self and other,
// no arguments (Method_CallOnSelf). The script runtime sits above the collector and installs
// it at start-up; until then unreachable objects are freed without their dispose methods.
using GCMethodCall = int (*)(CInstance* self, RValue* result, const RValue* method, int argc, RValue* args);
void GC_SetMethodCallHook(GCMethodCall call);

// One slice of the collection in progress, or a whole collection. -1: the automatic
// generation choice, one time-boxed slice; 0-4: that generation, in one go.
void GC_Collect(int generation);
// Collects everything (generation 4) and waits for the thread; nothing in headless mode.
void GC_CollectAll();
// gc_collect: the next GC_Collect abandons any incremental collection and collects
// generations 0 to 3 completely.
void GC_RequestCollection();
// gc_enable / gc_is_enabled: the automatic collection of the frame step.
void GC_SetAutomatic(bool enabled);
bool GC_IsAutomatic();
// gc_target_frame_time / gc_get_target_frame_time: the slice target in µs; negative gives 0.
void GC_SetTargetSliceTime(int64_t micros);
int64_t GC_GetTargetSliceTime();
// "MultithreadGCOn" / "MultithreadGCOff": takes effect at the next sweep.
void GC_RequestThreadUse(bool useThread);
bool GC_IsCollecting();
// Set for the rest of the frame in which a collection finished.
bool GC_CollectionFinished();

// The collector thread: started once while the game data loads; freeing goes through it
// only while it runs. Its pacing follows the game's frame rate.
void GC_StartThread();
void GC_SetThreadFrameRate(int framesPerSecond);
int GC_GetThreadFrameRate();
// Main thread half of freeing: takes the thread's free lists and releases what it deferred.
// Only call it when the thread is idle (GC_WaitForThread).
void GC_ProcessFreeLists();
// Spins until the thread has freed every batch handed to it, then GC_ProcessFreeLists.
void GC_WaitForThread();

// At shutdown: waits for and stops the thread, processes its lists, deletes every object
// still in the table and in the free lists, frees the table and returns every generation
// record and counter to its start-up state.
void GC_Reset();

// At shutdown: waits for the thread, makes the global object an ordinary object again and
// clears the engine's pointers to it and to the object container.
void GlobalObject_Release();

// Deletes every object in the per-kind free lists.
void GCObject_FreePooled();
// The frame wait's idle work: goes on with what the slices left of the collection in progress
// (its marking, up to what the collection owes, and the phases after it) while the game lock is
// free, then deletes pooled objects while the thread is idle, reading the clock after every 8
// deletions; answers the budget left (µs, never negative).
int64_t Run_FreePooledObjects(int64_t budget);

// Frees an object on the main thread at once (keepMap: a small member map stays for reuse).
void GCObject_FreeNow(QBObjectBase* object, bool keepMap);

// Figures of gc_get_stats. The first three belong to the last collected generation and are 0
// unless a collection finished this frame.
struct GCStats {
    int64_t objectsTouched;
    int64_t objectsCollected;
    int64_t traversalTime;
    int64_t threadFreeTime;
    int64_t frame;
    int32_t generationCollected;
    int64_t objectsInGeneration[GC_GENERATIONS];
};
void GC_GetStats(GCStats* out);

// Verify mode (tests): after every finished collection, walks everything reachable from the
// remembered sets and root lists and counts references to objects no longer in the table.
void GC_SetVerify(bool on);
// Problems found since verify mode was last switched on; each is also logged.
int64_t GC_VerifyFailures();
