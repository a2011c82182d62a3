#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/Code/GCTestUtil.h"
#include "tests/Code/VMTestUtil.h"

namespace {
// What the dispose methods saw.
std::vector<QBObjectBase*> s_disposed;
bool s_keepSelf = false;
// A struct the next dispose method gives a dispose member.
QBObjectBase* s_giveDispose = nullptr;

void CountDispose(RValue*, CInstance* self, CInstance*, int, RValue*)
{
    QBObjectBase* object = reinterpret_cast<QBObjectBase*>(self);
    s_disposed.push_back(object);
    if (s_keepSelf) Struct_SetObject(g_GlobalObject, "saved", object, 7);
    if (QBObjectBase* given = std::exchange(s_giveDispose, nullptr)) SetMember(given, "dispose", NativeMethod(CountDispose));
}

enum class Member { Special, Plain };

struct DisposeCase {
    Member member;
    bool thread;
    const char* name;
};
void PrintTo(const DisposeCase& c, std::ostream* os) { *os << c.name; }

class GCDisposeTest : public GCFixture, public ::testing::WithParamInterface<DisposeCase> {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        s_disposed.clear();
        s_keepSelf = false;
        // The thread paces itself by the clock; this one lets it run many passes quickly.
        UseTickingClock();
        if (GetParam().thread) GC_StartThread();
    }

    // A constructor's shared methods live as long as the game.
    QBObjectBase* SharedPrototype()
    {
        if (!m_prototype) {
            m_prototype = NewStruct();
            SetMember(m_prototype, "dispose", NativeMethod(CountDispose));
            Root("prototype", m_prototype);
        }
        return m_prototype;
    }

    // A garbage struct whose dispose member (of the case's kind) counts its calls; it holds a
    // plain child that nothing else refers to.
    QBObjectBase* Disposable(QBObjectBase** child = nullptr)
    {
        QBObjectBase* object = NewStruct();
        if (GetParam().member == Member::Special) {
            SetMember(object, "@@Dispose@@", NativeMethod(CountDispose));
        } else {
            // Found through the prototype, as a constructor's methods are.
            object->SetPrototype(SharedPrototype());
            GC_WriteBarrier(object, object->prototype);
        }
        QBObjectBase* made = NewStruct();
        SetMember(object, "child", made);
        if (child) *child = made;
        return object;
    }

    // Slices of the automatic collection until its disposal starts; answers how many ran.
    static int RunToDisposal()
    {
        int slices = 0;
        do {
            GC_Collect(-1);
        } while (GCTest_Progress().phase != GCTestPhase::Disposing && GC_IsCollecting() && ++slices < 10000);
        return slices;
    }

    // One frame's collection, finished whatever the thread is doing.
    static void Collect(int generation = 0)
    {
        GC_Collect(generation);
        GC_WaitForThread();
    }

private:
    QBObjectBase* m_prototype = nullptr;
};

TEST_P(GCDisposeTest, RunsOnceAndTheObjectSurvivesThatSweepWithWhatItHolds)
{
    QBObjectBase* child = nullptr;
    QBObjectBase* object = Disposable(&child);
    CWeakRef* objectRef = Watch(object);
    CWeakRef* childRef = Watch(child);
    CWeakRef* plainRef = Watch(NewStruct());

    Collect();
    ASSERT_EQ(s_disposed.size(), 1u);
    EXPECT_EQ(s_disposed[0], object);
    EXPECT_FALSE(Freed(objectRef));
    EXPECT_FALSE(Freed(childRef));
    EXPECT_TRUE(Freed(plainRef));  // garbage without a dispose member goes at once
    EXPECT_TRUE(object->flags & OBJECT_FLAG_DISPOSED);

    Collect();
    EXPECT_EQ(s_disposed.size(), 1u);
    EXPECT_TRUE(Freed(objectRef));
    EXPECT_TRUE(Freed(childRef));
}

TEST_P(GCDisposeTest, ADisposeThatStoresSelfInAGlobalKeepsItAlive)
{
    s_keepSelf = true;
    QBObjectBase* child = nullptr;
    QBObjectBase* object = Disposable(&child);
    CWeakRef* objectRef = Watch(object);
    CWeakRef* childRef = Watch(child);
    Collect();
    ASSERT_EQ(s_disposed.size(), 1u);
    // Reachable again: the dispose flag went with the marking, and the members are intact.
    for (int i = 0; i < 3; ++i) Collect();
    EXPECT_FALSE(Freed(objectRef));
    EXPECT_FALSE(Freed(childRef));
    EXPECT_EQ(object->FindOwnCell(Variable_FindSlotForName("child"))->pObj, child);
    EXPECT_EQ(s_disposed.size(), 1u);

    // Dropped once more it is disposed once more, then freed. The global object remembered
    // it for young collections, so it takes an older one.
    s_keepSelf = false;
    ClearMember(global, "saved");
    Collect(2);
    EXPECT_EQ(s_disposed.size(), 2u);
    EXPECT_FALSE(Freed(objectRef));
    Collect(2);
    EXPECT_TRUE(Freed(objectRef));
    EXPECT_TRUE(Freed(childRef));
}

// The frame's idle work runs no game code: the dispose methods its disposal scan finds are called
// by the next slice, in slot order and once each, but not on an object the game has made
// reachable again meanwhile. A collection then still ends without any idle time.
TEST_P(GCDisposeTest, IdleWorkLeavesTheDisposeCallsToTheNextSlice)
{
    GC_SetTargetSliceTime(0);
    GCTest_SetMadePerSlice(1);
    for (int i = 0; i < 2000; ++i) NewStruct();
    std::vector<QBObjectBase*> objects;
    std::vector<CWeakRef*> refs;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(Disposable());
        refs.push_back(Watch(objects.back()));
    }
    int slices = RunToDisposal();
    ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Disposing);
    Run_FreePooledObjects(1000000);
    EXPECT_TRUE(s_disposed.empty());
    ASSERT_TRUE(GC_IsCollecting());
    EXPECT_EQ(GCTest_Progress().phase, GCTestPhase::Disposing);

    Root("back", objects[1]);
    while (GC_IsCollecting() && ++slices < 10000) GC_Collect(-1);
    GC_WaitForThread();
    EXPECT_EQ(s_disposed, (std::vector<QBObjectBase*>{objects[0], objects[2]}));
    for (CWeakRef* ref : refs) EXPECT_FALSE(Freed(ref));
    Collect(0);
    EXPECT_EQ(s_disposed.size(), 2u);
    EXPECT_TRUE(Freed(refs[0]));
    EXPECT_FALSE(Freed(refs[1]));
    EXPECT_TRUE(Freed(refs[2]));
}

// Once the idle work's scan is through the range, the idle work can do nothing until the methods
// it found are called. Expecting it to carry the frame's work, the slices would call one each,
// at their deadlines, while the debt grew; all in one slice, a heavy game's slice ran long. The
// slices share them out over a few.
TEST_P(GCDisposeTest, SlicesCallWhatTheIdleWorkFoundOnceItCanGoNoFurther)
{
    GC_SetTargetSliceTime(0);
    GCTest_SetMadePerSlice(1);
    for (int i = 0; i < 2000; ++i) NewStruct();
    constexpr size_t kDisposable = 40;
    for (size_t i = 0; i < kDisposable; ++i) Disposable();
    RunToDisposal();
    ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Disposing);
    Run_FreePooledObjects(1000000);
    ASSERT_TRUE(s_disposed.empty());
    ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Disposing);
    int slices = 0;
    size_t mostInASlice = 0;
    while (s_disposed.size() < kDisposable && ++slices < 100) {
        const size_t before = s_disposed.size();
        GC_Collect(-1);
        mostInASlice = std::max(mostInASlice, s_disposed.size() - before);
        Run_FreePooledObjects(1000);
    }
    EXPECT_EQ(s_disposed.size(), kDisposable);
    EXPECT_LE(slices, 10);
    EXPECT_LE(mostInASlice, kDisposable / 2);
}

// What the disposed objects hold is marked to survive the sweep over slices and idle work when
// idle time carries it: the sweep waits for the end of that marking and frees none of it, and
// the next collection frees it all without calling a method again.
TEST_P(GCDisposeTest, WhatTheDisposedHoldSurvivesTheSweepWhenItsMarkingSpreadsOverFrames)
{
    GC_SetTargetSliceTime(0);
    for (int i = 0; i < 2000; ++i) NewStruct();
    std::vector<QBObjectBase*> objects;
    std::vector<CWeakRef*> refs;
    for (int i = 0; i < 3; ++i) {
        QBObjectBase* link = nullptr;
        objects.push_back(Disposable(&link));
        refs.push_back(Watch(objects.back()));
        for (int k = 0; k < 300; ++k) {
            QBObjectBase* next = NewStruct();
            SetMember(link, "next", next);
            link = next;
        }
        refs.push_back(Watch(link));
    }
    GCTest_SetMadePerSlice(1);
    int steps = RunToDisposal();
    ASSERT_EQ(GCTest_Progress().phase, GCTestPhase::Disposing);
    // The idle work finds the methods and leaves time to spare: the slices after it call them
    // and stop at their deadline, and so does the marking of what the disposed objects hold.
    Run_FreePooledObjects(1000000);
    int markingDisposed = 0;
    while (GC_IsCollecting() && ++steps < 10000) {
        if (steps % 2 == 0)
            GC_Collect(-1);
        else
            Run_FreePooledObjects(30);
        if (s_disposed.size() == objects.size() && GCTest_Progress().phase == GCTestPhase::Disposing)
            markingDisposed += 1;
    }
    GC_WaitForThread();
    EXPECT_GE(markingDisposed, 2);
    std::sort(s_disposed.begin(), s_disposed.end());
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(s_disposed, objects);
    for (CWeakRef* ref : refs) EXPECT_FALSE(Freed(ref));
    Collect(0);
    EXPECT_EQ(s_disposed.size(), objects.size());
    for (CWeakRef* ref : refs) EXPECT_TRUE(Freed(ref));
}

// One disposable garbage struct per frame: every collection frees what the one before disposed.
TEST_P(GCDisposeTest, MemoryStaysBoundedWithOneDisposableGarbageStructPerFrame)
{
    constexpr int kFrames = 10000;
    uint32_t highest = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        Disposable();
        GC_Collect(-1);
        if (g_ObjectTable.count > highest) highest = g_ObjectTable.count;
        // The frame wait: long enough for the thread to free what the frame handed it.
        while (!GCTest_ThreadIdle()) std::this_thread::yield();
    }
    GC_WaitForThread();
    EXPECT_LT(highest, 60u);
    EXPECT_GT(s_disposed.size(), static_cast<size_t>(kFrames * 9 / 10));
    int pooled = 0;
    for (QBObjectBase* o = GCTest_FreeList(OBJECT_KIND_STRUCT); o; o = o->freeNext) ++pooled;
    EXPECT_LT(pooled, 60);
}

TEST_P(GCDisposeTest, WeakReferencesToFreedObjectsReadUndefined)
{
    QBObjectBase* target = NewStruct();
    CWeakRef* ref = Watch(target);
    RValue* cell = ref->GetVarRefForRead(Variable_FindSlotForName("ref"));
    EXPECT_EQ(RValue_GetKind(cell), static_cast<uint32_t>(KIND_OBJECT));
    Collect();
    cell = ref->GetVarRefForRead(Variable_FindSlotForName("ref"));
    EXPECT_EQ(RValue_GetKind(cell), static_cast<uint32_t>(KIND_UNDEFINED));
}

INSTANTIATE_TEST_SUITE_P(, GCDisposeTest,
                         ::testing::Values(DisposeCase{Member::Special, false, "SpecialMainThread"},
                                           DisposeCase{Member::Special, true, "SpecialThread"},
                                           DisposeCase{Member::Plain, false, "PlainMainThread"},
                                           DisposeCase{Member::Plain, true, "PlainThread"}),
                         ::testing::PrintToStringParamName());

using GCDisposeRulesTest = GCFixture;

TEST_F(GCDisposeRulesTest, SpecialDisposeWaitsForTheGameToStartPlainDisposeDoesNot)
{
    struct Case {
        const char* member;
        bool started;
        size_t calls;
    };
    for (Case c : {Case{"@@Dispose@@", false, 0}, Case{"@@Dispose@@", true, 1}, Case{"dispose", false, 1}}) {
        SCOPED_TRACE(std::string(c.member) + (c.started ? " started" : " not started"));
        s_disposed.clear();
        g_GameStarted = c.started;
        QBObjectBase* object = NewStruct();
        SetMember(object, c.member, NativeMethod(CountDispose));
        CWeakRef* ref = Watch(object);
        GC_Collect(0);
        EXPECT_EQ(s_disposed.size(), c.calls);
        EXPECT_EQ(Freed(ref), c.calls == 0);
        GC_Collect(0);
        EXPECT_TRUE(Freed(ref));
    }
}

TEST_F(GCDisposeRulesTest, PlainDisposeOnlyForMethodsOfPlainStructs)
{
    s_disposed.clear();
    QBObjectBase* notMethod = NewStruct();
    Struct_SetReal(notMethod, "dispose", 1, 7);
    // An own non-method value hides the prototype's method.
    QBObjectBase* prototype = NewStruct();
    SetMember(prototype, "dispose", NativeMethod(CountDispose));
    Root("prototype", prototype);
    QBObjectBase* hidden = NewStruct();
    Struct_SetReal(hidden, "dispose", 2, 7);
    hidden->SetPrototype(prototype);
    QBObjectBase* flat = GCObject_Alloc(2, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
    flat->SetPrototype(prototype);
    QBObjectBase* array = Array_Create();
    SetMember(array, "dispose", NativeMethod(CountDispose));
    GC_Collect(0);
    EXPECT_TRUE(s_disposed.empty());
}

// However an object came by its dispose member, or lost it, the collection disposes it exactly
// when the member holds a method as the object becomes garbage.
TEST_F(GCDisposeRulesTest, DisposedHoweverTheMemberCame)
{
    // The member is the object's own, its prototype's or that one's prototype's, set before or
    // after the object is given its prototype, and maybe overwritten with a number at the end.
    enum class On { Own, Prototype, Base };
    struct Case {
        const char* name;
        const char* member;
        On on;
        bool setLast;
        bool overwritten;
        size_t calls;
    };
    const Case cases[] = {
        {"own dispose", "dispose", On::Own, false, false, 1},
        {"own @@Dispose@@", "@@Dispose@@", On::Own, true, false, 1},
        {"own dispose overwritten with a number", "dispose", On::Own, false, true, 0},
        {"given a prototype that has one", "dispose", On::Prototype, false, false, 1},
        {"its prototype takes one after it was given", "dispose", On::Prototype, true, false, 1},
        {"a prototype along the chain takes one after the chain was made", "dispose", On::Base, true, false, 1},
        {"its prototype's method overwritten with a number", "dispose", On::Prototype, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        s_disposed.clear();
        QBObjectBase* base = NewStruct();
        QBObjectBase* prototype = NewStruct();
        prototype->SetPrototype(base);
        Root("prototype", prototype);
        QBObjectBase* object = NewStruct();
        QBObjectBase* holder = c.on == On::Own ? object : c.on == On::Prototype ? prototype : base;
        if (!c.setLast) SetMember(holder, c.member, NativeMethod(CountDispose));
        object->SetPrototype(prototype);
        if (c.setLast) SetMember(holder, c.member, NativeMethod(CountDispose));
        if (c.overwritten) Struct_SetReal(holder, c.member, 1, 7);
        GC_Collect(0);
        EXPECT_EQ(s_disposed.size(), c.calls);
        if (c.calls) {
            EXPECT_EQ(s_disposed[0], object);
        }
    }
}

// A dispose method that gives a prototype a dispose member: the garbage given that prototype
// further on in the same collection is disposed too, as it was when every object was read.
TEST_F(GCDisposeRulesTest, ADisposeMethodCanGiveTheRestOfTheGarbageOne)
{
    s_disposed.clear();
    QBObjectBase* prototype = NewStruct();
    Root("prototype", prototype);
    QBObjectBase* first = NewStruct();
    SetMember(first, "dispose", NativeMethod(CountDispose));
    QBObjectBase* later = NewStruct();
    later->SetPrototype(prototype);
    ASSERT_LT(first->tableSlot, later->tableSlot);
    s_giveDispose = prototype;
    GC_Collect(0);
    EXPECT_EQ(s_disposed, (std::vector<QBObjectBase*>{first, later}));
}

// The flag that an object may have a dispose member moves with it when the table is compacted,
// and its pooled struct keeps nothing of it for its next life.
TEST_F(GCDisposeRulesTest, DisposedAfterItsSlotMovedOrItsStructWasReused)
{
    s_disposed.clear();
    for (int i = 0; i < 64; ++i) NewStruct();
    QBObjectBase* moved = NewStruct();
    SetMember(moved, "dispose", NativeMethod(CountDispose));
    Root("moved", moved);
    const int32_t before = moved->tableSlot;
    GC_Collect(2);
    ASSERT_LT(moved->tableSlot, before);

    QBObjectBase* gone = NewStruct();
    SetMember(gone, "dispose", NativeMethod(CountDispose));
    GC_Collect(0);
    GC_Collect(0);
    ASSERT_EQ(s_disposed, std::vector<QBObjectBase*>{gone});
    s_disposed.clear();
    QBObjectBase* taker = NewStruct();
    ASSERT_EQ(taker, gone);
    SetMember(taker, "dispose", NativeMethod(CountDispose));
    QBObjectBase* plain = NewStruct();
    Root("plain", plain);

    Unroot("moved");
    Unroot("plain");
    GC_Collect(4);
    std::sort(s_disposed.begin(), s_disposed.end());
    std::vector<QBObjectBase*> expected{moved, taker};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s_disposed, expected);
}

// Dispose methods written in bytecode, on a collector of the test's own with the game loaded.
class BytecodeDisposeTest : public VMFixture {
protected:
    void SetUp() override
    {
        m_collector.Begin();
        VMFixture::SetUp();
    }
    void TearDown() override
    {
        VMFixture::TearDown();
        EXPECT_EQ(GC_VerifyFailures(), 0);
        m_collector.End();
    }

private:
    OwnCollector m_collector;
};

TEST_F(BytecodeDisposeTest, RunWithTheStructAsSelf)
{
    ASSERT_TRUE(Load({{"on_dispose", "push.v self.tag\ncall.i vm_log, 1\npopz.v\nexit.i\n"}}));
    Value method = Call("method", {U(), N(100000)});
    ASSERT_TRUE(JS_IsCallable(&method.v));

    QBObjectBase* special = NewStruct();
    Struct_SetString(special, "tag", "own @@Dispose@@", 7);
    Struct_SetValue(special, "@@Dispose@@", &method.v, 7);
    // A constructor's methods are found through the prototype.
    QBObjectBase* prototype = NewStruct();
    Struct_SetValue(prototype, "dispose", &method.v, 7);
    SetMember(g_GlobalObject, "prototype", prototype);
    QBObjectBase* plain = NewStruct();
    Struct_SetString(plain, "tag", "inherited dispose", 7);
    plain->SetPrototype(prototype);
    GC_WriteBarrier(plain, prototype);

    GC_Collect(0);
    std::vector<std::string> seen = VMTestLog();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"inherited dispose", "own @@Dispose@@"}));
    EXPECT_TRUE(special->flags & OBJECT_FLAG_DISPOSED);
    EXPECT_TRUE(plain->flags & OBJECT_FLAG_DISPOSED);
}
}  // namespace
