#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runner/Base/FrameLoopState.h"
#include "runner/Code/RValuePool.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Platform/Mutex.h"
#include "tests/Code/GCTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {
using GCCollectTest = GCFixture;

// A chain of n structs rooted at the global object under the given name; answers its links.
std::vector<QBObjectBase*> Chain(GCFixture* f, const char* rootName, int n)
{
    std::vector<QBObjectBase*> links;
    for (int i = 0; i < n; ++i) links.push_back(NewStruct());
    for (int i = 0; i + 1 < n; ++i) SetMember(links[i], "next", links[i + 1]);
    f->Root(rootName, links[0]);
    return links;
}

// A chain of n links rooted as "chain" and garbage structs beside it; ten of the links and thirty
// of the garbage structs are watched.
struct ChainAndGarbage {
    std::vector<QBObjectBase*> links;
    std::vector<CWeakRef*> live, garbage;
};
ChainAndGarbage MakeChainAndGarbage(GCFixture* f, int links, int garbage)
{
    ChainAndGarbage made{Chain(f, "chain", links), {}, {}};
    for (int i = 0; i < links; i += links / 10) made.live.push_back(f->Watch(made.links[i]));
    for (int i = 0; i < garbage; ++i) {
        QBObjectBase* dead = NewStruct();
        Struct_SetReal(dead, "x", i, 7);
        if (i % (garbage / 30) == 0) made.garbage.push_back(f->Watch(dead));
    }
    return made;
}

// Slices of the automatic collection until the one in progress finishes; answers how many.
int RunToEnd()
{
    int slices = 0;
    do {
        GC_Collect(-1);
        ++slices;
    } while (GC_IsCollecting() && slices < 10000);
    return slices;
}

// A store that skips the barrier, which engine code must never do.
void RawStore(QBObjectBase* parent, const char* name, QBObjectBase* child)
{
    RValue* cell = parent->GetSlot(Variable_GetSlotForName(name));
    RValue_Free(cell);
    *cell = RValue_Object(child);
}

TEST_F(GCCollectTest, UnreachableObjectsAreFreedAndReachableOnesKept)
{
    QBObjectBase* kept = NewStruct();
    QBObjectBase* child = NewStruct();
    SetMember(kept, "child", child);
    Root("kept", kept);
    QBObjectBase* garbage = NewStruct();
    QBObjectBase* cycleA = NewStruct();
    QBObjectBase* cycleB = NewStruct();
    SetMember(cycleA, "other", cycleB);
    SetMember(cycleB, "other", cycleA);
    CWeakRef* keptRef = Watch(kept);
    CWeakRef* childRef = Watch(child);
    CWeakRef* garbageRef = Watch(garbage);
    CWeakRef* cycleRef = Watch(cycleA);
    uint32_t before = g_ObjectTable.count;

    GC_Collect(0);
    EXPECT_TRUE(GC_CollectionFinished());
    EXPECT_FALSE(Freed(keptRef));
    EXPECT_FALSE(Freed(childRef));
    EXPECT_TRUE(Freed(garbageRef));
    EXPECT_TRUE(Freed(cycleRef));
    EXPECT_EQ(g_ObjectTable.count, before - 3);
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_EQ(stats.objectsCollected, 3);
    EXPECT_EQ(stats.generationCollected, 0);
    EXPECT_EQ(stats.frame, 1);
}

// A young object referenced only from an older object's member survives a generation 0
// collection because the barrier remembered it; a store that skips the barrier loses it, and
// verify mode says so.
TEST_F(GCCollectTest, YoungObjectHeldOnlyByAnOlderObjectSurvivesAYoungCollection)
{
    struct Case {
        bool barrier;
        bool survives;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.barrier ? "barrier" : "no barrier");
        GC_SetLoadingGameData(true);
        QBObjectBase* old = NewStruct();
        GC_SetLoadingGameData(false);
        ASSERT_EQ(old->generation, 4);
        RawStore(global, c.barrier ? "oldWith" : "oldWithout", old);  // both old: nothing to remember
        QBObjectBase* young = NewStruct();
        CWeakRef* ref = Watch(young);
        if (c.barrier)
            SetMember(old, "young", young);
        else
            RawStore(old, "young", young);
        EXPECT_EQ(GCTest_IsRemembered(0, young), c.barrier);

        GC_Collect(0);
        EXPECT_EQ(!Freed(ref), c.survives);
        EXPECT_EQ(GC_VerifyFailures() > 0, !c.survives);
        ClearMember(old, "young");
        GC_SetVerify(true);
    }
}

// An old root let go of (a game unloaded) stays allocated until a collection of its generation
// frees it, and freeing it releases its members: the younger objects it holds must outlive it,
// whatever younger generations are collected first.
TEST_F(GCCollectTest, AnUnrootedOldObjectKeepsWhatItHoldsUntilItIsFreed)
{
    GC_SetLoadingGameData(true);
    QBObjectBase* old = NewStruct();
    GC_SetLoadingGameData(false);
    GCObjectSet_Add(GC_GetGeneration(4), old);
    QBObjectBase* young = NewStruct();
    SetMember(old, "young", young);
    CWeakRef* oldRef = Watch(old);
    CWeakRef* youngRef = Watch(young);

    GC_UnrootObject(old);
    for (int g : {0, 1, 2, 3}) {
        GC_Collect(g);
        EXPECT_FALSE(Freed(youngRef)) << "generation " << g;
    }
    GC_Collect(4);
    EXPECT_TRUE(Freed(oldRef));
    EXPECT_TRUE(Freed(youngRef));
    EXPECT_EQ(GC_VerifyFailures(), 0);
}

TEST_F(GCCollectTest, ObjectMadeDuringAnIncrementalCollectionIsNotFreedByIt)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    // Garbage between the links leaves free slots inside the next collection's range.
    std::vector<QBObjectBase*> links;
    for (int i = 0; i < 300; ++i) {
        links.push_back(NewStruct());
        if (i < 299) NewStruct();
    }
    for (int i = 0; i + 1 < 300; ++i) SetMember(links[i], "next", links[i + 1]);
    Root("chain", links[0]);
    GC_Collect(0);

    GC_Collect(-1);
    ASSERT_TRUE(GC_IsCollecting());
    QBObjectBase* late = NewStruct();
    EXPECT_GE(late->tableSlot, GCTest_CollectionRange().min);
    EXPECT_LT(late->tableSlot, GCTest_CollectionRange().max);
    EXPECT_EQ(late->visitEpoch, GC_GetEpoch());  // made marked
    CWeakRef* ref = Watch(late);
    EXPECT_GT(RunToEnd(), 1);
    EXPECT_FALSE(Freed(ref));
    GC_Collect(0);
    EXPECT_TRUE(Freed(ref));
}

// The marked head of a chain takes over a young object from the unmarked tail in the middle of
// marking: the barrier pushes it. Without the barrier it would be lost.
TEST_F(GCCollectTest, StoreIntoAnAlreadyMarkedObjectDuringMarkingKeepsTheChild)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    for (bool barrier : {true, false}) {
        SCOPED_TRACE(barrier ? "barrier" : "no barrier");
        std::vector<QBObjectBase*> links = Chain(this, barrier ? "chainA" : "chainB", 300);
        QBObjectBase* young = NewStruct();
        SetMember(links.back(), "young", young);
        CWeakRef* ref = Watch(young);
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsCollecting());
        ASSERT_EQ(links.front()->visitEpoch, GC_GetEpoch());
        ASSERT_NE(links.back()->visitEpoch, GC_GetEpoch());
        if (barrier)
            SetMember(links.front(), "young", young);
        else
            RawStore(links.front(), "young", young);
        ClearMember(links.back(), "young");
        RunToEnd();
        EXPECT_EQ(Freed(ref), !barrier);
        EXPECT_EQ(GC_VerifyFailures() > 0, !barrier);
        GC_SetVerify(true);
        ClearMember(links.front(), "young");
        Unroot(barrier ? "chainA" : "chainB");
        GC_Collect(0);
    }
}

// Marking goes on in the frame's idle work, but only a slice ends it. A slice after idle time to
// spare stops marking at its deadline and the idle work goes on with what it owed; one without
// goes on to its budget and leaves the idle work nothing to mark. An object the idle work marked
// that takes over a young object from the unmarked tail keeps it through the barrier.
TEST_F(GCCollectTest, IdleWorkGoesOnMarkingAndTheBarrierHoldsAcrossIt)
{
    UseTickingClock();
    struct Case {
        bool spareIdleTime;
        size_t leastMarkedBySlice;
        size_t mostMarkedBySlice;
    };
    for (Case c : {Case{false, 2000, 10000}, Case{true, 0, 100}}) {
        SCOPED_TRACE(c.spareIdleTime ? "idle time to spare" : "no idle time");
        Restart();
        GC_SetTargetSliceTime(0);
        const auto [links, live, garbage] = MakeChainAndGarbage(this, 10000, 300);
        QBObjectBase* young = NewStruct();
        SetMember(links.back(), "young", young);
        CWeakRef* youngRef = Watch(young);
        GCTest_SetMadePerSlice(1000);
        if (c.spareIdleTime) Run_FreePooledObjects(1000000);
        const auto marked = [&links] {
            return static_cast<size_t>(std::count_if(links.begin(), links.end(), [](const QBObjectBase* o) {
                return o->visitEpoch == GC_GetEpoch();
            }));
        };
        GC_Collect(-1);
        ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Marking);
        const size_t bySlice = marked();
        EXPECT_GE(bySlice, c.leastMarkedBySlice);
        EXPECT_LE(bySlice, c.mostMarkedBySlice);

        Run_FreePooledObjects(400);
        EXPECT_EQ(GCTest_TakeIdleFigures().markWork > 0, c.spareIdleTime);
        const size_t byIdle = marked();
        EXPECT_EQ(byIdle > bySlice, c.spareIdleTime);
        ASSERT_LT(byIdle, links.size());
        EXPECT_EQ(GCTest_Progress().phase, GCTestPhase::Marking);
        // Each link is reached through the one before: the marked ones lead the chain.
        SetMember(links[byIdle - 1], "young", young);
        ClearMember(links.back(), "young");
        RunToEnd();
        EXPECT_FALSE(Freed(youngRef));
        for (CWeakRef* ref : live) EXPECT_FALSE(Freed(ref));
        for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    }
}

// A young collection moves what it marks up a generation once it has lived through one: a young
// object left in an object so promoted (stored before marking reached it, or after) must stay
// reachable through the next young collections, and one stored into an object two generations
// older must stay remembered where it is promoted to, until that object lets it go; one stored
// into an object just one older is remembered no longer.
TEST_F(GCCollectTest, YoungCollectionsPromoteWhatTheyMarkAndKeepWhatStaysYoungReachable)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    enum class Store { BeforeItsHolderIsMarked, AfterItsHolderIsMarked };
    for (Store store : {Store::BeforeItsHolderIsMarked, Store::AfterItsHolderIsMarked}) {
        const bool before = store == Store::BeforeItsHolderIsMarked;
        SCOPED_TRACE(before ? "stored before its holder is marked" : "stored after");
        const char* root = before ? "chainA" : "chainB";
        std::vector<QBObjectBase*> links = Chain(this, root, 300);
        GCTest_SetNextGeneration(0);
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsCollecting());
        ASSERT_EQ(links.back()->generation, 0);
        QBObjectBase* late = NewStruct();
        CWeakRef* ref = Watch(late);
        QBObjectBase* holder = before ? links.back() : links.front();
        ASSERT_EQ(holder->generation, before ? 0 : 1);
        SetMember(holder, "late", late);
        RunToEnd();
        for (QBObjectBase* link : links) ASSERT_EQ(link->generation, 1);
        EXPECT_EQ(late->generation, 0);  // made during the collection
        EXPECT_TRUE(GCTest_IsRemembered(0, late));
        GC_Collect(0);
        EXPECT_FALSE(Freed(ref));
        EXPECT_EQ(late->generation, 1);
        EXPECT_EQ(GC_VerifyFailures(), 0);
        // The chain's head is held by the global object: it stays remembered a generation up.
        Unroot(root);
        GC_Collect(2);
        EXPECT_TRUE(Freed(ref));
    }

    // Dropped half way for a collection asked for in full, it first promotes what the objects it
    // promoted hold: left young and unremembered, the full collection would free them.
    {
        std::vector<QBObjectBase*> links = Chain(this, "chainC", 300);
        GCTest_SetNextGeneration(0);
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsCollecting());
        ASSERT_EQ(links.front()->generation, 1);
        ASSERT_EQ(links.back()->generation, 0);
        CWeakRef* tail = Watch(links.back());
        GC_Collect(0);
        EXPECT_FALSE(Freed(tail));
        EXPECT_EQ(links.back()->generation, 1);
        Unroot("chainC");
        GC_Collect(2);
        EXPECT_TRUE(Freed(tail));
    }

    struct Case {
        const char* name;
        int holderGeneration;
        bool stillRemembered;
    };
    for (Case c : {Case{"two older", 2, true}, Case{"one older", 1, false}}) {
        SCOPED_TRACE(c.name);
        QBObjectBase* holder = NewStruct();
        GCTest_PutInGeneration(holder, c.holderGeneration);
        Root(c.name, holder);
        QBObjectBase* young = NewStruct();
        CWeakRef* ref = Watch(young);
        SetMember(holder, "young", young);
        GC_Collect(0);
        ASSERT_EQ(young->generation, 1);
        EXPECT_FALSE(GCTest_IsRemembered(0, young));
        EXPECT_EQ(GCTest_IsRemembered(1, young), c.stillRemembered);
        // A collection of its new generation reaches it only through the set.
        GC_Collect(1);
        EXPECT_FALSE(Freed(ref));
        ClearMember(holder, "young");
        GC_Collect(1);
        EXPECT_TRUE(Freed(ref));
        Unroot(c.name);
        GC_Collect(2);
        EXPECT_TRUE(Freed(ref));
    }
}

// An object deleted outside the collector while it waits on the mark stack (an instance freed
// at room end or at shutdown in the middle of a collection) leaves the stack: neither the rest
// of the collection nor a full collection that abandons it touches the freed object.
TEST_F(GCCollectTest, AnObjectDeletedWhileOnTheMarkStackLeavesIt)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    for (bool finishFirst : {true, false}) {
        SCOPED_TRACE(finishFirst ? "slices to the end" : "full collection");
        const char* root = finishFirst ? "chainA" : "chainB";
        std::vector<QBObjectBase*> links = Chain(this, root, 300);
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsCollecting());
        size_t waiting = 1;
        while (waiting < links.size() && !(links[waiting]->flags & OBJECT_FLAG_ON_MARK_STACK)) ++waiting;
        ASSERT_LT(waiting, links.size());
        CWeakRef* next = waiting + 1 < links.size() ? Watch(links[waiting + 1]) : nullptr;
        ClearMember(links[waiting - 1], "next");
        const void* gone = links[waiting];
        delete links[waiting];
        EXPECT_FALSE(GCTest_MarkStackNames(gone));
        if (finishFirst)
            RunToEnd();
        else
            GC_CollectAll();
        EXPECT_FALSE(GC_IsCollecting());
        if (next) {
            EXPECT_TRUE(Freed(next));
        }
        Unroot(root);
        GC_Collect(0);
    }

    // The same for a remembered object the collection has yet to push as a root.
    QBObjectBase* holder = NewStruct();
    GCTest_PutInGeneration(holder, 2);
    Root("holder", holder);
    std::vector<QBObjectBase*> young;
    for (int i = 0; i < 300; ++i) {
        young.push_back(NewStruct());
        SetMember(holder, ("young" + std::to_string(i)).c_str(), young.back());
    }
    GCTest_SetNextGeneration(0);
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsCollecting());
    // The set's order is its own: one not pushed yet.
    size_t waiting = 0;
    while (waiting < young.size() && (young[waiting]->visitEpoch == GC_GetEpoch() ||
                                      (young[waiting]->flags & OBJECT_FLAG_ON_MARK_STACK)))
        ++waiting;
    ASSERT_LT(waiting, young.size());
    ASSERT_TRUE(GCTest_MarkStackNames(young[waiting]));
    ClearMember(holder, ("young" + std::to_string(waiting)).c_str());
    const void* gone = young[waiting];
    delete young[waiting];
    EXPECT_FALSE(GCTest_MarkStackNames(gone));
    RunToEnd();
    EXPECT_EQ(GC_VerifyFailures(), 0);
}

// Slices of the automatic collection until the one in progress reaches the phase; false if it
// ended first.
bool RunToPhase(GCTestPhase phase)
{
    for (int slices = 0; slices < 10000; ++slices) {
        GC_Collect(-1);
        if (!GC_IsCollecting()) return false;
        if (GCTest_Progress().phase == phase) return true;
    }
    return false;
}

// A sweep stopped at a slice's end with part of the garbage still in the table: the game goes
// on in between. A weak reference to garbage not swept yet reads as gone (were it handed out,
// the sweep would free an object the game holds); objects made meanwhile, and stores of live
// objects into them, survive; the rest of the garbage goes when the sweep ends.
TEST_F(GCCollectTest, SweepPausedBetweenSlicesLetsTheGameWriteAndAllocate)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    std::vector<QBObjectBase*> links = Chain(this, "chain", 300);
    std::vector<CWeakRef*> garbage;
    for (int i = 0; i < 3000; ++i) {
        QBObjectBase* dead = NewStruct();
        SetMember(dead, "next", NewStruct());
        if (i % 300 == 0) garbage.push_back(Watch(dead));
    }
    ASSERT_TRUE(RunToPhase(GCTestPhase::Sweeping));
    const int32_t cursor = GCTest_Progress().cursor;
    CWeakRef* waiting = nullptr;
    for (CWeakRef* ref : garbage)
        if (!Freed(ref) && ref->target->tableSlot >= cursor) waiting = ref;
    ASSERT_NE(waiting, nullptr) << "the sweep should stop before the last garbage";
    EXPECT_EQ(waiting->Live(), nullptr);
    RValue read = RValue_Undefined();
    WeakRef_RefGetter(reinterpret_cast<CInstance*>(static_cast<QBObjectBase*>(waiting)), nullptr, &read, 0, nullptr);
    EXPECT_EQ(RValue_GetKind(&read), KIND_UNDEFINED);

    // The game makes objects, some in slots the sweep has yet to reach, and hangs the chain's
    // tail from one of them.
    std::vector<CWeakRef*> made;
    QBObjectBase* holder = NewStruct();
    Root("holder", holder);
    made.push_back(Watch(holder));
    for (int i = 0; i < 200; ++i) {
        QBObjectBase* o = NewStruct();
        SetMember(o, "link", links[i]);
        SetMember(holder, i % 2 ? "odd" : "even", o);
        if (i % 50 == 0) made.push_back(Watch(o));
    }
    SetMember(holder, "tail", links[150]);
    ClearMember(links[149], "next");
    CWeakRef* tail = Watch(links[299]);
    RunToEnd();
    for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    for (CWeakRef* ref : made) EXPECT_FALSE(Freed(ref));  // new, whatever holds them now
    EXPECT_FALSE(Freed(tail));
    GC_Collect(0);
    EXPECT_FALSE(Freed(tail));
    Unroot("holder");
    GC_Collect(4);
    EXPECT_TRUE(Freed(tail));
    EXPECT_TRUE(Freed(made.front()));
}

// A compaction stopped at a slice's end has promoted the objects below its cursor but not those
// above. A store made then from an old object it has yet to promote into a young one it has
// promoted already is an old-to-young reference once the compaction ends, and a later young
// collection must keep the young object.
// The least a slice sweeps follows what the game makes: a game making little has its collection
// spread over many short slices, a game making much gets it over within three.
TEST_F(GCCollectTest, ACollectionSpreadsOverMoreSlicesTheLessTheGameMakes)
{
    struct Case {
        double madePerSlice;
        int leastSlices;
        int mostSlices;
    };
    for (Case c : {Case{1, 20, 1000}, Case{10000, 1, 3}}) {
        SCOPED_TRACE(c.madePerSlice);
        Restart();
        UseTickingClock();
        GC_SetTargetSliceTime(0);
        std::vector<CWeakRef*> garbage;
        for (int i = 0; i < 3000; ++i) {
            QBObjectBase* o = NewStruct();
            Struct_SetReal(o, "x", i, 7);
            if (i % 100 == 0) garbage.push_back(Watch(o));
        }
        GCTest_SetMadePerSlice(c.madePerSlice);
        int slices = 0;
        do {
            GC_Collect(-1);
            ++slices;
        } while (GC_IsCollecting() && slices < 10000);
        EXPECT_GE(slices, c.leastSlices);
        EXPECT_LE(slices, c.mostSlices);
        for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    }
}

// A slice past its deadline stops within an array or two of it, however few entries those are:
// with a zero target and no budget each slice marks about one big array.
// Every reading moves the clock on by 100 µs: a slice passes its deadline, and the floor's
// grace after it, within a few readings.
class StridingClock final : public os::Clock {
public:
    int64_t NowMicros() override { return m_now.fetch_add(100, std::memory_order_relaxed); }
    void SleepMicros(int64_t) override {}

private:
    std::atomic<int64_t> m_now{0};
};

// A phase over the table goes on past the deadline to its floor only for a while: on objects
// slow to free, a sweep slice ends short of the third of the table the floor asks of it.
TEST_F(GCCollectTest, AFloorHoldsASlicePastItsDeadlineOnlyForAWhile)
{
    StridingClock clock;
    Timing_SetClock(&clock);
    GC_SetTargetSliceTime(0);
    constexpr int kGarbage = 30000;
    for (int i = 0; i < kGarbage; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
    GCTest_SetMadePerSlice(500);
    GCTest_SetNextGeneration(0);
    ASSERT_TRUE(RunToPhase(GCTestPhase::Sweeping));
    const int32_t from = GCTest_Progress().cursor;
    GC_Collect(-1);
    ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Sweeping);
    EXPECT_GT(GCTest_Progress().cursor, from);
    EXPECT_LT(GCTest_Progress().cursor - from, kGarbage / 3);
    RunToEnd();
    EXPECT_LT(g_ObjectTable.count, 100u);
}

// Arrays of many values each stop a slice as soon as they are marked, whether or not the game
// made objects (for which the slice owes work) since the last one.
TEST_F(GCCollectTest, MarkingStopsByTheValuesItLookedAtNotByEntries)
{
    constexpr int kArrays = 40;
    for (double madePerSlice : {0.0, 100.0}) {
        SCOPED_TRACE(madePerSlice);
        Restart();
        QBObjectBase* holder = NewStruct();
        for (int a = 0; a < kArrays; ++a) {
            RValue v = RValue_Undefined();
            v.pArray = Array_CreateOfLength(2000);
            v.kind = KIND_ARRAY;
            Struct_SetValue(holder, ("numbers" + std::to_string(a)).c_str(), &v, 7);
            RValue_Free(&v);
        }
        Root("holder", holder);
        UseTickingClock();
        GC_SetTargetSliceTime(0);
        GCTest_SetMadePerSlice(madePerSlice);
        int slices = 0;
        do {
            GC_Collect(-1);
            ++slices;
        } while (GC_IsCollecting() && GCTest_Progress().phase == GCTestPhase::Marking && slices < 10000);
        EXPECT_GE(slices, kArrays / 2);
        EXPECT_LE(slices, kArrays + 8);
        RunToEnd();
    }
}

TEST_F(GCCollectTest, CompactionPausedBetweenSlicesKeepsReferencesItsPromotionMakesOldToYoung)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    // The young object hangs from a holder, so that no remembered set names it.
    QBObjectBase* holder = NewStruct();
    QBObjectBase* young = NewStruct();  // low slot: promoted 0 -> 1 early
    SetMember(holder, "young", young);
    Root("holder", holder);
    std::vector<QBObjectBase*> links = Chain(this, "chain", 2000);
    for (int i = 0; i < 500; ++i) NewStruct();
    QBObjectBase* old = NewStruct();  // high slot: promoted 1 -> 2 late
    GCTest_PutInGeneration(old, 1);
    Root("old", old);
    CWeakRef* ref = Watch(young);
    GCTest_SetNextGeneration(3);
    ASSERT_TRUE(RunToPhase(GCTestPhase::Compacting));
    GCTestProgress at = GCTest_Progress();
    while (young->tableSlot >= at.cursor && GC_IsCollecting()) {
        GC_Collect(-1);
        at = GCTest_Progress();
    }
    ASSERT_TRUE(GC_IsCollecting());
    ASSERT_LT(young->tableSlot, at.cursor);
    ASSERT_GE(old->tableSlot, at.cursor);
    ASSERT_EQ(young->generation, 1);
    ASSERT_EQ(old->generation, 1);
    SetMember(old, "young", young);
    ClearMember(holder, "young");
    RunToEnd();
    ASSERT_EQ(old->generation, 2);
    GC_Collect(1);
    EXPECT_FALSE(Freed(ref));
    // Let go of, it stays a root of generation 1 (remembered) until generation 2 is collected.
    ClearMember(old, "young");
    GC_Collect(2);
    EXPECT_TRUE(Freed(ref));
}

// gc_collect then one frame's slice collects generations 0 to 3 completely, whatever the
// slice target; generation 4 is left alone.
TEST_F(GCCollectTest, RequestedCollectionFinishesGenerationsZeroToThreeInOneSlice)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    Chain(this, "chain", 500);
    CWeakRef* refs[GC_GENERATIONS];
    for (int g = 0; g < GC_GENERATIONS; ++g) {
        QBObjectBase* garbage = NewStruct();
        GCTest_PutInGeneration(garbage, g);
        refs[g] = Watch(garbage);
    }
    GC_Collect(-1);
    ASSERT_TRUE(GC_IsCollecting());  // the automatic slice cannot finish

    GC_RequestCollection();
    GC_Collect(-1);
    EXPECT_FALSE(GC_IsCollecting());
    EXPECT_TRUE(GC_CollectionFinished());
    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_EQ(stats.generationCollected, 3);
    for (int g = 0; g < GC_GENERATIONS; ++g) EXPECT_EQ(Freed(refs[g]), g <= 3) << "generation " << g;
    GC_Collect(4);
    EXPECT_TRUE(Freed(refs[4]));
}

TEST_F(GCCollectTest, OlderCollectionsPromoteRememberedSetsAndCompactTheTable)
{
    std::vector<QBObjectBase*> links = Chain(this, "chain", 40);
    std::vector<CWeakRef*> garbage;
    for (int i = 0; i < 40; ++i) garbage.push_back(Watch(NewStruct()));
    for (int i = 0; i < 40; ++i) SetMember(links[i], "more", NewStruct());
    ASSERT_TRUE(GCTest_IsRemembered(0, links[0]));

    GC_Collect(2);
    for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    EXPECT_EQ(links[0]->generation, 1);
    EXPECT_EQ(links[39]->generation, 1);
    EXPECT_EQ(global->generation, 4);
    EXPECT_EQ(GCTest_Generation(0).setUsed, 0u);
    EXPECT_TRUE(GCTest_IsRemembered(1, links[0]));
    EXPECT_EQ(g_ObjectTable.freeSlotCount, 0u);
    // Dense from the bottom: every slot below the count is taken.
    for (uint32_t s = 0; s < g_ObjectTable.count; ++s) EXPECT_NE(g_ObjectTable.slots[s], nullptr) << s;
    for (QBObjectBase* link : links) {
        EXPECT_EQ(g_ObjectTable.slots[link->tableSlot], link);
        EXPECT_GE(link->tableSlot, GCTest_Generation(1).minSlot);
        EXPECT_LE(link->tableSlot, GCTest_Generation(1).maxSlot);
    }
    // Dropped, the chain stays through a collection of generation 0 (too old); one of
    // generation 1 frees it: its head is remembered there, but the global object named as its
    // holder holds it no longer.
    Unroot("chain");
    GC_Collect(0);
    EXPECT_TRUE(InTable(links[0]));
    GC_Collect(1);
    EXPECT_FALSE(InTable(links[0]));
}

// A remembered set names the one older object a young object was stored into; a collection
// takes the young object out of the set once that holder no longer holds it, and must not while
// it does, wherever in it, or while another older object may.
// Moved up into a set already holding entries, a bigger set keeps every entry of both and the
// holders they name.
TEST_F(GCCollectTest, ACompactionMergesARememberedSetIntoTheOneAbove)
{
    QBObjectBase* holder = NewStruct();
    GCTest_PutInGeneration(holder, 3);
    Root("holder", holder);
    const char* names[] = {"a", "b", "c"};
    QBObjectBase* young[3];
    CWeakRef* refs[3];
    for (int i = 0; i < 3; ++i) {
        young[i] = NewStruct();
        // Two entries below and one above.
        if (i == 2) GCTest_PutInGeneration(young[i], 1);
        refs[i] = Watch(young[i]);
        SetMember(holder, names[i], young[i]);
    }
    ASSERT_TRUE(GCTest_IsRemembered(0, young[0]) && GCTest_IsRemembered(0, young[1]));
    ASSERT_TRUE(GCTest_IsRemembered(1, young[2]));
    ASSERT_GT(GCTest_Generation(0).setUsed, GCTest_Generation(1).setUsed);
    GC_Collect(2);
    EXPECT_EQ(GCTest_Generation(0).setUsed, 0u);
    for (QBObjectBase* object : young) EXPECT_TRUE(GCTest_IsRemembered(1, object));
    // Let go of, one from each set is freed by the next collection of their generation.
    ClearMember(holder, "a");
    ClearMember(holder, "c");
    GC_Collect(1);
    EXPECT_TRUE(Freed(refs[0]));
    EXPECT_FALSE(Freed(refs[1]));
    EXPECT_TRUE(Freed(refs[2]));
}

// A generation-2 compaction carries generation 0's set into generation 1's, whose map must grow
// for both: at the carry itself, into room the idle work made ahead, or into room it only began.
// Between the room and the carry the barrier adds to both sets and the sweep takes from both.
// Afterwards generation 1's set holds exactly what lives of both, each naming its holder's element.
TEST_F(GCCollectTest, ACarryIntoASetThatMustGrowKeepsExactlyWhatLivesOfBoth)
{
    struct Case {
        const char* name;
        int64_t idleBudget;  // of the idle work before the changes; 0: none
    };
    const Case cases[] = {{"grown at the carry", 0}, {"room made ahead", 100000}, {"room begun ahead", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        UseTickingClock();
        GC_SetTargetSliceTime(0);
        constexpr int kOld = 600, kYoung = 300, kLater = 100, kCount = kOld + kYoung + 2 * kLater;
        RefDynamicArrayOfRValue* holder = Array_CreateOfLength(kCount);
        GCTest_PutInGeneration(holder, 3);
        Root("holder", holder);
        std::vector<QBObjectBase*> children(kCount, nullptr);
        const auto store = [&](int i, QBObjectBase* child) {
            GCWriteTargetScope target(holder);
            const RValue value = child ? RValue_Object(child) : RValue_Real(0);
            RValue_Copy(&holder->items[i], &value);
        };
        const auto storeNew = [&](int from, int to, int generation) {
            for (int i = from; i < to; ++i) {
                children[i] = NewStruct();
                if (generation) GCTest_PutInGeneration(children[i], generation);
                store(i, children[i]);
            }
        };
        const auto letGo = [&](int first) {
            std::vector<QBObjectBase*> gone;
            for (int i = first; i < kCount; i += 10) {
                if (!children[i]) continue;
                store(i, nullptr);
                gone.push_back(children[i]);
                children[i] = nullptr;
            }
            return gone;
        };
        storeNew(0, kOld, 1);
        storeNew(kOld, kOld + kYoung, 0);
        const GCTestGeneration up = GCTest_Generation(1);
        ASSERT_LT(up.setRoom * 6 / 10, up.setUsed + kYoung);
        // Freed by the collection's sweep.
        const std::vector<QBObjectBase*> freedNow = letGo(0);

        GCTest_SetNextGeneration(2);
        GC_Collect(-1);
        ASSERT_TRUE(GC_IsCollecting());
        if (c.idleBudget) Run_FreePooledObjects(c.idleBudget);
        ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Marking);
        storeNew(kOld + kYoung, kOld + kYoung + kLater, 1);
        storeNew(kOld + kYoung + kLater, kCount, 0);
        // Let go of while marking: kept by this collection, freed by the next of generation 1.
        const std::vector<QBObjectBase*> freedNext = letGo(5);
        RunToEnd();

        for (QBObjectBase* child : freedNow) ASSERT_FALSE(InTable(child));
        EXPECT_EQ(GCTest_Generation(0).setUsed, 0u);
        uint32_t held = 0;
        for (QBObjectBase* child : children) {
            if (!child) continue;
            held += 1;
            ASSERT_EQ(child->generation, 1);
            ASSERT_TRUE(GCTest_IsRemembered(1, child));
        }
        for (QBObjectBase* child : freedNext) ASSERT_TRUE(GCTest_IsRemembered(1, child));
        // Besides them, the holder itself: it holds objects two generations below its own.
        ASSERT_TRUE(GCTest_IsRemembered(1, holder));
        EXPECT_EQ(GCTest_Generation(1).setUsed, held + freedNext.size() + 1);
        GC_Collect(1);
        for (QBObjectBase* child : freedNext) EXPECT_FALSE(InTable(child));
        for (QBObjectBase* child : children) EXPECT_TRUE(!child || InTable(child));
        EXPECT_EQ(GCTest_Generation(1).setUsed, held + 1);
        EXPECT_EQ(GC_VerifyFailures(), 0);
    }
}

TEST_F(GCCollectTest, ARememberedObjectStaysARootWhileAnOlderObjectHoldsIt)
{
    enum class Then { Kept, MovedWithinItsHolder, StoredIntoASecondHolder, LetGo, HolderDeleted };
    struct Case {
        const char* name;
        bool arrayHolder;
        Then then;
        bool freed;
        // A collection of its generation found it held before (where it looks first next time).
        bool foundBefore = false;
    };
    const Case cases[] = {
        {"kept", false, Then::Kept, false},
        {"moved to another element after a collection found it", true, Then::MovedWithinItsHolder, false, true},
        {"let go of by an array after a collection found it", true, Then::LetGo, true, true},
        {"moved to another member", false, Then::MovedWithinItsHolder, false},
        {"moved to another element", true, Then::MovedWithinItsHolder, false},
        {"stored into a second older object and again into the first, let go by the first", false,
         Then::StoredIntoASecondHolder, false},
        {"let go of by a struct", false, Then::LetGo, true},
        {"let go of by an array", true, Then::LetGo, true},
        // The set no longer trusts names that may be of freed objects: the entry stays.
        {"its holder deleted", false, Then::HolderDeleted, false},
    };
    const auto put = [](QBObjectBase* holder, int at, const RValue* value) {
        if (holder->kind != OBJECT_KIND_ARRAY) {
            Struct_SetValue(holder, at == 0 ? "young" : "other", value, 7);
            return;
        }
        auto* array = static_cast<RefDynamicArrayOfRValue*>(holder);
        GCWriteTargetScope target(array);
        RValue_Assign(&array->items[at], value);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        QBObjectBase* holder = c.arrayHolder ? Array_CreateOfLength(2) : NewStruct();
        GCTest_PutInGeneration(holder, 2);
        Root("holder", holder);
        QBObjectBase* young = NewStruct();
        CWeakRef* ref = Watch(young);
        const RValue value = RValue_Object(young), zero = RValue_Real(0);
        put(holder, 0, &value);
        ASSERT_TRUE(GCTest_IsRemembered(0, young));
        if (c.foundBefore) {
            GC_Collect(0);
            GC_Collect(1);
            ASSERT_TRUE(GCTest_IsRemembered(1, young));
        }
        switch (c.then) {
        case Then::Kept: break;
        case Then::MovedWithinItsHolder:
            put(holder, 1, &value);
            put(holder, 0, &zero);
            break;
        case Then::StoredIntoASecondHolder: {
            QBObjectBase* second = NewStruct();
            GCTest_PutInGeneration(second, 3);
            Root("second", second);
            SetMember(second, "young", young);
            put(holder, 1, &value);
            put(holder, 0, &zero);
            put(holder, 1, &zero);
            break;
        }
        case Then::LetGo: put(holder, 0, &zero); break;
        case Then::HolderDeleted:
            Unroot("holder");
            delete holder;
            break;
        }
        GC_Collect(young->generation);
        EXPECT_EQ(Freed(ref), c.freed);
        if (!c.freed) {
            EXPECT_TRUE(GCTest_IsRemembered(young->generation, young));
        }
        EXPECT_EQ(GC_VerifyFailures(), 0);
    }
}

// Once a holder named in the sets is freed, no name is trusted until the next collection has
// started, whether the idle work before it went through the sets or not: an object let go of by
// its named holder stays a root. With no holder freed, or once a collection has started since, the
// name is trusted and the object freed.
TEST_F(GCCollectTest, NoNameIsTrustedAfterANamedHolderIsFreedUntilTheNextCollection)
{
    enum class Idle { None, BeforeTheStore, AfterTheStore, ThenACollection };
    struct Case {
        const char* name;
        bool holderFreed;
        Idle idle;
        bool freed;
    };
    const Case cases[] = {
        {"no holder freed", false, Idle::BeforeTheStore, true},
        {"no idle work", true, Idle::None, false},
        {"idle work before the store", true, Idle::BeforeTheStore, false},
        {"idle work after the store", true, Idle::AfterTheStore, false},
        {"idle work, then a collection before the store", true, Idle::ThenACollection, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.holderFreed) {
            QBObjectBase* gone = NewStruct();
            GCTest_PutInGeneration(gone, 2);
            Root("gone", gone);
            SetMember(gone, "young", NewStruct());
            Unroot("gone");
            delete gone;
        }
        QBObjectBase* holder = NewStruct();
        GCTest_PutInGeneration(holder, 2);
        Root("holder", holder);
        QBObjectBase* young = NewStruct();
        CWeakRef* ref = Watch(young);
        if (c.idle == Idle::BeforeTheStore || c.idle == Idle::ThenACollection) Run_FreePooledObjects(1000000);
        if (c.idle == Idle::ThenACollection) GC_Collect(0);
        SetMember(holder, "young", young);
        if (c.idle == Idle::AfterTheStore) Run_FreePooledObjects(1000000);
        ClearMember(holder, "young");
        GC_Collect(0);
        EXPECT_EQ(Freed(ref), c.freed);
        if (!c.freed) {
            EXPECT_TRUE(GCTest_IsRemembered(young->generation, young));
        }
        EXPECT_EQ(GC_VerifyFailures(), 0);
    }
}

// A set's entries leave by deletion or let go of, in any order and with others entering
// between: a collection of the set's generation must still push exactly the objects still in it.
TEST_F(GCCollectTest, ARememberedSetPushesWhatStaysInItWhateverOrderOthersLeaveIn)
{
    enum class Step { Delete, LetGo, Add };
    struct Case {
        Step step;
        int child;
    };
    // Several rounds, each ended by a collection of generation 1.
    const std::vector<std::vector<Case>> rounds = {
        {{Step::Delete, 0}, {Step::Delete, 7}, {Step::LetGo, 3}, {Step::Delete, 5}, {Step::LetGo, 1}},
        {{Step::Add, 8}, {Step::Delete, 2}, {Step::Add, 9}, {Step::LetGo, 8}, {Step::Add, 10}},
        {{Step::Delete, 10}, {Step::LetGo, 4}, {Step::Delete, 6}},
    };
    constexpr int kChildren = 11, kFirst = 8;
    auto* holder = static_cast<RefDynamicArrayOfRValue*>(Array_CreateOfLength(kChildren));
    GCTest_PutInGeneration(holder, 3);
    Root("holder", holder);
    QBObjectBase* children[kChildren] = {};
    CWeakRef* refs[kChildren] = {};
    bool held[kChildren] = {}, gone[kChildren] = {};
    const auto store = [&](int i, const RValue* value) {
        GCWriteTargetScope target(holder);
        RValue_Assign(&holder->items[i], value);
    };
    const auto add = [&](int i) {
        children[i] = NewStruct();
        GCTest_PutInGeneration(children[i], 1);
        refs[i] = Watch(children[i]);
        const RValue value = RValue_Object(children[i]);
        store(i, &value);
        held[i] = true;
    };
    for (int i = 0; i < kFirst; ++i) add(i);
    const RValue zero = RValue_Real(0);
    for (size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        for (const Case& c : rounds[r]) {
            switch (c.step) {
            case Step::Add: add(c.child); break;
            case Step::LetGo:
                store(c.child, &zero);
                held[c.child] = false;
                break;
            case Step::Delete:
                store(c.child, &zero);
                delete children[c.child];
                held[c.child] = false;
                gone[c.child] = true;
                break;
            }
        }
        GC_Collect(1);
        for (int i = 0; i < kChildren; ++i) {
            if (!refs[i] || gone[i]) continue;
            SCOPED_TRACE("child " + std::to_string(i));
            EXPECT_EQ(Freed(refs[i]), !held[i]);
            if (held[i]) {
                EXPECT_TRUE(GCTest_IsRemembered(1, children[i]));
            } else {
                gone[i] = true;
            }
        }
        EXPECT_EQ(GC_VerifyFailures(), 0);
    }
}

// Freeing looks an object up in the remembered sets only if it ever entered one: each way in
// must say so, or a freed object stays named there and the next collection reads it.
TEST_F(GCCollectTest, FreedObjectsLeaveEveryRememberedSetTheyEntered)
{
    enum class Way { YoungChildOfOldParent, ParentSpanningGenerations, AddedToASet, DeletedOutside };
    struct Case {
        const char* name;
        Way way;
        int parentGeneration;
    };
    const Case cases[] = {
        {"young child of an old parent", Way::YoungChildOfOldParent, 2},
        {"parent two generations above its child", Way::ParentSpanningGenerations, 3},
        {"added to a set", Way::AddedToASet, 0},
        {"deleted outside the collector", Way::DeletedOutside, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        QBObjectBase* parent = NewStruct();
        QBObjectBase* child = NewStruct();
        if (c.parentGeneration > 0) GCTest_PutInGeneration(parent, c.parentGeneration);
        QBObjectBase* watched = child;
        switch (c.way) {
        case Way::YoungChildOfOldParent:
        case Way::DeletedOutside:
            SetMember(parent, "child", child);
            ASSERT_TRUE(GCTest_IsRemembered(0, child));
            break;
        case Way::ParentSpanningGenerations:
            SetMember(parent, "child", child);
            ASSERT_TRUE(GCTest_IsRemembered(1, parent));
            ASSERT_TRUE(GCTest_IsRemembered(2, parent));
            watched = parent;
            break;
        case Way::AddedToASet:
            GCTest_PutInGeneration(child, 1);
            GCObjectSet_Add(GC_GetGeneration(1), child);
            break;
        }
        if (c.way == Way::DeletedOutside) {
            ClearMember(parent, "child");
            delete child;
        } else {
            GC_Collect(3);
            ASSERT_FALSE(InTable(watched));
        }
        for (int g = 0; g < GC_GENERATIONS; ++g) EXPECT_FALSE(GCTest_IsRemembered(g, watched)) << "generation " << g;
        GC_Collect(3);
        EXPECT_EQ(GC_VerifyFailures(), 0);
    }
}

TEST_F(GCCollectTest, AutomaticChoiceEscalatesButNeverToGenerationFour)
{
    UseStoppedClock();
    struct Case {
        int live;
        int expectedNext;
    };
    for (Case c : {Case{50, 0}, Case{400, 1}}) {
        SCOPED_TRACE(c.live);
        Restart();
        std::vector<QBObjectBase*> links = Chain(this, "chain", c.live);
        GC_Collect(-1);
        EXPECT_EQ(GCTest_NextGeneration(), c.expectedNext);
    }
    int highest = 0;
    for (int frame = 0; frame < 40; ++frame) {
        GC_Collect(-1);
        GCStats stats;
        GC_GetStats(&stats);
        if (stats.generationCollected > highest) highest = stats.generationCollected;
    }
    EXPECT_EQ(highest, 3);
}

// Once the choice has gone to generation 3 and re-based it there, a steady heap collected there
// again sends the choice back to 0: the growth is measured against the last collection's marked
// and freed counts together, not against a freed count left from the first one.
TEST_F(GCCollectTest, ChoiceLeavesGenerationThreeOnceItsGrowthIsRebased)
{
    UseStoppedClock();
    Chain(this, "chain", 600);
    struct Step {
        int garbage;
        int expectedNext;
    };
    // The first collection of generation 3 sets its baseline (600 marked, 500 freed); the next,
    // freeing nothing, looks grown six times over and stays there; the one after is level.
    const Step steps[] = {{500, 0}, {0, 3}, {0, 0}, {0, 0}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < steps[i].garbage; ++k) NewStruct();
        GC_Collect(3);
        EXPECT_EQ(GCTest_NextGeneration(), steps[i].expectedNext);
    }
}

// A generation below the oldest re-bases its growth on its first collection after an older one,
// both what that collection marked and what it freed: one that freed most of what it met, then
// an older collection, then one that freed less must not look grown.
TEST_F(GCCollectTest, GrowthIsMeasuredFromTheWholeBaselineAfterAnOlderCollection)
{
    UseStoppedClock();
    Chain(this, "chain", 600);
    struct Step {
        int garbage;
        int generation;
        int expectedNext;
    };
    // The first collection of generation 2 sets its baseline (600 marked, 500 freed) and, its
    // freed share far below the default, escalates; after generation 3, generation 2 re-bases
    // on 600 marked and 100 freed: measured against the first one's freed count it would look
    // grown five times over.
    const Step steps[] = {{500, 2, 3}, {0, 3, 0}, {100, 2, 0}, {100, 2, 0}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < steps[i].garbage; ++k) NewStruct();
        GC_Collect(steps[i].generation);
        EXPECT_EQ(GCTest_NextGeneration(), steps[i].expectedNext);
    }
}

// Every reading moves the clock on by the step, which the test sets.
class SteppingClock final : public os::Clock {
public:
    int64_t NowMicros() override { return m_now += step; }
    void SleepMicros(int64_t) override {}
    int64_t step = 1;

private:
    int64_t m_now = 0;
};

// A collection far longer than the last one of the generation below escalates from generation 2,
// but not from generation 1: young collections promote what they mark and stay short.
TEST_F(GCCollectTest, OnlyGenerationTwoEscalatesForTakingLongerThanTheOneBelow)
{
    SteppingClock clock;
    Timing_SetClock(&clock);
    struct Case {
        int generation;
        int expectedNext;
    };
    for (Case c : {Case{1, 0}, Case{2, 3}}) {
        SCOPED_TRACE(c.generation);
        Restart();
        std::vector<QBObjectBase*> links = Chain(this, "chain", 300);
        for (QBObjectBase* link : links) GCTest_PutInGeneration(link, 1);
        // Each collection frees far more than it marks, so only its time can escalate it.
        const auto collect = [&clock](int generation, int64_t step) {
            for (int i = 0; i < 2000; ++i) GCTest_PutInGeneration(NewStruct(), generation);
            clock.step = step;
            GC_Collect(generation);
        };
        collect(c.generation - 1, 1);
        collect(c.generation, 1000);
        EXPECT_EQ(GCTest_NextGeneration(), c.expectedNext);
    }
}

TEST_F(GCCollectTest, TuningAndStatistics)
{
    GC_SetTargetSliceTime(-5);
    EXPECT_EQ(GC_GetTargetSliceTime(), 0);
    GC_SetTargetSliceTime(250);
    EXPECT_EQ(GC_GetTargetSliceTime(), 250);

    GC_SetAutomatic(false);
    EXPECT_FALSE(GC_IsAutomatic());
    CWeakRef* ref = Watch(NewStruct());
    GC_Collect(-1);
    EXPECT_FALSE(Freed(ref));
    GC_RequestCollection();  // runs even with the automatic collection off
    GC_Collect(-1);
    EXPECT_TRUE(Freed(ref));
    GC_SetAutomatic(true);

    GCStats stats;
    GC_GetStats(&stats);
    EXPECT_EQ(stats.generationCollected, 3);
    EXPECT_EQ(stats.objectsCollected, 1);
    EXPECT_GT(stats.objectsTouched, 0);
    EXPECT_EQ(stats.objectsInGeneration[4], 2);  // the global object and its container
    EXPECT_EQ(stats.objectsInGeneration[0] + stats.objectsInGeneration[1] + stats.objectsInGeneration[2] +
                  stats.objectsInGeneration[3] + stats.objectsInGeneration[4],
              static_cast<int64_t>(g_ObjectTable.count));
    // The collection figures belong to the frame in which it finished.
    GC_SetAutomatic(false);
    GC_Collect(-1);
    GC_GetStats(&stats);
    EXPECT_EQ(stats.objectsCollected, 0);
    EXPECT_EQ(stats.objectsTouched, 0);
}

// The counts of objects by generation follow every way an object enters the table, moves up a
// generation and leaves it, also halfway through a collection spread over slices.
TEST_F(GCCollectTest, ObjectCountsByGenerationFollowTheTable)
{
    int64_t most[GC_GENERATIONS] = {};
    const auto expectCountsOfTable = [&most](const std::string& step) {
        int64_t counted[GC_GENERATIONS] = {};
        for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s)
            if (const QBObjectBase* o = g_ObjectTable.slots[s]) counted[o->generation] += 1;
        GCStats stats;
        GC_GetStats(&stats);
        for (int g = 0; g < GC_GENERATIONS; ++g) {
            EXPECT_EQ(stats.objectsInGeneration[g], counted[g]) << step << ", generation " << g;
            most[g] = std::max(most[g], counted[g]);
        }
    };
    const auto makeGarbage = [] {
        for (int i = 0; i < 200; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
    };
    std::vector<QBObjectBase*> links;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"made while loading",
         [&] {
             GC_SetLoadingGameData(true);
             Root("loaded", NewStruct());
             GC_SetLoadingGameData(false);
         }},
        {"made", [&] { links = Chain(this, "chain", 300), makeGarbage(); }},
        {"young collection promoting what it marks", [] { GC_Collect(0); }},
        {"freed outside the collector", [] { GCObject_FreeNow(NewStruct(), false); }},
        {"deleted outside the collector", [] { delete NewStruct(); }},
        {"compaction promoting to generation 1", [] { GC_Collect(2); }},
        {"compaction promoting to generation 2", [&] { makeGarbage(), GC_Collect(3); }},
        {"compaction promoting to generation 3", [&] { makeGarbage(), GC_Collect(4); }},
        {"let go of", [&] { Unroot("chain"), GC_Collect(3); }},
    };
    for (const Step& step : steps) {
        step.run();
        expectCountsOfTable(step.name);
    }
    // Slices of every phase, with objects made and kept between them.
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    GCTest_SetMadePerSlice(50);
    for (int generation : {0, 1, 2, 3}) {
        GCTest_SetNextGeneration(generation);
        int slices = 0;
        do {
            makeGarbage();
            Root("latest", NewStruct());
            GC_Collect(-1);
            expectCountsOfTable("slice " + std::to_string(slices++) + " of generation " + std::to_string(generation));
        } while (GC_IsCollecting() && slices < 10000);
    }
    for (int g = 0; g < GC_GENERATIONS; ++g) EXPECT_GT(most[g], 0) << "no step had objects in generation " << g;
}

TEST_F(GCCollectTest, FreedStructsAreReusedAndPooledOnesDeletedWithinABudget)
{
    UseTickingClock();
    QBObjectBase* first = NewStruct();
    Struct_SetReal(first, "x", 1, 7);
    first->className = "Old";
    GC_Collect(0);
    ASSERT_EQ(GCTest_FreeList(OBJECT_KIND_STRUCT), first);
    QBObjectBase* again = NewStruct();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->flags, OBJECT_FLAG_EXTENSIBLE);
    // It may keep its emptied member map, never what was in it.
    EXPECT_TRUE(!again->members || again->members->Used() == 0);
    EXPECT_FALSE(again->HasMember("x"));
    EXPECT_EQ(again->className, nullptr);
    EXPECT_GE(again->tableSlot, 0);
    EXPECT_EQ(GCTest_FreeList(OBJECT_KIND_STRUCT), nullptr);

    for (int i = 0; i < 20; ++i) NewStruct();
    GC_Collect(0);
    auto pooled = [] {
        int n = 0;
        for (QBObjectBase* o = GCTest_FreeList(OBJECT_KIND_STRUCT); o; o = o->freeNext) ++n;
        return n;
    };
    ASSERT_EQ(pooled(), 21);
    // The clock is read after every 8 deletions; the ticking clock has then passed a budget of 0.
    EXPECT_EQ(Run_FreePooledObjects(0), 0);
    EXPECT_EQ(pooled(), 13);
    EXPECT_EQ(GCTest_FreeList(OBJECT_KIND_STRUCT)->outerScope, nullptr);
    EXPECT_GT(Run_FreePooledObjects(1000000), 0);
    EXPECT_EQ(pooled(), 0);
}

// A struct swept on the main thread lets go of its values in the sweep itself, and its next life
// starts without members.
TEST_F(GCCollectTest, SweptStructsReleaseTheirValuesAtOnce)
{
    RValue shared, text;
    MakeSharedValues(&shared, &text);
    QBObjectBase* holder = StructHolding(shared, text);
    ASSERT_EQ(shared.pArray->refCount, 3);
    ASSERT_EQ(text.pString->refCount.load(), 2);

    GC_Collect(0);
    EXPECT_EQ(shared.pArray->refCount, 2);
    EXPECT_EQ(text.pString->refCount.load(), 1);

    QBObjectBase* again = NewStruct();
    ASSERT_EQ(again, holder);
    EXPECT_TRUE(!again->members || again->members->Used() == 0);
    Struct_SetValue(again, "s", &text, 7);
    EXPECT_GT(Run_FreePooledObjects(1000000), 0);
    RValue* cell = again->FindMemberByName("s");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->pString, text.pString);
    EXPECT_EQ(text.pString->refCount.load(), 2);
    RValue_Free(&shared);
    RValue_Free(&text);
}

// A struct reused after a sweep or a free keeps the cells of its earlier members for its new
// ones: each goes to one member only, beside the cells a second struct takes from the pool, and
// the pooled struct's deletion gives them back. Run twice over the pages the first run took, the
// same lives leave the pool's free cells where they were.
TEST_F(GCCollectTest, AReusedStructsEarlierCellsServeOneMemberEachAndReturnWithIt)
{
    enum class Freed { BySweep, Directly };
    for (Freed freed : {Freed::BySweep, Freed::Directly}) {
        SCOPED_TRACE(static_cast<int>(freed));
        const auto lives = [&] {
            QBObjectBase* first = NewStruct();
            Struct_SetReal(first, "x", 1, 7);
            Struct_SetString(first, "name", "old", 7);
            if (freed == Freed::BySweep)
                GC_Collect(0);
            else
                GCObject_FreeNow(first, true);
            QBObjectBase* again = NewStruct();
            ASSERT_EQ(again, first);
            QBObjectBase* other = NewStruct();
            // More members than it had before: the rest come from the pool.
            const char* names[] = {"a", "b", "c", "d"};
            for (int i = 0; i < 4; ++i) {
                Struct_SetReal(again, names[i], i, 7);
                Struct_SetReal(other, names[i], 10 + i, 7);
            }
            std::vector<RValue*> cells;
            for (int i = 0; i < 4; ++i) {
                cells.push_back(again->FindMemberByName(names[i]));
                cells.push_back(other->FindMemberByName(names[i]));
                EXPECT_EQ(cells[cells.size() - 2]->val, i);
                EXPECT_EQ(cells.back()->val, 10 + i);
            }
            EXPECT_FALSE(again->HasMember("x"));
            std::sort(cells.begin(), cells.end());
            EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
            GC_Collect(0);
            EXPECT_GT(Run_FreePooledObjects(1000000), 0);
            EXPECT_EQ(GCTest_FreeList(OBJECT_KIND_STRUCT), nullptr);
        };
        lives();
        const int64_t poolFree = RValuePool_FreeBytes();
        lives();
        EXPECT_EQ(RValuePool_FreeBytes(), poolFree);
    }
}

// Wherever a struct swept on the main thread holds its values, in members or in flat slots, and
// whether or not a weak reference watches it, it lets go of them in the sweep and goes to the
// free list.
TEST_F(GCCollectTest, SweptStructsReleaseWhatTheyHoldWhereverTheyHoldIt)
{
    enum class Holder { Members, FlatSlots, WatchedMembers };
    for (Holder holder : {Holder::Members, Holder::FlatSlots, Holder::WatchedMembers}) {
        SCOPED_TRACE(static_cast<int>(holder));
        RValue shared, text;
        MakeSharedValues(&shared, &text);
        QBObjectBase* object =
            holder == Holder::FlatSlots ? FlatStructHolding(shared, text) : StructHolding(shared, text);
        CWeakRef* ref = holder == Holder::WatchedMembers ? Watch(object) : nullptr;
        ASSERT_EQ(shared.pArray->refCount, 3);
        ASSERT_EQ(text.pString->refCount.load(), 2);

        GC_Collect(0);
        EXPECT_EQ(shared.pArray->refCount, 2);
        EXPECT_EQ(text.pString->refCount.load(), 1);
        EXPECT_EQ(GCTest_FreeList(OBJECT_KIND_STRUCT), object);
        EXPECT_EQ(object->slots, nullptr);
        if (ref) {
            EXPECT_TRUE(Freed(ref));
        }
        RValue_Free(&shared);
        RValue_Free(&text);
    }
}

// Arrays that hold each other and structs that hold arrays die together on the main thread:
// no release may reach an array already deleted.
TEST_F(GCCollectTest, ArraysDyingTogetherOnTheMainThread)
{
    // The holder comes after the arrays in the table, so the sweep meets the arrays first.
    RValue outer = RValue_Undefined();
    outer.pArray = Array_Create();
    outer.kind = KIND_ARRAY;
    RValue inner = RValue_Undefined();
    inner.pArray = Array_Create();
    inner.kind = KIND_ARRAY;
    QBObjectBase* holder = NewStruct();
    ASSERT_GT(holder->tableSlot, outer.pArray->tableSlot);
    Array_Grow(outer.pArray, 2);
    GC_PushWriteTarget(outer.pArray);
    RValue_Copy(&outer.pArray->items[0], &inner);
    RValue_Copy(&outer.pArray->items[1], &outer);  // itself
    GC_PopWriteTargets(1);
    Struct_SetValue(holder, "a", &outer, 7);
    Struct_SetValue(holder, "b", &inner, 7);
    CWeakRef* outerRef = Watch(outer.pArray);
    CWeakRef* innerRef = Watch(inner.pArray);
    RValue_Free(&outer);
    RValue_Free(&inner);
    GC_Collect(0);
    EXPECT_TRUE(Freed(outerRef));
    EXPECT_TRUE(Freed(innerRef));
}

// A main-thread sweep's arrays outlive it, emptied, and go over the slices after it or in the
// frame's idle work, whichever comes first; none is left behind for good.
TEST_F(GCCollectTest, ASweepsArraysAreDeletedAfterItBySlicesOrIdleWork)
{
    for (bool idle : {false, true}) {
        SCOPED_TRACE(idle);
        Restart();
        UseStoppedClock();
        constexpr int kArrays = 1000;
        CWeakRef* watched = StructsHoldingFreshArrays(kArrays);
        GC_Collect(0);
        EXPECT_TRUE(Freed(watched));
        EXPECT_EQ(GCTest_SweptArraysWaiting(), kArrays);
        if (idle) {
            EXPECT_GT(Run_FreePooledObjects(1000000), 0);
            EXPECT_EQ(GCTest_SweptArraysWaiting(), 0);
            continue;
        }
        int slices = 0;
        for (int before = kArrays; GCTest_SweptArraysWaiting() > 0 && slices < 100; ++slices) {
            GC_Collect(-1);
            EXPECT_LT(GCTest_SweptArraysWaiting(), before);
            before = GCTest_SweptArraysWaiting();
        }
        EXPECT_LE(slices, 12);
    }
}

// Without idle time the slices alone carry the collection, paid by what the game makes: each owes
// its budget, three units for every object made since the last one, and does at least that much,
// so a collection ends within a number of slices inversely proportional to what the game makes
// per slice, and a game that makes more owes more from one slice to the next.
TEST_F(GCCollectTest, WithoutIdleTimeSlicesPayForWhatIsMadeAndTheCollectionEnds)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    const auto makeGarbage = [](int n) {
        for (int i = 0; i < n; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
    };
    std::vector<int64_t> objectsOverCollection;
    for (int made : {100, 400, 1600}) {
        SCOPED_TRACE(made);
        Restart();
        UseTickingClock();
        GC_SetTargetSliceTime(0);
        const auto [links, live, garbage] = MakeChainAndGarbage(this, 10000, 30000);
        GCTest_SetMadePerSlice(made);
        int slices = 0;
        for (; slices < 1000; ++slices) {
            makeGarbage(made);
            GC_Collect(-1);
            const GCTestSlice slice = GCTest_LastSlice();
            if (slice.finished) break;
            EXPECT_EQ(slice.budget, 3 * made);
            EXPECT_EQ(slice.owes, slice.budget);
        }
        ASSERT_LT(slices, 1000);
        objectsOverCollection.push_back(int64_t{slices + 1} * made);
        for (CWeakRef* ref : live) EXPECT_FALSE(Freed(ref));
        for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    }
    // Sixteen times as much made per slice, sixteen times fewer slices, within a factor of two.
    EXPECT_LT(objectsOverCollection.back(), 2 * objectsOverCollection.front());
    EXPECT_LT(objectsOverCollection.front(), 2 * objectsOverCollection.back());

    // The game makes four times as much from one slice on: each slice owes more than the last.
    Restart();
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    MakeChainAndGarbage(this, 10000, 30000);
    GCTest_SetMadePerSlice(250);
    int64_t owed = 0;
    for (int slice = 0; slice < 20; ++slice) {
        makeGarbage(slice < 5 ? 250 : 1000);
        GC_Collect(-1);
        const int64_t owes = GCTest_LastSlice().owes;
        if (slice > 5) {
            EXPECT_GT(owes, owed);
        }
        owed = owes;
    }
}

// A game that starts making garbage without idle time: the slices pay for it from its first
// frames, and the garbage in the table stays within a few collections' worth. With a budget that
// climbed from nothing at the smoothing's pace, it piled up to several times that.
TEST_F(GCCollectTest, WithoutIdleTimeSlicesPayForWhatIsMadeFromTheFirstFrames)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    constexpr int kLive = 10000;
    constexpr int kPerFrame = 1000;
    Chain(this, "chain", kLive);
    uint32_t most = 0;
    for (int frame = 0; frame < 40; ++frame) {
        for (int i = 0; i < kPerFrame; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
        GC_Collect(-1);
        most = std::max(most, g_ObjectTable.count);
    }
    EXPECT_LT(most, kLive + 12 * kPerFrame);
}

// Without idle time nothing but the slices deletes a sweep's arrays: however short their time,
// they delete a share of those waiting, so that a game making arrays every frame does not pile
// them up (with only what fit the slice's time, 8 a slice, they grew by the game's rate).
TEST_F(GCCollectTest, WithoutIdleTimeASweepsArraysDoNotPileUp)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    constexpr int kPerFrame = 500;
    int most = 0;
    for (int frame = 0; frame < 200; ++frame) {
        StructsHoldingFreshArrays(kPerFrame);
        GC_Collect(-1);
        if (frame >= 100) most = std::max(most, GCTest_SweptArraysWaiting());
    }
    EXPECT_GT(most, 0);
    EXPECT_LT(most, 20 * kPerFrame);
}

TEST_F(GCCollectTest, LoggedFaultsOfTheSweepAndTheDeferredLists)
{
    CaptureConsole log;
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    QBObjectBase* misplaced = NewStruct();
    int32_t slot = misplaced->tableSlot;
    misplaced->tableSlot = slot + 1000;
    GC_Collect(0);
    EXPECT_EQ(g_ObjectTable.slots[slot], nullptr);
    EXPECT_NE(log.text.find("Entry in wrong slot - entry = " + std::to_string(slot + 1000) +
                            ", actual = " + std::to_string(slot) + "\n"),
              std::string::npos);

    RValue number = RValue_Real(1);
    GCDeferredLists_AddRelease(GCTest_DeferredLists(), &number, false);
    GCDeferredLists_AddArray(GCTest_DeferredLists(), nullptr);
    GC_ProcessFreeLists();
    EXPECT_NE(log.text.find("Invalid rval found in decref list\n"), std::string::npos);
    EXPECT_NE(log.text.find("NULL array found in free list\n"), std::string::npos);
    EXPECT_EQ(RValue_GetKind(&number), static_cast<uint32_t>(KIND_UNSET));
    g_ReleaseLog = saved;
}

TEST_F(GCCollectTest, HeadlessCollectAllDoesNothingButResetStillFreesEverything)
{
    g_Headless = true;
    CWeakRef* ref = Watch(NewStruct());
    GC_CollectAll();
    EXPECT_FALSE(Freed(ref));
    g_Headless = false;
    GC_CollectAll();
    EXPECT_TRUE(Freed(ref));
    g_Headless = true;
    for (int i = 0; i < 10; ++i) Root(("left" + std::to_string(i)).c_str(), NewStruct());
    GC_Reset();
    EXPECT_EQ(g_ObjectTable.slots, nullptr);
    EXPECT_EQ(g_ObjectTable.count, 0u);
    Restart();
}

// The frame's idle work goes on with a collection past its marking, stops at its budget, frees
// nothing the game can reach, and ends the collection when it has time enough. It leaves a
// collection alone, marking or not, while automatic collection is off, script code is on the
// stack or another thread holds the game lock.
TEST_F(GCCollectTest, IdleWorkGoesOnWithTheCollectionWithinItsBudget)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    GCTest_SetMadePerSlice(1);
    const auto [links, live, garbage] = MakeChainAndGarbage(this, 300, 3000);
    struct Hold {
        const char* name;
        std::function<void()> take, release;
    };
    ScriptFrame frame;
    std::atomic<int> lockState{0};  // 1: the other thread holds the lock, 2: it may let go
    std::thread holder;
    const Hold holds[] = {
        {"script code on the stack", [&] { ScriptFrame_Push(&frame, "ksl_Script_x", 1); },
         [&] { ScriptFrame_Pop(&frame); }},
        {"automatic collection off", [] { GC_SetAutomatic(false); }, [] { GC_SetAutomatic(true); }},
        {"game lock held by another thread",
         [&] {
             holder = std::thread([&lockState] {
                 ScopedLock hold(Runner_GameLock());
                 lockState = 1;
                 while (lockState != 2) std::this_thread::yield();
             });
             while (lockState != 1) std::this_thread::yield();
         },
         [&] {
             lockState = 2;
             holder.join();
             lockState = 0;
         }},
    };
    const auto idleLeavesItAlone = [&holds] {
        for (const Hold& hold : holds) {
            SCOPED_TRACE(hold.name);
            const GCTestProgress before = GCTest_Progress();
            GCTest_TakeIdleFigures();
            hold.take();
            Run_FreePooledObjects(1000000);
            hold.release();
            EXPECT_TRUE(GC_IsCollecting());
            EXPECT_EQ(GCTest_Progress().phase, before.phase);
            EXPECT_EQ(GCTest_Progress().cursor, before.cursor);
            const GCTestSlice idle = GCTest_TakeIdleFigures();
            EXPECT_EQ(idle.markWork + idle.mark + idle.dispose + idle.sweep, 0);
        }
    };
    GC_Collect(-1);
    ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Marking);
    {
        SCOPED_TRACE("marking");
        idleLeavesItAlone();
    }
    ASSERT_TRUE(RunToPhase(GCTestPhase::Sweeping));
    {
        SCOPED_TRACE("sweeping");
        idleLeavesItAlone();
    }

    const int32_t from = GCTest_Progress().cursor;
    const int64_t start = Timing_GetMicros();
    EXPECT_EQ(Run_FreePooledObjects(40), 0);
    EXPECT_LE(Timing_GetMicros() - start, 40 + 8);
    EXPECT_TRUE(GC_IsCollecting());
    EXPECT_GT(GCTest_Progress().cursor, from);
    for (CWeakRef* ref : live) EXPECT_FALSE(Freed(ref));

    EXPECT_GT(Run_FreePooledObjects(1000000), 0);
    EXPECT_FALSE(GC_IsCollecting());
    EXPECT_TRUE(GC_CollectionFinished());
    for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    for (CWeakRef* ref : live) EXPECT_FALSE(Freed(ref));
}

// What the idle work did counts toward what the next slice owes: one that follows enough of it
// stops at its deadline instead of going on to its floor. Without idle time the floor holds.
TEST_F(GCCollectTest, ASliceAfterIdleWorkOwesOnlyWhatThatLeft)
{
    struct Case {
        int64_t idleBudget;
        int32_t leastSwept;
        int32_t mostSwept;
    };
    constexpr int kGarbage = 30000;
    for (Case c : {Case{0, kGarbage / 4, kGarbage}, Case{500, 0, 200}}) {
        SCOPED_TRACE(c.idleBudget);
        Restart();
        UseTickingClock();
        GC_SetTargetSliceTime(0);
        for (int i = 0; i < kGarbage; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
        GCTest_SetMadePerSlice(500);
        GCTest_SetNextGeneration(0);
        ASSERT_TRUE(RunToPhase(GCTestPhase::Sweeping));
        if (c.idleBudget > 0) Run_FreePooledObjects(c.idleBudget);
        ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Sweeping);
        const int32_t from = GCTest_Progress().cursor;
        GC_Collect(-1);
        ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Sweeping);
        EXPECT_GE(GCTest_Progress().cursor - from, c.leastSwept);
        EXPECT_LE(GCTest_Progress().cursor - from, c.mostSwept);
        RunToEnd();
        EXPECT_LT(g_ObjectTable.count, 100u);
    }
}

// A slice owes what is owed but what the idle work before the next one, and in a few frames
// after it, is expected to carry: after idle time to spare, or for most of what is owed, it stops
// at its deadline and the idle work marks the rest, after a little idle time it owes part, and
// after none or too little, or once the table holds well past twice what the last collection
// left, it owes its budget. Each way the collection ends.
TEST_F(GCCollectTest, ASliceOwesWhatTheIdleWorkBeforeTheNextOneWillNotCarry)
{
    enum class Owes { Nothing, Part, All };
    struct Frame {
        int64_t idleTime;
        Owes nextSliceOwes;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;  // over and over
        int extraGarbage;
    };
    const Case cases[] = {
        {"idle time to spare", {{100000, Owes::Nothing}}, 0},
        {"a little idle time", {{100, Owes::Part}}, 0},
        {"no idle time", {{0, Owes::All}}, 0},
        {"idle time to spare, then none", {{100000, Owes::Nothing}, {0, Owes::All}}, 0},
        {"idle time to spare, then too little", {{100000, Owes::Nothing}, {1, Owes::All}}, 0},
        {"table grown past what was kept", {{100000, Owes::All}}, 10000},
        {"idle time for most of it", {{1000, Owes::Nothing}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        UseTickingClock();
        GC_SetTargetSliceTime(0);
        const auto [links, live, garbage] = MakeChainAndGarbage(this, 10000, 300);
        for (int i = 0; i < c.extraGarbage; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
        GCTest_SetMadePerSlice(1000);
        GCTest_TakeIdleFigures();
        int frame = 0, checked = 0;
        for (; frame < 200; ++frame) {
            GC_Collect(-1);
            const GCTestSlice slice = GCTest_LastSlice();
            if (slice.finished) break;
            if (frame > 0 && GCTest_Progress().phase == GCTestPhase::Marking) {
                SCOPED_TRACE(frame);
                checked += 1;
                switch (c.frames[(frame - 1) % c.frames.size()].nextSliceOwes) {
                case Owes::Nothing:
                    EXPECT_EQ(slice.owes, 0);
                    EXPECT_LT(slice.markWork, 100);
                    break;
                case Owes::Part:
                    EXPECT_GT(slice.owes, 0);
                    EXPECT_LT(slice.owes, slice.budget);
                    EXPECT_GE(slice.markWork, slice.owes);
                    break;
                case Owes::All:
                    // What the idle work fell short of does not make it owe more.
                    EXPECT_EQ(slice.owes, slice.budget);
                    EXPECT_GE(slice.markWork, slice.owes);
                    break;
                }
            }
            const int64_t idle = c.frames[frame % c.frames.size()].idleTime;
            if (idle > 0) Run_FreePooledObjects(idle);
            if (GCTest_TakeIdleFigures().finished) break;
        }
        EXPECT_LT(frame, 200);
        EXPECT_GE(checked, 2);
        for (CWeakRef* ref : live) EXPECT_FALSE(Freed(ref));
        for (CWeakRef* ref : garbage) EXPECT_TRUE(Freed(ref));
    }
}

using GCCollectDeathTest = GCFixture;
TEST_F(GCCollectDeathTest, NoCollectionWhileScriptCodeIsOnTheStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ScriptFrame frame;
            ScriptFrame_Push(&frame, "ksl_Script_x", 1);
            GC_Collect(0);
        },
        "no collection while script code is on the stack");
}
}  // namespace

// A game that holds what it made for a frame (a text layout's boxes), with no idle time: each
// young collection promotes the frame's boxes, garbage by the next one. Generation 1 is collected
// before they pile up (they reached 20 000).
TEST_F(GCCollectTest, WhatYoungCollectionsPromoteForAFrameDoesNotPileUpInGenerationOne)
{
    UseTickingClock();
    GC_SetTargetSliceTime(0);
    Chain(this, "chain", 2500);
    constexpr int kBoxes = 40;
    int64_t most = 0;
    int generationOneCollections = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        QBObjectBase* layout = NewStruct();
        for (int i = 0; i < kBoxes; ++i) {
            QBObjectBase* box = NewStruct();
            Struct_SetReal(box, "x", i, 7);
            SetMember(layout, ("b" + std::to_string(i)).c_str(), box);
        }
        Root("layout", layout);
        GC_Collect(-1);
        GCStats stats;
        GC_GetStats(&stats);
        most = std::max(most, stats.objectsInGeneration[1]);
        if (GC_CollectionFinished() && stats.generationCollected == 1) ++generationOneCollections;
    }
    EXPECT_GT(generationOneCollections, 0);
    EXPECT_LT(most, 6000);
}
