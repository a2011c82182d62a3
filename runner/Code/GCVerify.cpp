// Verify mode, which walks the living objects after every collection and logs what the
// collector's records get wrong, and the tests' view of the collector.
#include <algorithm>
#include <unordered_set>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Platform/Console.h"

using namespace gccycle;

namespace gccycle {
bool s_verify = false;
int64_t s_failures = 0;
std::unordered_set<const QBObjectBase*>* s_living = nullptr;
int64_t s_problems = 0;

void Problem(const char* what, const void* object)
{
    s_problems += 1;
    g_ReleaseLog->Output("GC verify: %s %p\n", what, object);
}

// Checks slots [first, last), which must lie within the 32 slots of bitmap word w, because the
// bits are picked with s & 31 from that one word. Empty slots, disposed objects and generations
// above g are skipped.
void VerifyUnflagged(int32_t first, int32_t last, uint32_t w, int g, const DisposeNames& names)
{
    if (!s_verify) return;
    // Objects already flagged need no name lookup, so their bits join those of the passed slots.
    const uint32_t passed = PassedSlots(w) | s_gc.mayDispose[w];
    for (int32_t s = first; s < last; ++s) {
        QBObjectBase* o = s_table.slots[s];
        if (((passed >> (s & 31)) & 1) || !o || o->generation > g || (o->flags & OBJECT_FLAG_DISPOSED)) continue;
        if (names.Find(o)) Problem("Object with a dispose member not flagged", o);
    }
}

// During the walk: false (and a problem counted) when the object is not a living one.
bool VerifyReached(QBObjectBase* object)
{
    // Null counts as fine. The object is looked up by address and not read, so a freed one can be
    // reported without touching its memory.
    if (!object || s_living->count(object)) return true;
    Problem("reachable object was freed:", object);
    return false;
}

// Runs verify mode's walk once; answers the problems found.
int64_t Verify()
{
    std::unordered_set<const QBObjectBase*> living;
    s_problems = 0;
    const GCObjectTable& t = s_table;
    int64_t inGeneration[GC_GENERATIONS] = {};
    for (uint32_t s = 0; s < t.capacity; ++s) {
        QBObjectBase* o = t.slots[s];
        // One bit per slot, 32 to a word: slot 37 is bit 5 of word 1.
        const bool older = (s_gc.older[s >> 5] >> (s & 31)) & 1;
        if (!o) {
            if (older) Problem("empty slot noted as older:", &t.slots[s]);
            continue;
        }
        // Inserted ahead of the checks, so an object with a wrong record still counts as living
        // during the walk.
        living.insert(o);
        if (older != (o->generation > 0)) Problem("slot's older note disagrees:", o);
        if (o->tableSlot != static_cast<int32_t>(s)) Problem("table slot disagrees:", o);
        if (o->generation < 0 || o->generation >= GC_GENERATIONS) {
            Problem("generation out of range:", o);
            // The generation indexes two arrays below, so a bad one must not get that far.
            continue;
        }
        inGeneration[o->generation] += 1;
        // Outside its generation's range the sweep would never look at it.
        const GCGeneration& gen = s_generations[o->generation];
        if (static_cast<int32_t>(s) < gen.minSlot || static_cast<int32_t>(s) > gen.maxSlot)
            Problem("object outside its generation's slot range:", o);
    }
    for (int g = 0; g < GC_GENERATIONS; ++g)
        if (inGeneration[g] != s_gc.inGeneration[g]) Problem("count of objects in generation disagrees:", &s_generations[g]);

    // A walk of its own epoch over everything, which leaves the dispose flags alone.
    const uint32_t markedCount = s_gc.markedCount;
    // The walk changes markLimit and markedCount, which are put back at the end. The epoch stays
    // advanced, so marks made under the old number are not taken for this walk's.
    const int32_t markLimit = s_gc.markLimit;
    s_gc.epoch += 1;
    s_gc.markLimit = GC_GENERATIONS;
    s_gc.keepDisposeFlags = true;
    s_gc.verifying = true;
    // The set is a local, so s_living may point at it only until the walk ends; VerifyReached
    // relies on it meanwhile.
    s_living = &living;
    ClearMarkStack();
    // The walk starts from the remembered sets and the roots of every generation, not just those
    // of the collection that ran.
    for (GCGeneration& gen : s_generations) {
        if (gen.rememberedSet)
            for (auto& element : *gen.rememberedSet) GC_MarkStackPush(element.key, true);
        for (int32_t i = 0; i < gen.rootCount; ++i) GC_MarkStackPush(gen.rootItems[i], true);
    }
    // The verifying and keepDisposeFlags switches must hold until this returns, since the objects
    // are visited here.
    FinishMarking();
    s_living = nullptr;
    s_gc.verifying = false;
    s_gc.keepDisposeFlags = false;
    s_gc.markLimit = markLimit;
    s_gc.markedCount = markedCount;
    return s_problems;
}

void VerifyAfterCollection()
{
    // Failures add up over collections until verify mode is switched on again; switching it off
    // keeps the total readable.
    if (s_verify) s_failures += Verify();
}
}  // namespace gccycle

void GC_SetVerify(bool on)
{
    s_verify = on;
    if (on) s_failures = 0;
}

int64_t GC_VerifyFailures() { return s_failures; }

// The generation must be a valid index, as it is not checked. A generation without a remembered
// set reports 0 for both set figures.
GCTestGeneration GCTest_Generation(int generation)
{
    const GCGeneration& g = s_generations[generation];
    return {g.minSlot, g.maxSlot, g.rememberedSet ? g.rememberedSet->Size() : 0u,
            g.rememberedSet ? g.rememberedSet->Used() : 0u};
}

bool GCTest_IsRemembered(int generation, QBObjectBase* object)
{
    const GCObjectSet* set = s_generations[generation].rememberedSet;
    return set && set->Find(object) != nullptr;
}

void GCTest_PutInGeneration(QBObjectBase* object, int generation)
{
    // The old generation is read before it is overwritten, because CountMove needs both. The old
    // generation's slot range is not narrowed.
    const int32_t from = object->generation;
    object->generation = generation;
    s_generations[generation].AddSlot(object->tableSlot);
    NoteGeneration(object->tableSlot, generation);
    if (object->tableSlot >= 0) CountMove(from, generation);
}

GCTestRange GCTest_CollectionRange() { return {s_gc.rangeMin, s_gc.rangeMax}; }

GCTestProgress GCTest_Progress() { return {static_cast<GCTestPhase>(s_gc.phase), s_gc.cursor}; }

bool GCTest_MarkStackNames(const void* address)
{
    // Pending entries before pendingAt are left out, since they are no longer waiting to be
    // pushed.
    return WaitingEntry(address) >= 0 ||
           std::find(s_gc.pending + s_gc.pendingAt, s_gc.pending + s_gc.pendingCount, address) !=
               s_gc.pending + s_gc.pendingCount;
}

void GCTest_SetMadePerSlice(double objects)
{
    s_gc.smoothedGrowth = static_cast<float>(objects * kBudgetFactor);
    s_gc.growthMeasured = true;
    // With both counts equal, objects entered before this call do not show up as new growth.
    s_gc.lastEntered = s_gc.entered;
}

void GCTest_RestartTableScan(uint32_t scanPos)
{
    // With no free slots stacked, ObjectTable_Add falls back to its linear search, which wraps:
    // with scanPos 40 and capacity 128 it tries 40 to 127, then 0 to 39.
    s_table.freeSlotCount = 0;
    s_table.scanPos = scanPos;
}
