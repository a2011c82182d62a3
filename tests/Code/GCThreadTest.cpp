#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runner/Code/RefString.h"
#include "tests/Code/GCTestUtil.h"

namespace {
class GCThreadTest : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        UseTickingClock();
        GC_StartThread();
    }
    static void WaitIdle()
    {
        while (!GCTest_ThreadIdle()) std::this_thread::yield();
    }
    // Shared values and dead holders of them, freed by the thread, whose references to the array
    // wait for the main thread to drop them.
    void LeaveArrayReferences(RValue* shared, RValue* text, int holders)
    {
        MakeSharedValues(shared, text);
        for (int i = 0; i < holders; ++i) StructHolding(*shared, *text);
        do GC_Collect(0);
        while (!GC_CollectionFinished());
        WaitIdle();
    }
};

bool InMainFreeList(const QBObjectBase* object)
{
    for (QBObjectBase* o = GCTest_FreeList(object->kind); o; o = o->freeNext)
        if (o == object) return true;
    return false;
}

// A game that makes garbage faster than the thread frees it: a sweep that finds the thread still
// busy leaves its garbage for the thread's next batch, but one that finds it busy again frees on
// the main thread. Left in the table until the thread caught up, the garbage grew by the game's
// rate (over a million objects).
TEST_F(GCThreadTest, SweepsFreeOnTheMainThreadOnceTheThreadFallsBehind)
{
    GCTest_HoldThread(true);
    std::vector<QBObjectBase*> swept;
    auto sweep = [&] {
        swept.push_back(NewStruct());
        CWeakRef* ref = Watch(swept.back());
        GC_Collect(-1);
        EXPECT_TRUE(GC_CollectionFinished());
        EXPECT_TRUE(Freed(ref));
        return swept.back();
    };
    // The first hands the idle thread its batch, the second leaves its garbage for the next one.
    for (int k = 0; k < 2; ++k) EXPECT_FALSE(InMainFreeList(sweep()));
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(InMainFreeList(sweep())) << "sweep " << k + 3;
    EXPECT_FALSE(GCTest_ThreadIdle());
    // Caught up, the thread takes the sweeps' garbage again.
    GCTest_HoldThread(false);
    WaitIdle();
    EXPECT_FALSE(InMainFreeList(sweep()));
    GC_WaitForThread();
    for (QBObjectBase* object : swept) EXPECT_TRUE(InMainFreeList(object));
}

// What the thread frees leaves only array counts to the main thread: strings, wherever the
// freed objects held them, drop their (atomic) count on the thread.
TEST_F(GCThreadTest, StringsAreReleasedOnTheThreadArraysByTheMainThread)
{
    RValue shared, text;
    MakeSharedValues(&shared, &text);
    StructHolding(shared, text);
    ArrayHolding(shared, text);
    ASSERT_EQ(text.pString->refCount.load(), 3);
    ASSERT_EQ(shared.pArray->refCount, 4);
    GC_Collect(0);
    WaitIdle();
    EXPECT_EQ(text.pString->refCount.load(), 1);
    EXPECT_EQ(shared.pArray->refCount, 4);
    GC_ProcessFreeLists();
    EXPECT_EQ(shared.pArray->refCount, 2);
    GC_WaitForThread();
    RValue_Free(&shared);
    RValue_Free(&text);
}

// A batch can leave tens of thousands of array references to drop: a slice drops what fits in
// its time and leaves the rest to the slices after it, which go on handing the thread batches.
TEST_F(GCThreadTest, ArrayReferencesTheThreadLeftAreDroppedOverSlices)
{
    constexpr int kHolders = 20000;
    RValue shared, text;
    LeaveArrayReferences(&shared, &text, kHolders);
    ASSERT_EQ(shared.pArray->refCount, 2 + kHolders);
    GC_Collect(-1);
    EXPECT_GT(shared.pArray->refCount, 2);
    EXPECT_LT(shared.pArray->refCount, 2 + kHolders);
    QBObjectBase* later = NewStruct();
    CWeakRef* laterRef = Watch(later);
    for (int slice = 0; slice < 1000 && (shared.pArray->refCount > 2 || !Freed(laterRef)); ++slice) {
        GC_Collect(-1);
        WaitIdle();
    }
    EXPECT_EQ(shared.pArray->refCount, 2);
    EXPECT_TRUE(Freed(laterRef));
    GC_WaitForThread();
    EXPECT_TRUE(InMainFreeList(later));
    RValue_Free(&shared);
    RValue_Free(&text);
}

// Without idle time a sweep's batches come back while later sweeps' objects and references still
// wait: a slice drops a share of the references the batches left, oldest first, and the arrays
// a sweep freed go once its own references are dropped. Held back until none at all waited,
// they piled up by the game's rate.
TEST_F(GCThreadTest, WithoutIdleTimeArraysTheThreadFreedDoNotPileUp)
{
    GC_SetTargetSliceTime(0);
    constexpr int kPerFrame = 1000;
    int most = 0;
    for (int frame = 0; frame < 100; ++frame) {
        StructsHoldingFreshArrays(kPerFrame);
        GC_Collect(-1);
        WaitIdle();
        if (frame >= 50) most = std::max(most, GCTest_ArraysHeldBack());
    }
    EXPECT_GT(most, 0);
    EXPECT_LT(most, 10 * kPerFrame);
}

// An array the thread's batch left references to may be freed later by a main-thread sweep
// (once the thread's use is turned off): those references are dropped before the ended sweep's
// arrays may be deleted, not over the slices after.
TEST_F(GCThreadTest, ReferencesTheThreadLeftAreDroppedBeforeAMainThreadSweepsArraysGo)
{
    constexpr int kHolders = 60000;
    RValue shared, text;
    LeaveArrayReferences(&shared, &text, kHolders);
    GC_RequestThreadUse(false);
    RefDynamicArrayOfRValue* array = shared.pArray;
    RValue unset = RValue_Undefined();
    Struct_SetValue(global, "shared", &unset, 7);
    RValue_Free(&shared);
    ASSERT_EQ(array->refCount, kHolders);
    CWeakRef* arrayRef = Watch(array);
    GCTest_SetNextGeneration(GC_GENERATIONS - 1);
    for (int slice = 0; slice < 1000 && GCTest_SweptArraysWaiting() == 0; ++slice) GC_Collect(-1);
    ASSERT_TRUE(Freed(arrayRef));
    ASSERT_GT(GCTest_SweptArraysWaiting(), 0);
    EXPECT_EQ(array->refCount, 0);
    RValue_Free(&text);
}

// The thread's use turned off, or the thread behind the game (two sweeps in a row found it busy),
// while it still frees a batch: an array that batch's objects held may be freed by a main-thread
// sweep before the batch is done, and is not deleted until the references the batch leaves are
// dropped.
TEST_F(GCThreadTest, MainThreadSweepsArraysWaitForTheBatchInFlight)
{
    constexpr int kHolders = 100;
    const auto waiting = [] {
        return GCTest_SweptArraysWaiting() + GCTest_ArraysHeldBack() + GCTest_ArraysForThread();
    };
    for (const bool turnedOff : {true, false}) {
        SCOPED_TRACE(turnedOff ? "turned off" : "behind");
        Restart();
        GC_StartThread();
        RValue shared, text;
        MakeSharedValues(&shared, &text);
        for (int i = 0; i < kHolders; ++i) StructHolding(shared, text);
        GCTest_HoldThread(true);
        GCTest_SetNextGeneration(0);
        for (int sweep = 0; sweep < (turnedOff ? 1 : 2); ++sweep) {
            do GC_Collect(-1);
            while (!GC_CollectionFinished());
        }
        ASSERT_FALSE(GCTest_ThreadIdle()) << "the holders' batch is in flight";
        if (turnedOff) GC_RequestThreadUse(false);
        RefDynamicArrayOfRValue* array = shared.pArray;
        RValue unset = RValue_Undefined();
        Struct_SetValue(global, "shared", &unset, 7);
        RValue_Free(&shared);
        CWeakRef* arrayRef = Watch(array);
        GCTest_SetNextGeneration(GC_GENERATIONS - 1);
        for (int slice = 0; slice < 1000 && !Freed(arrayRef); ++slice) GC_Collect(-1);
        ASSERT_TRUE(Freed(arrayRef));
        for (int slice = 0; slice < 100; ++slice) GC_Collect(-1);
        ASSERT_GT(waiting(), 0) << "deleted while the batch in flight still names it";
        EXPECT_EQ(array->refCount, kHolders);
        GCTest_HoldThread(false);
        for (int slice = 0; slice < 100 && waiting() > 0; ++slice) {
            WaitIdle();
            GC_Collect(-1);
        }
        WaitIdle();
        EXPECT_EQ(waiting(), 0);
        RValue_Free(&text);
    }
}

TEST_F(GCThreadTest, ThreadUseRequestTakesEffectAtTheNextSweep)
{
    struct Case {
        bool useThread;
        bool pooledBeforeWait;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.useThread);
        GC_RequestThreadUse(c.useThread);
        QBObjectBase* garbage = NewStruct();
        GC_Collect(0);
        EXPECT_EQ(InMainFreeList(garbage), c.pooledBeforeWait);
        WaitIdle();
        GC_ProcessFreeLists();
        EXPECT_TRUE(InMainFreeList(garbage));
    }
}

// Values of objects freed on the thread that the main thread also counts: strings drop their
// (atomic) count there, arrays only note the drop for the main thread.
TEST_F(GCThreadTest, StringsAndArraysHeldByObjectsFreedOnTheThread)
{
    RValue shared, text;
    MakeSharedValues(&shared, &text);
    constexpr int kHolders = 50;
    for (int i = 0; i < kHolders; ++i) {
        StructHolding(shared, text);
        FlatStructHolding(shared, text);
        ArrayHolding(shared, text);
    }
    EXPECT_EQ(shared.pArray->refCount, 2 + 3 * kHolders);
    EXPECT_EQ(text.pString->refCount.load(), 1 + 3 * kHolders);
    // The main thread keeps using the array while the thread frees.
    for (int round = 0; round < 20; ++round) {
        GC_Collect(0);
        for (int i = 0; i < 1000; ++i) {
            Array_AddRef(shared.pArray);
            Array_DecRef(shared.pArray);
        }
    }
    GC_WaitForThread();
    EXPECT_EQ(shared.pArray->refCount, 2);
    EXPECT_EQ(text.pString->refCount.load(), 1);
    RValue_Free(&shared);
    RValue_Free(&text);
}

// One sweep whose garbage goes to the thread in several batches: an early batch frees two arrays,
// a later one the structs still holding them (one in a flat slot, one in its member map). Their
// drops reach the main thread after the early batch's frees were taken in; the arrays must still
// be there for them, and arrays made meanwhile must not take their memory.
TEST_F(GCThreadTest, ALaterBatchOfTheSweepDropsArraysAnEarlierBatchFreed)
{
    GC_SetTargetSliceTime(0);
    auto newArray = [] {
        RValue value = RValue_Undefined();
        value.pArray = Array_Create();
        value.kind = KIND_ARRAY;
        return value;
    };
    // Lowest slots: swept in the first slice.
    RValue arrays[2] = {newArray(), newArray()};
    CWeakRef* arraysGone = Watch(arrays[0].pArray);
    // Enough garbage between them that the sweep takes several slices.
    for (int i = 0; i < 3000; ++i) NewStruct();
    QBObjectBase* flat = GCObject_Alloc(1, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    GC_PushWriteTarget(flat);
    RValue_Copy(&flat->slots[0], &arrays[0]);
    GC_PopWriteTargets(1);
    QBObjectBase* mapped = NewStruct();
    Struct_SetValue(mapped, "a", &arrays[1], 7);
    CWeakRef* holdersGone = Watch(mapped);
    for (RValue& a : arrays) RValue_Free(&a);

    bool split = false;
    RValue made[2] = {RValue_Undefined(), RValue_Undefined()};
    for (int slice = 0; slice < 10000 && !Freed(holdersGone); ++slice) {
        GC_Collect(-1);
        WaitIdle();
        split = split || (Freed(arraysGone) && !Freed(holdersGone));
    }
    ASSERT_TRUE(split) << "the arrays and their holders should go out in different batches";
    // The holders' batch is freed; its drops wait for the main thread.
    const char* const names[2] = {"made0", "made1"};
    for (int i = 0; i < 2; ++i) {
        made[i] = newArray();
        Struct_SetValue(global, names[i], &made[i], 7);
    }
    GC_WaitForThread();
    for (RValue& m : made) {
        EXPECT_EQ(m.pArray->refCount, 2);
        RValue_Free(&m);
    }
}

// Arrays the thread's batches freed wait until the sweep has ended and its last batch is back;
// then the thread deletes them after its next batch: none is left to the main thread, whose
// slices and idle time under heavy garbage had no room for them, and none stays.
TEST_F(GCThreadTest, ArraysTheThreadFreedAreDeletedByItAfterTheSweep)
{
    constexpr int kArrays = 2000;
    CWeakRef* watched = StructsHoldingFreshArrays(kArrays);
    GC_Collect(0);
    GC_WaitForThread();
    EXPECT_TRUE(Freed(watched));
    EXPECT_GE(GCTest_ArraysForThread(), kArrays);
    EXPECT_EQ(GCTest_SweptArraysWaiting(), 0);
    GC_Collect(-1);
    GC_WaitForThread();
    EXPECT_EQ(GCTest_ArraysForThread(), 0);
    EXPECT_EQ(GCTest_SweptArraysWaiting(), 0);
}

// The same program of stores and collections, once with the thread and once without: the same
// objects are freed at the same points.
std::vector<std::string> RunProgram(GCFixture* f, bool thread)
{
    GC_RequestThreadUse(thread);
    std::mt19937 rng(1234);
    constexpr int kObjects = 300;
    std::vector<QBObjectBase*> objects;
    std::vector<CWeakRef*> refs;
    QBObjectBase* root = NewStruct();
    f->Root("program", root);
    for (int i = 0; i < kObjects; ++i) {
        QBObjectBase* o = NewStruct();
        Struct_SetInt(o, "id", i, 7);
        objects.push_back(o);
        refs.push_back(f->Watch(o));
    }
    const char* names[] = {"m0", "m1", "m2"};
    auto alive = [&](int i) { return !refs[i]->target ? false : true; };
    std::vector<std::string> history;
    for (int step = 0; step < 12; ++step) {
        for (int k = 0; k < 200; ++k) {
            int a = static_cast<int>(rng() % kObjects), b = static_cast<int>(rng() % kObjects);
            const char* name = names[rng() % 3];
            int op = static_cast<int>(rng() % 4);
            if (!alive(a)) continue;
            if (op == 0 && alive(b)) SetMember(objects[a], name, objects[b]);
            if (op == 1) ClearMember(objects[a], name);
            if (op == 2 && alive(b) && rng() % 4 == 0) SetMember(root, name, objects[b]);
        }
        GC_Collect(step % 3);
        GC_WaitForThread();
        std::string freed;
        for (int i = 0; i < kObjects; ++i) freed += alive(i) ? '.' : 'x';
        history.push_back(freed);
    }
    return history;
}

TEST_F(GCThreadTest, ThreadOnAndOffFreeTheSameObjects)
{
    std::vector<std::string> threaded = RunProgram(this, true);
    Restart();
    std::vector<std::string> direct = RunProgram(this, false);
    EXPECT_EQ(threaded, direct);
    EXPECT_NE(direct.back().find('x'), std::string::npos);
    EXPECT_NE(direct.back().find('.'), std::string::npos);
}
}  // namespace
