#include "runner/Code/GC.h"

#include <cassert>
#include <climits>
#include <cstring>

#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ErrorState.h"

bool g_GCEnabled = true;

namespace {
constexpr float kDefaultRatio = 4096.0f;
constexpr int32_t kEscalateMarked = 200;
constexpr int64_t kEscalateTime = 500;
constexpr double kGrowthLimit = 2.0;
constexpr double kFreedPerMarked = 4.0;
constexpr double kRatioDrop = 0.5;
constexpr float kRatioStep = 1.1f;
constexpr double kTimeRatio = 2.0;
constexpr uint32_t kSetSize = 16;

constexpr GCGeneration kFreshGeneration = {nullptr, nullptr, 0, 0, 0, INT32_MAX, -1, -1, 0, 0, 0, 0,
                                           kDefaultRatio, 0, 0, 0, 0};

constexpr GCState kFreshState = {
    /*automatic*/ true, /*requested*/ false, /*nextGeneration*/ 0, /*frame*/ 0,
    /*lastCollectedGeneration*/ -1, /*finished*/ false, /*useThread*/ true, /*useThreadRequested*/ true,
    /*inProgress*/ false, /*collectedGeneration*/ 0, /*markLimit*/ 5, /*force*/ false, /*epoch*/ 1,
    /*markedCount*/ 0, /*bitmap*/ nullptr, /*bitmapWords*/ 0, /*markStack*/ nullptr, /*markCount*/ 0,
    /*markCapacity*/ 0, /*processed*/ 0, /*smoothedGrowth*/ 0.0f, /*lastObjectCount*/ -1,
    /*targetSliceTime*/ 100, /*maxAgeCandidate*/ 0, /*loadingGameData*/ false,
    /*keepDisposeFlags*/ false, /*verifying*/ false, /*threadDeferrals*/ 0,
    /*writeTargets*/ nullptr, /*writeTargetCount*/ 0, /*writeTargetCapacity*/ 0, /*addRoomRoots*/ nullptr};
}  // namespace

constinit GCState g_GC = kFreshState;
constinit GCGeneration g_GCGenerations[GC_GENERATIONS] = {kFreshGeneration, kFreshGeneration, kFreshGeneration,
                                                          kFreshGeneration, kFreshGeneration};

uint32_t GC_GetEpoch() { return g_GC.epoch; }

GCObjectSet& GCGeneration::Set()
{
    if (!rememberedSet) rememberedSet = new GCObjectSet(kSetSize);
    return *rememberedSet;
}

void GCGeneration::Reset()
{
    delete rememberedSet;
    MEM_FREE(rootItems);
    *this = kFreshGeneration;
}

int32_t GC_GetNewObjectGeneration() { return g_GC.loadingGameData ? GC_GENERATIONS - 1 : 0; }
void GC_SetLoadingGameData(bool loading) { g_GC.loadingGameData = loading; }

void GCGenerations_Make()
{
    for (GCGeneration& g : g_GCGenerations) g.Set();
}

GCGeneration* GC_GetGeneration(int generation)
{
    return generation >= 0 && generation < GC_GENERATIONS ? &g_GCGenerations[generation] : nullptr;
}

void GCObjectSet_Add(GCGeneration* generation, QBObjectBase* object)
{
    if (generation && object) generation->Set().Insert(object, object);
}

void GC_ForgetObject(QBObjectBase* object)
{
    int32_t top = object->generation < GC_GENERATIONS ? object->generation : GC_GENERATIONS - 1;
    for (int32_t k = 0; k <= top; ++k) g_GCGenerations[k].ForgetObject(object);
}

void GC_SetRoomRootsHook(void (*addRoots)()) { g_GC.addRoomRoots = addRoots; }

void GCRootList_Add(QBObjectBase* object, bool force)
{
    GCGeneration& r = g_GCGenerations[g_GC.collectedGeneration];
    if (!object || (!force && object->generation != r.rootGeneration)) return;
    if (r.rootCount == r.rootCapacity) {
        int32_t grown = r.rootCapacity ? r.rootCapacity * 2 : 1;
        r.rootItems = static_cast<QBObjectBase**>(MEM_REALLOC(r.rootItems, grown * sizeof(QBObjectBase*)));
        r.rootCapacity = grown;
    }
    r.rootItems[r.rootCount++] = object;
}

namespace {
// A child the collection in progress could still free: in its range, unmarked, young enough.
bool Collectable(const QBObjectBase* child)
{
    return GC_InRange(child->tableSlot) && child->visitEpoch < g_GC.epoch &&
           child->generation <= g_GC.collectedGeneration;
}
}  // namespace

void GC_WriteBarrier(QBObjectBase* parent, QBObjectBase* child)
{
    if (!g_GCEnabled || !parent || !child) return;
    bool pushed = false;
    if (g_GC.inProgress && Collectable(child) &&
        (parent->visitEpoch == g_GC.epoch || !GC_InRange(parent->tableSlot))) {
        GC_MarkStackPush(child, false);
        pushed = true;
    }
    if (parent->generation > child->generation) {
        g_GCGenerations[child->generation].Set().Insert(child, child);
        if (g_GC.inProgress && !pushed && Collectable(child)) GC_MarkStackPush(child, false);
        for (int32_t k = child->generation + 1; k < parent->generation; ++k)
            g_GCGenerations[k].Set().Insert(parent, parent);
    }
}

QBObjectBase* GC_PushWriteTarget(QBObjectBase* object)
{
    if (!g_GCEnabled) return object;
    if (g_GC.writeTargetCount == g_GC.writeTargetCapacity) {
        int32_t grown = g_GC.writeTargetCapacity ? g_GC.writeTargetCapacity * 2 : 1;
        g_GC.writeTargets =
            static_cast<QBObjectBase**>(MEM_REALLOC(g_GC.writeTargets, grown * sizeof(QBObjectBase*)));
        g_GC.writeTargetCapacity = grown;
    }
    g_GC.writeTargets[g_GC.writeTargetCount++] = object;
    return object;
}

void GC_PopWriteTarget()
{
    if (g_GC.writeTargetCount > 0) g_GC.writeTargetCount -= 1;
}

int GC_PopWriteTargets(int n)
{
    g_GC.writeTargetCount = n >= g_GC.writeTargetCount ? 0 : g_GC.writeTargetCount - (n > 0 ? n : 0);
    return g_GC.writeTargetCount;
}

QBObjectBase* GC_GetWriteTarget()
{
    return g_GC.writeTargetCount > 0 ? g_GC.writeTargets[g_GC.writeTargetCount - 1] : nullptr;
}

namespace {
void ShrinkRememberedSets(int below)
{
    for (int k = 0; k < below; ++k) {
        GCObjectSet* set = g_GCGenerations[k].rememberedSet;
        if (!set || set->Size() <= kSetSize || set->Used() * 16 >= set->Size()) continue;
        uint32_t want = static_cast<uint32_t>(static_cast<double>(set->Used()) * 1.6666666);
        if (want < kSetSize) want = kSetSize;
        set->Resize(Math_NextPowerOfTwo(want));
    }
}

bool ShouldEscalate(int n)
{
    GCGeneration& r = g_GCGenerations[n];
    if (r.baselineMarked == 0 || !(r.marked > kEscalateMarked || r.time > kEscalateTime)) return false;
    double divisor = static_cast<double>(r.baselineMarked) - r.baselineFreed;
    double growth = divisor > 0 ? (static_cast<double>(r.marked) - r.freed) / divisor : 0.0;
    if (growth > kGrowthLimit) return true;
    if (n < 3 && r.marked > 0 && r.freedRatio == 0) return true;
    if (n < 3 && r.marked > 0 && r.freedRatio > 0) {
        double f = static_cast<double>(r.freed) / r.marked;
        bool drop = f < kFreedPerMarked && f / r.freedRatio < kRatioDrop;
        r.freedRatio *= kRatioStep;
        if (drop) return true;
    }
    if ((n == 1 || n == 2) && g_GCGenerations[n - 1].time > 0 &&
        static_cast<double>(r.time) / g_GCGenerations[n - 1].time > kTimeRatio)
        return true;
    return false;
}
}  // namespace

void GC_Collect(int generation)
{
    g_GC.finished = false;
    if (!g_GCEnabled || (!g_GC.automatic && !g_GC.requested)) return;
    // Collections run between events: C++ frames of game code may hold values in locals that
    // no root sees.
    assert(g_ScriptFrameHead == nullptr && "no collection while script code is on the stack");
    bool finish = g_GC.requested || generation >= 0;
    if (finish && g_GC.inProgress) {
        g_GC.inProgress = false;
        g_GCRangeMin = g_GCRangeMax = 0;
    }
    g_GC.requested = false;
    if (!g_GC.inProgress) {
        if (generation >= 0) g_GC.nextGeneration = generation < GC_GENERATIONS ? generation : GC_GENERATIONS;
        ShrinkRememberedSets(g_GC.nextGeneration < GC_GENERATIONS ? g_GC.nextGeneration : GC_GENERATIONS);
    }
    GC_RunCollection(g_GC.nextGeneration, g_GC.frame, finish);
    if (g_GC.inProgress) return;

    int n = g_GC.nextGeneration;
    g_GC.lastCollectedGeneration = n;
    if (n < GC_GENERATIONS && ShouldEscalate(n)) {
        g_GC.nextGeneration = n + 1;
        if (g_GC.nextGeneration > 3) {
            g_GC.nextGeneration = 3;
            g_GCGenerations[3].baselineMarked = g_GCGenerations[3].marked;
        }
    } else {
        g_GC.nextGeneration = 0;
    }
    g_GC.frame += 1;
}

void GC_CollectAll()
{
    if (!g_GCEnabled || g_Headless) return;
    bool automatic = g_GC.automatic;
    g_GC.automatic = true;
    GC_Collect(GC_GENERATIONS - 1);
    GC_WaitForThread();
    g_GC.automatic = automatic;
}

void GC_RequestCollection()
{
    g_GC.requested = true;
    g_GC.nextGeneration = 3;
}

void GC_SetAutomatic(bool enabled) { g_GC.automatic = enabled; }
bool GC_IsAutomatic() { return g_GC.automatic; }
void GC_SetTargetSliceTime(int64_t micros) { g_GC.targetSliceTime = micros < 0 ? 0 : micros; }
int64_t GC_GetTargetSliceTime() { return g_GC.targetSliceTime; }
void GC_RequestThreadUse(bool useThread) { g_GC.useThreadRequested = useThread; }
bool GC_IsCollecting() { return g_GC.inProgress; }
bool GC_CollectionFinished() { return g_GC.finished; }

namespace {
// Arrays let go of their elements before anything is deleted, so that no release reaches an
// array already gone.
void DeleteTableObjects()
{
    GCObjectTable& t = g_ObjectTable;
    for (uint32_t s = 0; s < t.capacity; ++s) {
        QBObjectBase* o = t.slots[s];
        if (!o || o->kind != OBJECT_KIND_ARRAY) continue;
        auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
        for (int32_t i = 0; i < a->length; ++i) {
            RValue_Free(&a->items[i]);
            a->items[i] = RValue_Undefined();
        }
        a->length = 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t s = 0; s < t.capacity; ++s) {
            QBObjectBase* o = t.slots[s];
            if (!o || (o->kind == OBJECT_KIND_ARRAY) != (pass == 1)) continue;
            t.slots[s] = nullptr;
            o->tableSlot = -1;
            delete o;
        }
    }
}
}  // namespace

void GC_Reset()
{
    GC_WaitForThread();
    GC_StopThread();
    GC_ProcessFreeLists();
    for (GCGeneration& g : g_GCGenerations) g.Reset();
    GC_ClearMarkStack();
    DeleteTableObjects();
    GCObject_FreePooled();
    ObjectTable_Release();
    MEM_FREE(g_GC.bitmap);
    MEM_FREE(g_GC.markStack);
    MEM_FREE(g_GC.writeTargets);
    GCDeferredLists_Free(&g_GCHandOff.deferred);
    MEM_FREE(g_GCHandOff.batch);
    g_GCHandOff.batch = nullptr;
    g_GCHandOff.batchCount = g_GCHandOff.batchCapacity = g_GCHandOff.batchSize = 0;
    void (*addRoomRoots)() = g_GC.addRoomRoots;
    g_GC = kFreshState;
    g_GC.addRoomRoots = addRoomRoots;
}

void GlobalObject_Release()
{
    if (g_GCEnabled) {
        GC_WaitForThread();
        if (g_GlobalObject) GC_ForgetObject(g_GlobalObject);
    }
    g_GlobalObject = nullptr;
    g_ObjectContainer = nullptr;
}

void GC_GetStats(GCStats* out)
{
    std::memset(out, 0, sizeof *out);
    int32_t g = g_GC.lastCollectedGeneration;
    if (g_GC.finished && g >= 0 && g < GC_GENERATIONS) {
        out->objectsTouched = g_GCGenerations[g].marked;
        out->objectsCollected = g_GCGenerations[g].freed;
        out->traversalTime = g_GCGenerations[g].time;
    }
    out->threadFreeTime = g_GCHandOff.lastFreeTime.load(std::memory_order_relaxed);
    out->frame = g_GC.frame;
    out->generationCollected = g;
    for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        QBObjectBase* o = g_ObjectTable.slots[s];
        if (o && o->generation >= 0 && o->generation < GC_GENERATIONS) out->objectsInGeneration[o->generation] += 1;
    }
}
