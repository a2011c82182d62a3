// A collection's start: the remembered sets shrunk, the collected range and the remembered
// objects to push taken, and the roots pushed.
#include <climits>
#include <cstring>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Platform/StringHash.h"

using namespace gccycle;

namespace gccycle {
void ShrinkRememberedSets(int below)
{
    for (int k = 0; k < below; ++k) {
        GCObjectSet* set = s_generations[k].rememberedSet;
        if (!set || set->Size() <= kSetSize || set->Used() * 16 >= set->Size()) continue;
        uint32_t want = static_cast<uint32_t>(static_cast<double>(set->Used()) * 1.6666666);
        if (want < kSetSize) want = kSetSize;
        set->Resize(Math_NextPowerOfTwo(want));
    }
}

// Replaces the array of remembered objects to push, which must hold none still to be pushed, by
// one with room for more than `used`.
void GrowPending(uint32_t used)
{
    s_gc.pendingCapacity = used + used / 2;
    MEM_FREE(s_gc.pending);
    s_gc.pending = static_cast<QBObjectBase**>(MEM_ALLOC_NOCLEAR(s_gc.pendingCapacity * sizeof(QBObjectBase*)));
    s_gc.pendingCount = s_gc.pendingAt = 0;
}

void StartCollection(int g)
{
    s_gc.epoch += 1;
    s_gc.collectedGeneration = g;
    s_generations[g].time = 0;
    int32_t lo = INT32_MAX, hi = -1;
    for (int k = 0; k <= g; ++k) {
        if (s_generations[k].minSlot < lo) lo = s_generations[k].minSlot;
        if (s_generations[k].maxSlot > hi) hi = s_generations[k].maxSlot;
    }
    if (hi >= lo) {
        s_gc.rangeMin = lo;
        s_gc.rangeMax = hi + 1;
    } else {
        s_gc.rangeMin = s_gc.rangeMax = 0;
    }
    ClearMarkStack();
    s_gc.inProgress = true;
    s_gc.markedCount = 0;
    s_gc.markLimit = g;
    s_gc.maxAgeCandidate = 0;
    ForgetFreedHolders();
    for (GCGeneration& gen : s_generations) gen.namesForgotten = false;
    if (GCObjectSet* set = s_generations[g].rememberedSet; set && set->Used() > 0) {
        if (set->Used() > s_gc.pendingCapacity) GrowPending(set->Used());
        std::memcpy(s_gc.pending, set->Objects(), set->Used() * sizeof(QBObjectBase*));
        s_gc.pendingCount = set->Used();
    }
}

void PushRoots(int g)
{
    GCGeneration& r = s_generations[g];
    r.rootCount = 0;
    if (s_addRoomRoots) s_addRoomRoots();
    if (s_addDebuggerRoots) s_addDebuggerRoots();
    for (int32_t i = 0; i < r.rootCount; ++i) GC_MarkStackPush(r.rootItems[i], true);
}

}  // namespace gccycle
