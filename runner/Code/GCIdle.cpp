// The frame's idle work: the collection in progress carried on until the frame's deadline,
// and what the next start and compaction would otherwise make in a slice made ahead.
#include <algorithm>
#include <cstring>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCInternal.h"

using namespace gccycle;

namespace gccycle {
// The idle work reads the clock every this many units: past its deadline the next frame is due.
constexpr int64_t kIdleReadEvery = 8;

// Between collections the frame's idle work forgets those names ahead of the next start, if it
// has the time to go through the sets: in that start a big set took a third of a millisecond.
constexpr size_t kSetBytesPerMicro = 8192;
void ForgetFreedHoldersAhead(int64_t deadline)
{
    if (s_gc.inProgress || s_gc.holdersFreedTop < 0) return;
    size_t bytes = 0;
    for (int32_t k = 0; k <= s_gc.holdersFreedTop; ++k)
        if (const GCObjectSet* set = s_generations[k].rememberedSet) bytes += set->Bytes();
    if (Timing_GetMicros() + static_cast<int64_t>(bytes / kSetBytesPerMicro) > deadline) return;
    for (int32_t k = 0; k <= s_gc.holdersFreedTop; ++k) s_generations[k].namesForgotten = true;
    ForgetFreedHolders();
}

// A fresh array's pages fault on first touch: filling a new one for a set of 90 000 objects took
// a collection's first slice half a millisecond. The frame's idle work makes it ahead of the
// collection, when the biggest set has outgrown it and there is time to touch its pages.
constexpr int64_t kPendingBytesPerMicro = 2048;
void ReservePending(int64_t deadline)
{
    if (s_gc.pendingAt != s_gc.pendingCount) return;
    uint32_t used = 0;
    for (const GCGeneration& gen : s_generations)
        if (gen.rememberedSet) used = std::max(used, gen.rememberedSet->Used());
    if (used <= s_gc.pendingCapacity) return;
    const size_t bytes = (used + used / 2) * sizeof(QBObjectBase*);
    if (Timing_GetMicros() + static_cast<int64_t>(bytes) / kPendingBytesPerMicro > deadline) return;
    GrowPending(used);
    std::memset(static_cast<void*>(s_gc.pending), 0, bytes);
}

// A compaction's start carries the set below the collected generation's into the one above, the
// smaller into the bigger (StartCompaction); the sets below those two then move into emptied
// ones. When the bigger map had to grow for both, its fresh pages and rehash held that slice or
// idle work 13-31 ms, so the idle work before it makes the room ahead, with an eighth to spare for
// what the barrier adds meanwhile, in the time the idle work's share of the collection leaves
// (taken before it, that share fell to the slices).
void MakeRoomForCarry(int64_t deadline)
{
    if (!s_gc.inProgress || s_gc.collectedGeneration < 2 || s_gc.phase == Phase::Compacting) return;
    const int h = s_gc.collectedGeneration - 2;
    GCObjectSet* below = s_generations[h].rememberedSet;
    GCObjectSet* up = s_generations[h + 1].rememberedSet;
    if (!below || !up || below->Used() == 0) return;
    GCObjectSet* bigger = up->Used() < below->Used() ? below : up;
    const uint32_t count = below->Used() + up->Used();
    bigger->MakeRoom(count + count / 8, deadline);
}

GCTestSlice s_idleFigures{};
}  // namespace gccycle

GCTestSlice GCTest_TakeIdleFigures()
{
    const GCTestSlice figures = s_idleFigures;
    s_idleFigures = {};
    return figures;
}

bool GCCycle_RunIdle(int32_t frame, int64_t deadline)
{
    const int64_t start = Timing_GetMicros();
    if (start >= deadline) return false;
    s_gc.idleTime += deadline - start;
    ShrinkRememberedSets(s_gc.shrinkBelow);
    s_gc.shrinkBelow = 0;
    ReservePending(deadline);
    ForgetFreedHoldersAhead(deadline);
    if (!s_gc.inProgress) return false;
    const int g = s_gc.collectedGeneration;
    SliceClock clock{false, 0, deadline};
    clock.idle = true;
    clock.readEvery = kIdleReadEvery;
    const int64_t began = Timing_GetMicros();
    if (s_gc.phase == Phase::Marking) {
        // Marking ends in a slice, which pushes the roots afresh first.
        clock.most = s_gc.owed;
        if (clock.most > 0) ProcessMarkStack(clock);
        s_gc.owed -= clock.work;
        const int64_t took = Timing_GetMicros() - began;
        s_gc.idleWork[0] += clock.work;
        s_gc.idleWorkTime[0] += took;
        s_idleFigures.markWork += clock.work;
        s_idleFigures.mark += took;
        s_idleFigures.generation = g;
        MakeRoomForCarry(deadline);
        return false;
    }
    const int32_t from = s_gc.cursor;
    const Phase phase = s_gc.phase;
    const bool done = RunAfterMarking(g, clock, s_idleFigures);
    s_gc.owed -= clock.work;
    s_gc.idleWork[1] += clock.work;
    s_gc.idleWorkTime[1] += Timing_GetMicros() - began;
    // Slots gone through; a phase that ended pays the next one's floor.
    s_gc.idleSlots += s_gc.phase == phase ? std::max(0, s_gc.cursor - from) : s_gc.stride;
    s_idleFigures.generation = g;
    // Time the frame would have slept is not the collection's own, which steers the choice of
    // generation.
    if (!done) {
        MakeRoomForCarry(deadline);
        return false;
    }
    s_idleFigures.finished = true;
    EndCollection(g, frame, false, 0);
    return true;
}
