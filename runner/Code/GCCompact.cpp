// Compaction, from generation 2: the remembered sets moved up with what it promotes, and the
// objects moved down into the lowest free slots; without it, the ranges drawn in.
#include <algorithm>
#include <climits>

#include "runner/Code/GCCycleInternal.h"

using namespace gccycle;

namespace gccycle {
// Objects whose generation the compaction reads are asked for this many slots ahead.
constexpr int32_t kObjectAhead = 24;

// Moves the remembered sets of the generations the compaction promotes up with them, and sets
// the compaction out over the collected generations' slots, whose ranges it draws anew.
void StartCompaction(int g)
{
    // Holders freed by the sweep may be named in the sets about to move up.
    ForgetFreedHolders();
    for (int h = g - 2; h >= 0; --h) {
        GCGeneration &below = s_generations[h], &up = s_generations[h + 1];
        if (!below.rememberedSet || below.rememberedSet->Used() == 0) continue;
        // The smaller set's entries are the ones carried: a set of 90 000 carried into a small
        // one held a slice 36 ms. An object in both keeps the same holder either way.
        if (up.Set().Used() < below.rememberedSet->Used()) std::swap(below.rememberedSet, up.rememberedSet);
        GCObjectSet& set = *below.rememberedSet;
        for (auto& element : set) up.Carry(element.key, element.value.HeldBy());
        set.Clear();
    }
    for (int k = 0; k <= g; ++k)
        if (GCObjectSet* set = s_generations[k].rememberedSet) set->DropRoom();

    int32_t lo = INT32_MAX, hi = -1;
    for (int k = 0; k <= g; ++k) {
        GCGeneration& gen = s_generations[k];
        if (gen.minSlot < lo) lo = gen.minSlot;
        if (gen.maxSlot > hi) hi = gen.maxSlot;
        gen.minSlot = INT32_MAX;
        gen.maxSlot = -1;
    }
    if (hi >= static_cast<int32_t>(s_table.capacity)) hi = static_cast<int32_t>(s_table.capacity) - 1;
    StartPhase(Phase::Compacting, lo, hi + 1);
    s_gc.hole = lo;
    s_gc.compactEnd = hi;
}

// Promotes each object one generation (up to the one below the collected one) and moves it
// down into the lowest free slot; answers false when it stopped for time. Between slices the
// game may free slots below the cursor or take free ones: both are looked at afresh.
bool Compact(int g, SliceClock& clock)
{
    GCObjectTable& t = s_table;
    for (; s_gc.cursor <= s_gc.compactEnd; ++s_gc.cursor) {
        const int32_t s = s_gc.cursor;
        // Each object's generation is read and written: asked for a few slots ahead.
        if (s + kObjectAhead <= s_gc.compactEnd)
            if (QBObjectBase* ahead = t.slots[s + kObjectAhead]) __builtin_prefetch(&ahead->generation, 1);
        QBObjectBase* object = t.slots[s];
        if (!object) continue;
        if (Promoted(object)) {
            CountMove(object->generation, object->generation + 1);
            object->generation += 1;
            s_generations[object->generation].promotedIn += 1;
        }
        int32_t& hole = s_gc.hole;
        while (hole < s && t.slots[hole]) ++hole;
        int32_t placed = s;
        if (hole < s) {
            t.slots[hole] = object;
            t.slots[s] = nullptr;
            NoteGeneration(s, 0);
            NoteMayDisposeAt(s, false);
            NoteMayDisposeAt(hole, (object->flags & OBJECT_FLAG_MAY_DISPOSE) != 0);
            object->tableSlot = hole;
            placed = hole;
        }
        hole = placed + 1;
        s_generations[object->generation].AddSlot(placed);
        NoteGeneration(placed, object->generation);
        if (clock.Out(1, s)) {
            s_gc.cursor += 1;
            return false;
        }
    }
    t.freeSlotCount = 0;
    return true;
}

// Without compaction the swept generations' ranges are drawn in to the outermost slots still
// taken. Left as they were, a range only ever grows: objects made while a collection runs go
// outside its range, so the next range is wider, and the table with it, without end.
void TrimRanges(int g)
{
    const GCObjectTable& t = s_table;
    for (int k = 0; k <= g; ++k) {
        GCGeneration& gen = s_generations[k];
        int32_t lo = gen.minSlot;
        int32_t hi = gen.maxSlot < static_cast<int32_t>(t.capacity) ? gen.maxSlot : static_cast<int32_t>(t.capacity) - 1;
        while (hi >= lo && !t.slots[hi]) --hi;
        while (lo <= hi && !t.slots[lo]) ++lo;
        if (lo > hi) {
            gen.minSlot = INT32_MAX;
            gen.maxSlot = -1;
        } else {
            gen.minSlot = lo;
            gen.maxSlot = hi;
        }
    }
}

}  // namespace gccycle
