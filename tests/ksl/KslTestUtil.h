#pragma once
// The small games of these tests are the ksl definitions linked into the test program. The
// fixture registers the built-ins they call, loads them as a game (a fresh global object, the
// global-script bodies run), and afterwards unloads them and deletes every object made meanwhile
// (no collector runs to reclaim them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ksl/ksl.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/EveryBuiltin.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Object/JSObject.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Run/StartUp.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/DS_Tables.h"

namespace ksltest {

// A built-in only the tests register: answers its argument count and counts its calls.
inline int g_probeCalls = 0;
inline void ProbeBuiltin(RValue* result, CInstance*, CInstance*, int argc, RValue*)
{
    ++g_probeCalls;
    *result = RValue_Real(argc);
}

// A built-in of the runner that raises between pushing and popping a write target.
inline void LeakyBuiltin(RValue*, CInstance* self, CInstance*, int, RValue*)
{
    GC_PushWriteTarget(reinterpret_cast<QBObjectBase*>(self));
    VM_Error("leaky");
}

// The message of the runtime error f raises, or "".
template <class F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const QBKSLException& e) {
        return QBKSLException_Message(e);
    }
    return "";
}

// Calls a registered built-in by name with the values as its arguments, without self or other.
inline ksl::Value CallBuiltin(const char* name, std::vector<ksl::Value> args)
{
    ksl::Value result;
    CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
    return result;
}

// The message of the runtime error that calling the built-in raises, or "".
inline std::string BuiltinError(const char* name, std::vector<ksl::Value> args)
{
    return ErrorOf([&] { CallBuiltin(name, std::move(args)); });
}

// A game of hand-made entries only.
class ListProvider : public ksl::DescriptorProvider {
public:
    void Collect(ksl::GameNames* out) const override
    {
        out->code = code;
        out->builtins = builtins;
        out->methods = methods;
    }
    std::vector<ksl::CodeDef*> code;
    std::vector<ksl::BuiltinSlot*> builtins;
    std::vector<ksl::MethodDef*> methods;
};

class KslGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before.assign(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
        m_global = g_GlobalObject;
        m_prototype = g_FunctionPrototype;
        m_container = g_ObjectContainer;
        m_owner = g_CurrentArrayOwner;
        m_frameHead = g_ScriptFrameHead;
        m_writeDepth = GC_PopWriteTargets(0);
        g_GlobalObject = nullptr;
        g_FunctionPrototype = nullptr;
        // Every name the runner registers: the program's wrappers may call any.
        RegisterEveryBuiltinAsNewerGame();
        Function_Add("ksl_test_probe", ProbeBuiltin, -1, 0);
        Function_Add("ksl_test_leaky", LeakyBuiltin, 0, 0);
        g_probeCalls = 0;
        // The program's own entries: other libraries linked in (the game) call built-ins these
        // tests do not need.
        ksl::SetProvider(&m_program);
        Load();
    }
    void TearDown() override
    {
        ksl::UnloadGame();
        ksl::SetProvider(nullptr);
        Function_Clear();
        ArgScratch_Reset();
        EXPECT_EQ(g_ScriptFrameHead, m_frameHead) << "the frame chain is back where it started";
        EXPECT_EQ(GC_PopWriteTargets(0), m_writeDepth) << "no write target was left behind";
        g_GlobalObject = m_global;
        g_FunctionPrototype = m_prototype;
        g_ObjectContainer = m_container;
        g_CurrentArrayOwner = m_owner;
        g_SavedArray = nullptr;
        // Maps, lists and grids the test left hold proxies among the objects deleted next: a
        // later run's shutdown would release them through freed memory.
        DS_FreeAll();
        DeleteObjectsMade();
    }

    void Load()
    {
        std::string error;
        ASSERT_TRUE(ksl::LoadGame(&error)) << error;
        global = g_GlobalObject;
    }

    // Runs a script routine as the runtime would, with self and other given.
    template <class... A>
    ksl::Value Run(ScriptRoutine routine, CInstance* self, A&&... a)
    {
        ksl::Value args[] = {ksl::Value(), ksl::Value(a)...};
        RValue* pointers[sizeof...(A) + 1];
        for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &args[i + 1].v;
        ksl::Value result;
        routine(self, self, &result.v, static_cast<int>(sizeof...(A)), pointers);
        return result;
    }

    QBObjectBase* NewStruct()
    {
        RValue holder = RValue_Undefined();
        return VM_NewStruct(&holder);
    }

    static double Member(QBObjectBase* object, const char* name)
    {
        const RValue* cell = object->FindMemberByName(name);
        return cell ? RValue_ToReal(cell) : -1;
    }

    QBObjectBase* global = nullptr;

private:
    void DeleteObjectsMade()
    {
        std::vector<QBObjectBase*> arrays, others;
        for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
            QBObjectBase* o = g_ObjectTable.slots[s];
            if (!o || (s < m_before.size() && m_before[s] == o)) continue;
            ObjectTable_FreeSlot(o);
            // Stored into the (old) global object, it sits in a remembered set: a later
            // collection would visit it there.
            GC_ForgetObject(o);
            (o->kind == OBJECT_KIND_ARRAY ? arrays : others).push_back(o);
        }
        for (QBObjectBase* o : others) delete o;
        for (QBObjectBase* o : arrays) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
            for (int32_t i = 0; i < a->length; ++i)
                if (RValue_GetKind(&a->items[i]) == KIND_ARRAY) a->items[i] = RValue_Undefined();
        }
        for (QBObjectBase* o : arrays) delete o;
        Runner_ForgetCachedPrototypes();
    }

    const ksl::LibraryProvider m_program{{ksl::kProgramLibrary}};
    std::vector<QBObjectBase*> m_before;
    QBObjectBase* m_global = nullptr;
    QBObjectBase* m_prototype = nullptr;
    GCObjectContainer* m_container = nullptr;
    int64_t m_owner = 0;
    ScriptFrame* m_frameHead = nullptr;
    int m_writeDepth = 0;
};

}  // namespace ksltest
