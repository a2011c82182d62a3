// The collection cycle's slices: the state the steps share, the slice's budget and pacing,
// the slice itself, the choice of the next generation, and the reset.
#include <algorithm>
#include <climits>
#include <iterator>

#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"

using namespace gccycle;

namespace gccycle {
constinit Collection s_gc{};
constinit GCGeneration s_generations[GC_GENERATIONS]{};
constinit GCObjectTable s_table = {};
// Outlive GC_Reset: they are installed once at start-up.
void (*s_addRoomRoots)() = nullptr;
void (*s_addDebuggerRoots)() = nullptr;
GCMethodCall s_methodCall = nullptr;

}  // namespace gccycle

constinit const GCObjectTable& g_ObjectTable = s_table;

uint32_t GC_GetEpoch() { return s_gc.epoch; }
bool GC_IsCollecting() { return s_gc.inProgress; }

namespace gccycle {
// How long past its deadline a phase's floor may hold a slice: a while, and as long again as
// freeing what the game made since the last slice takes at about 1 µs an object. Held shorter
// under heavy garbage, collections would spread over more slices and the table grow.
constexpr int64_t kFloorGrace = 800;
constexpr double kFloorGracePerUnit = 1.0 / kBudgetFactor;
int64_t FloorGrace(int64_t budget)
{
    return kFloorGrace + static_cast<int64_t>(static_cast<double>(budget) * kFloorGracePerUnit);
}

// A phase over the table's slots may spread over as many slices as it takes the game to make a
// twentieth as many objects as the phase covers, but over no fewer than three: a light game's
// older collections then cost little per slice, while a heavy game's end as fast as before.
// What is made during a collection survives it, so a wider spread under heavy garbage leaves
// each collection more, spreads the next wider still, and the table grows without end.
constexpr int32_t kPhaseSlices = 3;
constexpr int32_t kMostPhaseSlices = 1000;
constexpr double kMadePerPhase = 0.05;

// Starts a phase over the slots [from, to).
void StartPhase(Phase phase, int32_t from, int32_t to)
{
    s_gc.phase = phase;
    s_gc.cursor = from;
    const int32_t span = to > from ? to - from : 0;
    const double madePerSlice = s_gc.smoothedGrowth / kBudgetFactor;
    const double slices = madePerSlice > 0 ? span * kMadePerPhase / madePerSlice : kMostPhaseSlices;
    const int32_t spread = static_cast<int32_t>(std::clamp<double>(slices, kPhaseSlices, kMostPhaseSlices));
    s_gc.stride = span > 0 ? (span + spread - 1) / spread : 1;
}

// The slot this slice's part of the phase must reach. An empty range starts its cursor at the
// largest slot, so the sum is taken wide and held at that slot.
int32_t PhaseFloor()
{
    return static_cast<int32_t>(std::min<int64_t>(int64_t{s_gc.cursor} + s_gc.stride, INT32_MAX));
}

constexpr double kSmoothing = 0.02;

// The first growth measured, with nothing to smooth it with, is taken whole: climbing from nothing
// at the smoothing's pace, the budget paid for less than half of what a game made over its first
// 35 frames, and under heavy garbage the table grew to nearly three times the live set.
int64_t SliceBudget()
{
    int64_t budget = 0;
    if (s_gc.lastEntered >= 0) {
        const double asked = static_cast<double>(s_gc.entered - s_gc.lastEntered) * kBudgetFactor;
        const double weight = s_gc.growthMeasured ? kSmoothing : 1.0;
        s_gc.smoothedGrowth = static_cast<float>(asked * weight + (1.0 - weight) * s_gc.smoothedGrowth);
        s_gc.growthMeasured = true;
        budget = static_cast<int64_t>(s_gc.smoothedGrowth);
    }
    s_gc.lastEntered = s_gc.entered;
    return budget;
}

void RecordStatistics(int g, int32_t frame, bool startedNow, int64_t elapsed)
{
    GCGeneration& r = s_generations[g];
    int32_t m = static_cast<int32_t>(s_gc.markedCount);
    int32_t f = r.freed;
    if (r.lastFrame == -1) {
        r.baselineMarked = m;
        r.baselineFreed = f;
        r.baselineGeneration = g;
    } else if (frame > r.lastFrame + 1) {
        r.baselineGeneration = g;
        // Both halves of the baseline move. With the freed count of the generation's first
        // collection left behind, the growth from it measured each collection's marked count
        // against the first one's freed: a first collection that freed nearly all it marked made
        // every later one after an older collection look grown (heavy garbage: 3 to 11 times),
        // so each escalated, and each of those older collections moved the baseline again.
        for (int k = g + 1; k < GC_GENERATIONS; ++k) {
            if (s_generations[k].lastFrame <= r.lastFrame) continue;
            r.baselineMarked = m;
            r.baselineFreed = f;
            r.freedRatio = m ? static_cast<float>(f) / static_cast<float>(m) : kDefaultRatio;
            r.previousMaxAge = r.maxAge;
            r.baselineGeneration = k;
        }
    }
    r.maxAge = startedNow ? s_gc.maxAgeCandidate : 0;
    for (int k = 0; k <= g; ++k) s_generations[k].promotedIn = 0;
    r.lastFrame = frame;
    r.marked = m;
    r.time += elapsed;
}

GCTestSlice s_slice{};
}  // namespace gccycle

GCTestSlice GCTest_LastSlice() { return s_slice; }

namespace gccycle {
// Adds the time since `from` to the phase's figure of the last slice; answers the clock's reading.
int64_t Lap(int64_t& figure, int64_t from)
{
    const int64_t now = Timing_GetMicros();
    figure += now - from;
    return now;
}

// Learns the idle work's pace from what it did since the last slice, when it worked long enough
// for a reading, and answers the idle time offered since then.
constexpr int64_t kLeastPaceTime = 20;
constexpr float kPaceSmoothing = 0.25f;
int64_t TakeIdlePeriod()
{
    for (int k = 0; k < 2; ++k) {
        if (s_gc.idleWorkTime[k] >= kLeastPaceTime) {
            const float pace = static_cast<float>(s_gc.idleWork[k]) / static_cast<float>(s_gc.idleWorkTime[k]);
            s_gc.idlePace[k] += kPaceSmoothing * (pace - s_gc.idlePace[k]);
        }
        s_gc.idleWork[k] = s_gc.idleWorkTime[k] = 0;
    }
    const int64_t time = s_gc.idleTime;
    s_gc.idleTime = 0;
    return time;
}

// Once the table holds well over twice what the last collection left, the collection has fallen
// behind what the game makes: the slices then pay what they owe and keep their floors whatever
// the idle work is expected to carry, so the table cannot grow without bound.
constexpr int64_t kBehindGrowth = 2;
constexpr int64_t kBehindSlack = 16384;
bool Behind() { return s_table.count > kBehindGrowth * s_gc.keptByLast + kBehindSlack; }
constexpr int64_t kMostOwed = 4;
constexpr int64_t kMostBudgetsPaid = 2;
// A slice leaves to the idle work what it is expected to carry before the next slice and in as
// many frames again as this: a frame short of idle time then does not make the next slice mark
// for milliseconds past its deadline, which left the frame after it short of idle time too.
// What the idle work keeps falling short of is still paid by the slices.
constexpr int64_t kLentFrames = 4;

// The work the idle work before the next slice is expected to do: at its pace in the phase the
// collection is in, for as long as the last frame wait offered. Nothing without idle time; what
// it does less than expected stays owed.
int64_t IdleCarries(int64_t idleTime)
{
    const bool marking = !s_gc.inProgress || s_gc.phase == Phase::Marking;
    return static_cast<int64_t>(static_cast<double>(s_gc.idlePace[marking ? 0 : 1]) * static_cast<double>(idleTime));
}

// The slot a phase must reach before the slice may stop, less what the idle work since the last
// slice has gone through and the share of the rest it is expected to carry.
int32_t FloorAfterIdleWork(SliceClock& clock)
{
    if (clock.idle || clock.leftToIdle) return INT32_MIN;
    const int64_t expected = static_cast<int64_t>(clock.carried * static_cast<double>(s_gc.stride));
    const int64_t credit = std::min<int64_t>(s_gc.idleSlots + expected, s_gc.stride);
    return static_cast<int32_t>(std::max<int64_t>(PhaseFloor() - credit, s_gc.cursor));
}

// The phases after marking, each going on where the last slice (or idle work) left it, with its
// time added to the figures; answers whether the collection got to its end.
bool RunAfterMarking(int g, SliceClock& clock, GCTestSlice& figures)
{
    int64_t t = Timing_GetMicros();
    if (s_gc.phase == Phase::Disposing) {
        clock.floor = FloorAfterIdleWork(clock);
        const bool done = DisposeUnreachable(g, clock);
        t = Lap(figures.dispose, t);
        if (!done) return false;
        s_gc.markLimit = GC_GENERATIONS;
        StartPhase(Phase::Sweeping, s_gc.rangeMin, s_gc.rangeMax);
        s_gc.swept = 0;
        s_gc.sweepThreaded = GCFree_SweepOnThread();
        // Few are left: the sweep keeps their number down as it goes.
        GCFree_DeleteSweptMaps();
    }
    if (s_gc.phase == Phase::Sweeping) {
        clock.floor = FloorAfterIdleWork(clock);
        const bool done = Sweep(g, clock);
        t = Lap(figures.sweep, t);
        if (!done) return false;
        s_generations[g].freed = s_gc.swept;
        if (g < 2) {
            TrimRanges(g);
            return true;
        }
        StartCompaction(g);
    }
    clock.floor = FloorAfterIdleWork(clock);
    const bool done = Compact(g, clock);
    Lap(figures.compact, t);
    return done;
}

void EndCollection(int g, int32_t frame, bool startedNow, int64_t elapsed)
{
    RecordStatistics(g, frame, startedNow, elapsed);
    s_gc.inProgress = false;
    s_gc.phase = Phase::Marking;
    s_gc.rangeMin = s_gc.rangeMax = 0;
    // What is left owed goes with it: the next collection starts with the next slice's budget.
    s_gc.owed = s_gc.idleSlots = 0;
    s_gc.keptByLast = s_table.count;
    s_gc.toDisposeCount = 0;
    s_gc.disposeShare = 0;
    VerifyAfterCollection();
}
}  // namespace gccycle

bool GCCycle_RunSlice(int g, int32_t frame, bool finish)
{
    s_slice = {};
    const int64_t entry = Timing_GetMicros();
    if (finish && s_gc.inProgress) {
        if (s_gc.phase == Phase::Marking) {
            // What marking promoted may hold young objects still waiting on the stack: they
            // must be promoted too, or be remembered, before the collection is dropped.
            if (s_gc.collectedGeneration < kPromotingGenerations) FinishMarking();
            s_gc.inProgress = false;
            s_gc.rangeMin = s_gc.rangeMax = 0;
        } else {
            // Past marking the collection in progress ends first: its sweep may be half done
            // and its compaction has the generations' ranges half drawn.
            const int64_t start = Timing_GetMicros();
            SliceClock unbounded{true, 0, 0};
            RunAfterMarking(s_gc.collectedGeneration, unbounded, s_slice);
            EndCollection(s_gc.collectedGeneration, frame, false, Timing_GetMicros() - start);
        }
    }
    const int64_t budget = SliceBudget();
    const int64_t idleTime = TakeIdlePeriod();
    // What this slice owes: what is owed but what the idle work before the next slice and in a
    // few frames after it is expected to carry (nothing of it for a finishing slice or one
    // behind the game, nor after a frame without idle time), up to its budget, so that what
    // the idle work fell short of does not make the slice after a busy frame twice as long;
    // but once more than a few budgets are owed, up to twice its budget, or the collection
    // would lag ever further behind the game. Paid at once, such a debt held a heavy game's
    // slices sweeping for 40 ms. What the idle work did since the last slice was taken off
    // already.
    const int64_t owed = std::max<int64_t>(s_gc.owed, 0) + budget;
    const int64_t carried = finish || Behind() ? 0 : IdleCarries(idleTime);
    const int64_t lent = kLentFrames * carried;
    const int64_t most = std::max(budget, std::min(owed - kMostOwed * budget, kMostBudgetsPaid * budget));
    const int64_t owes = std::clamp<int64_t>(owed - carried - lent, 0, most);
    const bool leftToIdle = carried > 0 && owes == 0;
    if (!leftToIdle) {
        // What the thread and the ended sweeps left is paid within the slice's time; the rest
        // waits for the next slices or the idle work. A finishing slice pays it all, and one
        // that no idle work is expected to follow pays a share of the references the thread left
        // and of the arrays whatever the time: nothing else would, and the arrays piled up
        // without end.
        const bool noIdle = carried == 0;
        const int64_t until = finish ? INT64_MAX : entry + GC_GetTargetSliceTime();
        GCFree_SubmitWhenIdle(until, noIdle);
        GCFree_DeleteArraysShare(until, noIdle);
    }
    bool startedNow = !s_gc.inProgress;
    if (startedNow) s_gc.shrinkBelow = std::max(s_gc.shrinkBelow, g < GC_GENERATIONS ? g : GC_GENERATIONS);
    if (!leftToIdle) {
        ShrinkRememberedSets(s_gc.shrinkBelow);
        s_gc.shrinkBelow = 0;
    }
    SizeBitmap(startedNow);
    if (startedNow && g >= GC_GENERATIONS) return false;
    const int64_t start = Lap(s_slice.before, entry);
    if (startedNow) StartCollection(g);
    int64_t t = Lap(s_slice.start, start);
    g = s_gc.collectedGeneration;
    s_slice.generation = g;
    GCGeneration& r = s_generations[g];
    const int64_t deadline = start + GC_GetTargetSliceTime();
    SliceClock clock{finish, owes, deadline, deadline + FloorGrace(budget)};
    clock.leftToIdle = leftToIdle;
    clock.carried = owed > 0 ? std::min(1.0, static_cast<double>(carried + lent) / static_cast<double>(owed)) : 1.0;
    s_slice.budget = budget;
    s_slice.owes = owes;
    // Whatever the slice did is paid off; a collection it ends forgets the rest.
    const auto pay = [&clock, owed] {
        s_gc.owed = std::max<int64_t>(owed - clock.work, 0);
        s_gc.idleSlots = 0;
    };

    int64_t waited = 0;
    if (s_gc.phase == Phase::Marking) {
        PushRoots(g);
        t = Lap(s_slice.roots, t);
        const bool marked = ProcessMarkStack(clock);
        s_slice.markWork = clock.work;
        t = Lap(s_slice.stack, t);
        s_slice.mark = t - start;
        if (!marked) {
            pay();
            r.time += t - start;
            return false;
        }
        GCFree_BeforeSweep(finish);
        // Waiting for the thread is not the collection's own time, which steers the choice
        // of generation.
        waited = Lap(s_slice.wait, t) - t;
        StartPhase(Phase::Disposing, s_gc.rangeMin, s_gc.rangeMax);
    }
    const bool done = RunAfterMarking(g, clock, s_slice);
    if (!done) {
        pay();
        r.time += Timing_GetMicros() - start - waited;
        return false;
    }
    s_slice.finished = true;
    EndCollection(g, frame, startedNow, Timing_GetMicros() - start - waited);
    return true;
}

namespace gccycle {
constexpr int32_t kEscalateMarked = 200;
constexpr int64_t kEscalateTime = 500;
constexpr double kGrowthLimit = 2.0;
constexpr double kFreedPerMarked = 4.0;
constexpr double kRatioDrop = 0.5;
constexpr float kRatioStep = 1.1f;
constexpr double kTimeRatio = 2.0;
// The automatic choice never goes past it: the oldest generation is collected only on request.
constexpr int kOldestAutomatic = GC_GENERATIONS - 2;

bool ShouldEscalate(int n)
{
    GCGeneration& r = s_generations[n];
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
    // Not asked of generation 1: young collections promote what they mark, so one of generation
    // 0 marks only what was made since the last, and one of generation 1 takes over twice as long
    // whatever it frees (under heavy garbage every one of them escalated).
    if (n == 2 && s_generations[n - 1].time > 0 &&
        static_cast<double>(r.time) / s_generations[n - 1].time > kTimeRatio)
        return true;
    return false;
}

// Promotion keeps young collections small, so their figures no longer show the older generation
// filling: it is collected once what was promoted into it since its last collection outnumbers
// half of what that collection kept (with the whole, the table grew to twice the size for as
// little gain in pauses). Generation 1 waits for far fewer: what young collections promote
// there is mostly what the game held for a frame or two, garbage by the next collection, and a
// collection of it is young (no compaction). With the older generations' floor a game making a
// few structs a frame piled up to 20 000 of them in it, and the pool pages they took stayed.
constexpr int64_t kLeastPromotedIn = 20000;
constexpr int64_t kLeastPromotedIntoYoung = 2048;

bool OlderHasGrown(int n)
{
    if (n + 1 > kOldestAutomatic) return false;
    const GCGeneration& older = s_generations[n + 1];
    const int64_t least = n + 1 < kPromotingGenerations ? kLeastPromotedIntoYoung : kLeastPromotedIn;
    return older.promotedIn > std::max<int64_t>(least, older.marked / 2);
}
}  // namespace gccycle

int GCCycle_NextGeneration(int collected)
{
    if (OlderHasGrown(collected)) return collected + 1;
    if (!ShouldEscalate(collected)) return 0;
    if (collected + 1 <= kOldestAutomatic) return collected + 1;
    // The oldest generation starts its growth again from this collection. Both halves of the
    // baseline move: with the old freed count left behind, a first collection that freed most
    // of what it met would make every later one look grown, and the choice would stay there.
    GCGeneration& oldest = s_generations[kOldestAutomatic];
    oldest.baselineMarked = oldest.marked;
    oldest.baselineFreed = oldest.freed;
    return kOldestAutomatic;
}

void GCCycle_Figures(int generation, GCStats* out)
{
    if (generation >= 0 && generation < GC_GENERATIONS) {
        out->objectsTouched = s_generations[generation].marked;
        out->objectsCollected = s_generations[generation].freed;
        out->traversalTime = s_generations[generation].time;
    }
    std::copy(std::begin(s_gc.inGeneration), std::end(s_gc.inGeneration), out->objectsInGeneration);
}

namespace gccycle {
// Arrays let go of their elements before anything is deleted, so that no release reaches an
// array already gone.
void DeleteTableObjects()
{
    GCObjectTable& t = s_table;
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
}  // namespace gccycle

void GCCycle_Reset()
{
    for (GCGeneration& g : s_generations) g.Reset();
    ClearMarkStack();
    DeleteTableObjects();
    DeleteSweptArrays();
    MEM_FREE(s_gc.disposed);
    MEM_FREE(s_gc.toDispose);
    ReleaseTable();
    MEM_FREE(s_gc.bitmap);
    MEM_FREE(s_gc.markStack);
    MEM_FREE(s_gc.pending);
    s_gc = Collection{};
}

void GCCycle_SetAside(bool aside)
{
    static Collection s_asideGC;
    static GCGeneration s_asideGenerations[GC_GENERATIONS];
    static GCObjectTable s_asideTable;
    static void (*s_asideRoomRoots)() = nullptr;
    if (aside) {
        s_asideGC = s_gc;
        std::copy(std::begin(s_generations), std::end(s_generations), s_asideGenerations);
        s_asideTable = s_table;
        s_asideRoomRoots = s_addRoomRoots;
        s_gc = Collection{};
        for (GCGeneration& g : s_generations) g = GCGeneration{};
        s_table = {};
        s_addRoomRoots = nullptr;
    } else {
        ReleaseTable();
        s_gc = s_asideGC;
        std::copy(std::begin(s_asideGenerations), std::end(s_asideGenerations), s_generations);
        s_table = s_asideTable;
        s_addRoomRoots = s_asideRoomRoots;
    }
}
