#pragma once
// Helpers of the collector tests: a fixture that runs each test on a collector of its own (a
// fresh object table with a global object made while "loading", as the loader makes it) and
// tears it down with GC_Reset, plus small builders and a clock that moves on every reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/os/Clock.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Object/WeakRef.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Names.h"

// Every reading moves the clock on by one µs, so a slice with a zero target stops at its first
// clock check. A sleep (the collector thread's) moves it by one too, so that the thread barely
// moves the main thread's time, and lasts a short real while.
class TickingClock final : public os::Clock {
public:
    int64_t NowMicros() override { return m_now.fetch_add(1, std::memory_order_relaxed); }
    void SleepMicros(int64_t) override
    {
        m_now.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

private:
    std::atomic<int64_t> m_now{0};
};

inline QBObjectBase* NewStruct() { return GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// Stores with the barrier, as engine code does.
inline void SetMember(QBObjectBase* parent, const char* name, QBObjectBase* child)
{
    Struct_SetObject(parent, name, child, 7);
}
inline void ClearMember(QBObjectBase* parent, const char* name) { Struct_SetReal(parent, name, 0, 7); }

// A method value over a native routine.
inline CScriptRef* NativeMethod(BuiltinRoutine routine)
{
    auto* method = new CScriptRef(0, KIND_UNSET);
    method->builtinRoutine = routine;
    return method;
}

inline bool InTable(const QBObjectBase* object)
{
    for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s)
        if (g_ObjectTable.slots[s] == object) return true;
    return false;
}

// A collector of a test's own: the process's table, generations, free lists and globals are
// put aside at Begin and back at End. Restart empties it and makes a new global object as the
// loader makes it. Disposal calls methods as the started runner does.
class OwnCollector {
public:
    void Begin()
    {
        m_container = g_ObjectContainer;
        m_prototype = g_ObjectPrototype;
        m_global = g_GlobalObject;
        m_started = g_GameStarted;
        m_enabled = g_GCEnabled;
        m_headless = g_Headless;
        m_frameHead = g_ScriptFrameHead;

        GCTest_PutAside();
        GC_SetMethodCallHook(Method_CallOnSelf);
        Restart();
    }

    void Restart()
    {
        GC_Reset();
        g_GCEnabled = true;
        g_Headless = false;
        g_ScriptFrameHead = nullptr;
        g_ObjectPrototype = nullptr;
        g_GameStarted = true;
        GC_SetLoadingGameData(true);
        global = NewStruct();
        g_GlobalObject = global;
        g_ObjectContainer = new GCObjectContainer();
        SetMember(global, "ObjectContainer", g_ObjectContainer);
        GCObjectSet_Add(GC_GetGeneration(4), global);
        GC_SetLoadingGameData(false);
        GC_SetVerify(true);
    }

    void End()
    {
        GCTest_HoldThread(false);
        GC_SetVerify(false);
        GC_Reset();
        GCTest_BringBack();
        g_ObjectContainer = m_container;
        g_ObjectPrototype = m_prototype;
        g_GlobalObject = m_global;
        g_GameStarted = m_started;
        g_GCEnabled = m_enabled;
        g_Headless = m_headless;
        g_ScriptFrameHead = m_frameHead;
    }

    QBObjectBase* global = nullptr;

private:
    GCObjectContainer* m_container = nullptr;
    QBObjectBase* m_prototype = nullptr;
    QBObjectBase* m_global = nullptr;
    bool m_started = false;
    bool m_enabled = true;
    bool m_headless = false;
    ScriptFrame* m_frameHead = nullptr;
};

class GCFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(GCTest_ThreadIdle());
        m_collector.Begin();
        global = m_collector.global;
        m_watches = 0;
    }

    void TearDown() override
    {
        GCTest_HoldThread(false);
        EXPECT_EQ(GC_VerifyFailures(), 0);
        m_collector.End();
        Timing_SetClock(nullptr);
    }

    // Everything goes; a new global object is made as the loader makes it.
    void Restart()
    {
        m_collector.Restart();
        global = m_collector.global;
        m_watches = 0;
    }

    // A weak reference kept alive by the global object: it reads null once the target is freed.
    CWeakRef* Watch(QBObjectBase* target)
    {
        auto* ref = new CWeakRef();
        ref->SetTarget(target);
        target->AddWeakRef(ref);
        char name[32];
        std::snprintf(name, sizeof name, "watch%d", m_watches++);
        SetMember(global, name, ref);
        return ref;
    }
    static bool Freed(const CWeakRef* ref) { return ref->target == nullptr; }

    void Root(const char* name, QBObjectBase* object) { SetMember(global, name, object); }
    void Unroot(const char* name) { ClearMember(global, name); }

    // An array the global object keeps as "shared" and a string "kept", whose counts show what
    // dying objects let go of; the caller frees both.
    void MakeSharedValues(RValue* array, RValue* text)
    {
        *array = RValue_Undefined();
        array->pArray = Array_Create();
        array->kind = KIND_ARRAY;
        Struct_SetValue(global, "shared", array, 7);
        *text = RValue_Undefined();
        RValue_InitString(text, "kept");
    }
    // Holders of both values, as stores into them make them: a struct's members "a" and "s",
    // or a flat struct's two slots, or an array's two elements.
    static QBObjectBase* StructHolding(const RValue& array, const RValue& text)
    {
        QBObjectBase* holder = NewStruct();
        Struct_SetValue(holder, "a", &array, 7);
        Struct_SetValue(holder, "s", &text, 7);
        return holder;
    }
    static QBObjectBase* FlatStructHolding(const RValue& array, const RValue& text)
    {
        QBObjectBase* holder = GCObject_Alloc(2, KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
        CopyBoth(holder, holder->slots, array, text);
        return holder;
    }
    static RefDynamicArrayOfRValue* ArrayHolding(const RValue& array, const RValue& text)
    {
        RefDynamicArrayOfRValue* holder = Array_Create();
        Array_Grow(holder, 2);
        CopyBoth(holder, holder->items, array, text);
        return holder;
    }
    // Garbage structs each holding a fresh array of its own; the first array is watched.
    CWeakRef* StructsHoldingFreshArrays(int count)
    {
        CWeakRef* watched = nullptr;
        for (int i = 0; i < count; ++i) {
            RValue a = RValue_Undefined();
            a.pArray = Array_CreateOfLength(3);
            a.kind = KIND_ARRAY;
            if (i == 0) watched = Watch(a.pArray);
            Struct_SetValue(NewStruct(), "a", &a, 7);
            RValue_Free(&a);
        }
        return watched;
    }
    static void CopyBoth(QBObjectBase* holder, RValue* cells, const RValue& array, const RValue& text)
    {
        GCWriteTargetScope target(holder);
        RValue_Copy(&cells[0], &array);
        RValue_Copy(&cells[1], &text);
    }

    void UseTickingClock() { Timing_SetClock(&m_clock); }
    // Slices never run out of time.
    void UseStoppedClock() { Timing_SetClock(&m_stopped); }

    QBObjectBase* global = nullptr;

private:
    TickingClock m_clock;
    os::ManualClock m_stopped;
    OwnCollector m_collector;
    int m_watches = 0;
};
