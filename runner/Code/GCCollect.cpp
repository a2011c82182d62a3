/*
 * Carries a collection from its start to its statistics, over one call or several.
 * GC_RunCollection starts one if none is in progress, pushes the roots and marks within a budget
 * and a deadline; while marking is unfinished it returns, and g_GC holds the state for the next
 * call. Once marking is done and the collector thread has caught up, disposal, sweep and either
 * compaction or range trimming follow in a single call.
 */
#include <climits>

#include "runner/Code/GCInternal.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Timing.h"

namespace {
constexpr double kBudgetFactor = 3.0;
constexpr double kSmoothing = 0.02;
constexpr float kDefaultRatio = 4096.0f;
constexpr int32_t kThreadDeferralLimit = 4;

void StartCollection(int g)
{
    // Marks are compared with the epoch, so raising it makes all earlier ones stale without
    // touching an object.
    g_GC.epoch += 1;
    g_GC.collectedGeneration = g;
    g_GCGenerations[g].time = 0;
    int32_t lo = INT32_MAX, hi = -1;
    for (int k = 0; k <= g; ++k) {
        if (g_GCGenerations[k].minSlot < lo) lo = g_GCGenerations[k].minSlot;
        if (g_GCGenerations[k].maxSlot > hi) hi = g_GCGenerations[k].maxSlot;
    }
    if (hi >= lo) {
        // The range is half-open: generations spanning slots 5 to 9 and 20 to 30 give 5 and 31.
        // With no slots at all it is 0 and 0, which holds nothing.
        g_GCRangeMin = lo;
        g_GCRangeMax = hi + 1;
    } else {
        g_GCRangeMin = g_GCRangeMax = 0;
    }
    GC_ClearMarkStack();
    g_GC.inProgress = true;
    g_GC.markedCount = 0;
    g_GC.markLimit = g;
    g_GC.maxAgeCandidate = 0;
    // This one set is enough, since the write barrier enters an older parent in the sets from its
    // child's generation up to just below its own. The push is forced because such parents are
    // older than g and would fail the generation filter.
    if (GCObjectSet* set = g_GCGenerations[g].rememberedSet) {
        for (auto& element : *set) {
            QBObjectBase* object = element.value;
            if (object->generation == g) {
                uint32_t age = g_GC.epoch - object->creationEpoch;
                if (age > g_GC.maxAgeCandidate) g_GC.maxAgeCandidate = age;
            }
            GC_MarkStackPush(object, true);
        }
    }
}

// The list is rebuilt at every slice, as the instances the hook adds can change between slices.
// GCRootList_Add files under the collected generation, so that must be set before this runs.
void PushRoots(int g)
{
    GCGeneration& r = g_GCGenerations[g];
    r.rootCount = 0;
    if (g_GC.addRoomRoots) g_GC.addRoomRoots();
    for (int32_t i = 0; i < r.rootCount; ++i) GC_MarkStackPush(r.rootItems[i], true);
}

int64_t SliceBudget()
{
    int64_t count = g_ObjectTable.count;
    int64_t budget = 0;
    // A negative count means there is no earlier figure to compare with: the budget is then 0 and
    // the count is only noted.
    if (g_GC.lastObjectCount >= 0) {
        int64_t grown = count - g_GC.lastObjectCount;
        if (grown < 0) grown = 0;
        // A moving average of three times the growth. Steady growth of 1000 objects per slice adds
        // 60 each time, so the budget climbs from 60 towards 3000; without growth it shrinks by 2%
        // per slice.
        g_GC.smoothedGrowth = static_cast<float>(static_cast<double>(grown) * kBudgetFactor * kSmoothing +
                                                 (1.0 - kSmoothing) * g_GC.smoothedGrowth);
        budget = static_cast<int64_t>(g_GC.smoothedGrowth);
    }
    g_GC.lastObjectCount = count;
    return budget;
}

// Without compaction the swept generations' ranges are drawn in to the outermost slots still
// taken. Left as they were, a range only ever grows: objects made while a collection runs go
// outside its range, so the next range is wider, and the table with it, without end.
void TrimRanges(int g)
{
    const GCObjectTable& t = g_ObjectTable;
    for (int k = 0; k <= g; ++k) {
        GCGeneration& gen = g_GCGenerations[k];
        int32_t lo = gen.minSlot;
        int32_t hi = gen.maxSlot < static_cast<int32_t>(t.capacity) ? gen.maxSlot : static_cast<int32_t>(t.capacity) - 1;
        while (hi >= lo && !t.slots[hi]) --hi;
        while (lo <= hi && !t.slots[lo]) ++lo;
        if (lo > hi) {
            // This empty form drops out of the minimum and maximum that StartCollection takes.
            gen.minSlot = INT32_MAX;
            gen.maxSlot = -1;
        } else {
            gen.minSlot = lo;
            gen.maxSlot = hi;
        }
    }
}

void RecordStatistics(int g, int32_t frame, bool startedNow, int64_t elapsed)
{
    GCGeneration& r = g_GCGenerations[g];
    int32_t m = static_cast<int32_t>(g_GC.markedCount);
    int32_t f = r.freed;
    if (r.lastFrame == -1) {
        r.baselineMarked = m;
        r.baselineFreed = f;
        r.baselineGeneration = g;
    } else if (frame > r.lastFrame + 1) {
        r.baselineGeneration = g;
        // After a gap in the frames, the figures are renewed if an older generation was collected
        // since; the oldest such one becomes the baseline generation. With 200 marked and 50 freed
        // the ratio is 0.25. This must precede the update of maxAge and lastFrame below, whose old
        // values it reads.
        for (int k = g + 1; k < GC_GENERATIONS; ++k) {
            if (g_GCGenerations[k].lastFrame <= r.lastFrame) continue;
            r.baselineMarked = m;
            r.freedRatio = m ? static_cast<float>(f) / static_cast<float>(m) : kDefaultRatio;
            r.previousMaxAge = r.maxAge;
            r.baselineGeneration = k;
        }
    }
    r.maxAge = startedNow ? g_GC.maxAgeCandidate : 0;
    r.lastFrame = frame;
    r.marked = m;
    r.time += elapsed;
}
}  // namespace

void GC_RunCollection(int g, int32_t frame, bool finish)
{
    if (!g_GCEnabled) {
        g_GC.finished = true;
        return;
    }
    GC_SizeBitmap(!g_GC.inProgress);
    bool startedNow = !g_GC.inProgress;
    if (startedNow && g >= GC_GENERATIONS) return;
    const int64_t start = Timing_GetMicros();
    const int64_t deadline = start + g_GC.targetSliceTime;
    if (startedNow) StartCollection(g);
    // A resumed collection keeps the generation it started with, whatever the caller passed.
    g = g_GC.collectedGeneration;
    GCGeneration& r = g_GCGenerations[g];
    PushRoots(g);
    int64_t budget = SliceBudget();

    int64_t now = start;
    if (!GC_ProcessMarkStack(finish, budget, deadline, &now)) {
        r.time += now - start;
        return;
    }
    if (GC_ThreadInUse()) {
        // A thread that stays behind for several frames would let garbage grow without bound
        // while the frames keep coming: then the slice waits for it.
        if (!finish && !GC_ThreadIdle() && ++g_GC.threadDeferrals < kThreadDeferralLimit) {
            r.time += Timing_GetMicros() - start;
            return;
        }
        g_GC.threadDeferrals = 0;
        GC_WaitForThread();
    }
    // Switched only here, between the wait for the thread and the sweep, so a request made during
    // marking cannot split a sweep between two ways of freeing.
    g_GC.useThread = g_GC.useThreadRequested;

    GC_DisposeUnreachable(g);
    g_GC.markLimit = GC_GENERATIONS;
    // Counted after the dispose methods ran: objects they made may lie in the range.
    r.freed = GC_Sweep(g, g_ObjectTable.count);
    // Below 2 there is nothing to promote, since objects rise at most to generation g - 1 and only
    // from below it.
    if (g >= 2)
        GC_PromoteAndCompact(g);
    else
        TrimRanges(g);
    RecordStatistics(g, frame, startedNow, Timing_GetMicros() - start);
    g_GC.inProgress = false;
    g_GCRangeMin = g_GCRangeMax = 0;
    g_GC.finished = true;
    GC_VerifyAfterCollection();
}

void GC_PromoteAndCompact(int g)
{
    // Going downwards moves each entry up just once: for g = 4, set 2 goes into 3, then 1 into 2,
    // then 0 into 1. Upwards, the entries of set 0 would be carried all the way to 3.
    for (int h = g - 2; h >= 0; --h) {
        GCObjectSet* set = g_GCGenerations[h].rememberedSet;
        if (!set || set->Used() == 0) continue;
        GCObjectSet& up = g_GCGenerations[h + 1].Set();
        for (auto& element : *set) up.Insert(element.key, element.value);
        set->Clear();
    }

    int32_t lo = INT32_MAX, hi = -1;
    for (int k = 0; k <= g; ++k) {
        GCGeneration& gen = g_GCGenerations[k];
        if (gen.minSlot < lo) lo = gen.minSlot;
        if (gen.maxSlot > hi) hi = gen.maxSlot;
        gen.minSlot = INT32_MAX;
        gen.maxSlot = -1;
    }
    GCObjectTable& t = g_ObjectTable;
    if (hi >= static_cast<int32_t>(t.capacity)) hi = static_cast<int32_t>(t.capacity) - 1;
    int32_t hole = lo;
    // One pass suffices because the hole never lies beyond the cursor. With slots 10 and 12 taken
    // and 11 free, the object in 12 moves to 11 and the next hole is sought from 12.
    for (int32_t s = lo; s <= hi; ++s) {
        QBObjectBase* object = t.slots[s];
        if (!object) continue;
        if (object->generation < g - 1) object->generation += 1;
        while (hole < s && t.slots[hole]) ++hole;
        int32_t placed = s;
        if (hole < s) {
            t.slots[hole] = object;
            t.slots[s] = nullptr;
            object->tableSlot = hole;
            placed = hole;
        }
        hole = placed + 1;
        // Done after promotion and move, so the ranges emptied above are redrawn from final
        // generations and slots.
        g_GCGenerations[object->generation].AddSlot(placed);
    }
    // The stacked free slots may have been filled by the moves, so none of them can be handed out
    // again.
    t.freeSlotCount = 0;
}
