// The collector's policy and entry points: when a collection runs and of which generation, the
// settings of the gc_* built-ins, the write-target stack, statistics and shutdown.
#include "runner/Code/GC.h"

#include <cassert>
#include <cstring>

#include "runner/Code/GCInternal.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Base/FrameLoopState.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/ErrorState.h"

// While this is false, write targets are not pushed, GC_Collect and idle work return at once, and
// GlobalObject_Release leaves the global object's root alone.
bool g_GCEnabled = true;

namespace {
struct Policy {
    bool automatic = true;
    // One-shot: GC_Collect clears it. It lets a collection run with automatic off and makes that
    // call finish rather than do one slice.
    bool requested = false;
    // May equal GC_GENERATIONS, one past the last generation; ChooseNext then goes back to 0.
    int32_t nextGeneration = 0;
    int32_t frame = 0;
    int32_t lastCollectedGeneration = -1;  // -1 before the first collection
    bool finished = false;
    int64_t targetSliceTime = 100;
    bool loadingGameData = false;
    QBObjectBase** writeTargets = nullptr;
    int32_t writeTargetCount = 0;
    int32_t writeTargetCapacity = 0;
};
constinit Policy s_policy{};
}  // namespace

// Read-only view of the stack depth for other code. It stays valid when the policy is replaced,
// because s_policy is assigned in place.
constinit const int32_t& g_GCWriteTargetDepth = s_policy.writeTargetCount;

// Objects made while game data loads start in the last generation, others in generation 0.
int32_t GC_GetNewObjectGeneration() { return s_policy.loadingGameData ? GC_GENERATIONS - 1 : 0; }
void GC_SetLoadingGameData(bool loading) { s_policy.loadingGameData = loading; }

// Answers the object itself, so a call can stand inside an expression.
QBObjectBase* GC_PushWriteTarget(QBObjectBase* object)
{
    if (!g_GCEnabled) return object;
    GC_Append(s_policy.writeTargets, s_policy.writeTargetCount, s_policy.writeTargetCapacity, object);
    return object;
}

void GC_PopWriteTarget()
{
    if (s_policy.writeTargetCount > 0) s_policy.writeTargetCount -= 1;
}

// Answers the depth left. From depth 5, n = 2 leaves 3 and n = 7 leaves 0; a negative n removes
// nothing.
int GC_PopWriteTargets(int n)
{
    int32_t& count = s_policy.writeTargetCount;
    count = n >= count ? 0 : count - (n > 0 ? n : 0);
    return count;
}

QBObjectBase* GC_GetWriteTarget()
{
    return s_policy.writeTargetCount > 0 ? s_policy.writeTargets[s_policy.writeTargetCount - 1] : nullptr;
}

namespace {
// After a collection ended (or none could start): the automatic choice of the next one.
void ChooseNext()
{
    Policy& p = s_policy;
    int n = p.nextGeneration;
    p.lastCollectedGeneration = n;
    p.nextGeneration = n < GC_GENERATIONS ? GCCycle_NextGeneration(n) : 0;
    p.frame += 1;
}
}  // namespace

void GC_Collect(int generation)
{
    Policy& p = s_policy;
    p.finished = false;
    if (!g_GCEnabled || (!p.automatic && !p.requested)) return;
    // Collections run between events: C++ frames of game code may hold values in locals that
    // no root sees.
    assert(g_ScriptFrameHead == nullptr && "no collection while script code is on the stack");
    bool finish = p.requested || generation >= 0;
    p.requested = false;
    // A negative generation keeps the one already chosen; values past the end are clamped to
    // GC_GENERATIONS.
    if (generation >= 0) p.nextGeneration = generation < GC_GENERATIONS ? generation : GC_GENERATIONS;
    p.finished = GCCycle_RunSlice(p.nextGeneration, p.frame, finish);
    // An unfinished collection keeps its generation and frame number, so the next call carries on
    // with the same one.
    if (GC_IsCollecting()) return;
    ChooseNext();
}

int64_t GC_RunIdleWork(int64_t budget)
{
    Policy& p = s_policy;
    if (!g_GCEnabled || !p.automatic || budget <= 0 || g_ScriptFrameHead != nullptr) return budget;
    // The frame wait is outside the step: a thread that holds the game lock may be reaching
    // into the game's state.
    const ScopedTryLock lock(Runner_GameLock());
    if (!lock.Held()) return budget;
    const int64_t start = Timing_GetMicros();
    // A collection that ends here gets the same bookkeeping as in GC_Collect, so both paths share
    // one sequence of generations.
    if (GCCycle_RunIdle(p.frame, start + budget)) {
        p.finished = true;
        ChooseNext();
    }
    // The unused time: a budget of 500 with 320 spent gives 180, and an overrun gives 0.
    const int64_t left = budget - (Timing_GetMicros() - start);
    return left > 0 ? left : 0;
}

void GC_CollectAll()
{
    if (!g_GCEnabled || g_Headless) return;
    bool automatic = s_policy.automatic;
    // GC_Collect returns early with automatic off and no request pending, so it is forced on for
    // this call and put back afterwards.
    s_policy.automatic = true;
    GC_Collect(GC_GENERATIONS - 1);
    GC_WaitForThread();
    s_policy.automatic = automatic;
}

// Collects nothing itself: the next GC_Collect acts on it, and a generation passed there replaces
// the one set here.
void GC_RequestCollection()
{
    s_policy.requested = true;
    s_policy.nextGeneration = 3;
}

void GC_SetAutomatic(bool enabled) { s_policy.automatic = enabled; }
bool GC_IsAutomatic() { return s_policy.automatic; }
void GC_SetTargetSliceTime(int64_t micros) { s_policy.targetSliceTime = micros < 0 ? 0 : micros; }
int64_t GC_GetTargetSliceTime() { return s_policy.targetSliceTime; }
bool GC_CollectionFinished() { return s_policy.finished; }

void GC_Reset()
{
    // The thread stops before the state it may be using is reset.
    GCFree_StopThread();
    GCCycle_Reset();
    GCFree_Reset();
    // Freed before the fresh Policy drops the only pointer to the array.
    MEM_FREE(s_policy.writeTargets);
    s_policy = Policy{};
}

void GlobalObject_Release()
{
    if (g_GCEnabled) {
        // The root is removed only once the collector's thread is idle, and before the pointer
        // naming it is cleared.
        GC_WaitForThread();
        if (g_GlobalObject) GC_UnrootObject(g_GlobalObject);
    }
    g_GlobalObject = nullptr;
    g_ObjectContainer = nullptr;
}

void GC_GetStats(GCStats* out)
{
    std::memset(out, 0, sizeof *out);
    int32_t g = s_policy.lastCollectedGeneration;
    // Passes -1 for the generation unless the latest collection call finished one.
    GCCycle_Figures(s_policy.finished ? g : -1, out);
    out->threadFreeTime = GCFree_LastFreeTime();
    out->frame = s_policy.frame;
    out->generationCollected = g;
}

namespace {
void SetAside(bool aside)
{
    // A single slot: putting aside twice without bringing back would overwrite the first saved
    // policy.
    static Policy s_aside;
    if (aside) {
        s_aside = s_policy;
        // The saved copy now owns the write-target array, so the live policy must start without
        // it.
        s_policy = Policy{};
    } else {
        s_policy = s_aside;
    }
    GCCycle_SetAside(aside);
    GCFree_SetAside(aside);
}
}  // namespace

void GCTest_PutAside() { SetAside(true); }
void GCTest_BringBack() { SetAside(false); }
int32_t GCTest_NextGeneration() { return s_policy.nextGeneration; }
void GCTest_SetNextGeneration(int32_t generation) { s_policy.nextGeneration = generation; }
bool GCTest_CollectionRequested() { return s_policy.requested; }
