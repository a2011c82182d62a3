/*
 * Exercises the runtime calls behind compiled code: built-ins called by index, methods, struct
 * statics and prototypes, and variables read through a target. Small built-ins registered by the
 * fixture note what they saw in file-level variables, which a test reads after the call. The
 * function registry, the argument scratch area and the current built-in's name are global, so the
 * fixture sets them up and puts them back. Several tests depend on the order of registration,
 * because it decides each built-in's index.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/MethodCall.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Code/TestRoom.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
// Filled by the last probe call and not reset between calls, so read it right after the call in
// question. An argc of -1 means that probe has not run yet.
struct Probe {
    std::string nameDuringCall;
    uint32_t resultKindAtEntry = 0;
    int argc = -1;
    double first = 0;
} s_probe;

// Notes the result's kind before overwriting it, and reads the first argument only if there is
// one. It returns argc, so a caller can see that the result was written.
void ProbeBuiltin(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    s_probe.nameDuringCall = g_CurrentBuiltinName ? g_CurrentBuiltinName : "";
    s_probe.resultKindAtEntry = RValue_GetKind(result);
    s_probe.argc = argc;
    s_probe.first = argc > 0 ? args[0].val : 0;
    *result = RValue_Real(argc);
}

void FailingBuiltin(RValue*, CInstance*, CInstance*, int, RValue*) { VM_Error("failing on purpose"); }

int32_t s_innerIndex = -1;
std::string s_outerTextAfter;

// Takes scratch texts of many numbers, enough to make the area grow.
void InnerBuiltin(RValue*, CInstance*, CInstance*, int, RValue*)
{
    // Each text has nine digits and a terminator, so 400 of them need at least 4000 bytes of
    // scratch space.
    for (int i = 0; i < 400; ++i) {
        RValue n = RValue_Real(123456789.0 + i);
        Arg_GetString(&n, 0);
    }
}

// Holds the text of its number argument while a nested built-in call runs.
void OuterBuiltin(RValue*, CInstance* self, CInstance* other, int, RValue* args)
{
    // The text lies in the scratch area and is not copied. It is read again only after the nested
    // call, so it comes out wrong if that call reuses or moves the memory under it.
    const char* text = Arg_GetString(args, 0);
    RValue nestedResult = RValue_Undefined();
    VM_CallBuiltin(self, other, &nestedResult, 0, s_innerIndex, nullptr);
    s_outerTextAfter = text;
}

CInstance* s_seenSelf = nullptr;
// Has the script signature. It notes self and hands the result back unchanged.
RValue* SeeSelf(CInstance* self, CInstance*, RValue* result, int, RValue**)
{
    s_seenSelf = self;
    return result;
}

class CompiledRuntimeTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        m_name = g_CurrentBuiltinName;
        // Emptied first so that indices start at 0: probe 0, failing 1, outer 2, inner 3.
        Function_Clear();
        // The -1 leaves the argument count open, which lets one test pass 2 arguments and then 20.
        Function_Add("probe", ProbeBuiltin, -1, 0);
        Function_Add("failing", FailingBuiltin, 0, 0);
        Function_Add("outer", OuterBuiltin, 1, 0);
        Function_Add("inner", InnerBuiltin, 0, 0);
        // Must match the position of inner in the registrations above, since outer calls it by
        // this index.
        s_innerIndex = 3;
    }
    void TearDown() override
    {
        Function_Clear();
        ArgScratch_Reset();
        g_CurrentBuiltinName = m_name;
        ObjectFixture::TearDown();
    }
    const char* m_name = nullptr;
};

TEST_F(CompiledRuntimeTest, CallBuiltinNamesTheBuiltinAndCopiesArguments)
{
    g_CurrentBuiltinName = "caller";
    // Starts out as text, so an undefined kind on entry to the built-in proves that the call
    // cleared the old value first.
    Value result("old text");
    Value a(RValue_Real(4)), b(RValue_Real(5));
    // The caller passes an array of pointers while a built-in reads consecutive values, so the
    // call has to gather them into one array.
    RValue* args[] = {&a.v, &b.v};
    EXPECT_EQ(VM_CallBuiltin(nullptr, nullptr, &result.v, 2, 0, args), &result.v);
    EXPECT_EQ(s_probe.nameDuringCall, "probe");
    EXPECT_EQ(s_probe.resultKindAtEntry, static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(s_probe.argc, 2);
    EXPECT_EQ(s_probe.first, 4.0);
    EXPECT_EQ(result.v.val, 2.0);
    EXPECT_STREQ(g_CurrentBuiltinName, "caller");

    // More arguments than the stack array holds.
    Value many[20];
    RValue* pointers[20];
    for (int i = 0; i < 20; ++i) {
        many[i].v = RValue_Real(i + 1);
        pointers[i] = &many[i].v;
    }
    VM_CallBuiltin(nullptr, nullptr, &result.v, 20, 0, pointers);
    EXPECT_EQ(s_probe.argc, 20);
    EXPECT_EQ(s_probe.first, 1.0);

    // Index 1 is failing. Its error leaves the call early, and the caller's name must still be put
    // back.
    EXPECT_EQ(ErrorOf([&] { VM_CallBuiltin(nullptr, nullptr, &result.v, 0, 1, nullptr); }), "failing on purpose");
    EXPECT_STREQ(g_CurrentBuiltinName, "caller") << "restored when the built-in raised an error";
}

TEST_F(CompiledRuntimeTest, NestedBuiltinKeepsTheOuterScratchText)
{
    ArgScratch_Reset();
    Value number(RValue_Real(98765));
    RValue* args[] = {&number.v};
    Value result;
    VM_CallBuiltin(nullptr, nullptr, &result.v, 1, 2, args);
    EXPECT_EQ(s_outerTextAfter, "98765");
}

TEST_F(CompiledRuntimeTest, ScratchMarkGivesBackOnlyWhatFollowed)
{
    ArgScratch_Reset();
    // Allocated before the mark, so neither the releases nor the growth below may disturb it.
    char* kept = static_cast<char*>(ArgScratch_Alloc(16));
    std::strcpy(kept, "outer");
    const ArgScratchMark mark = ArgScratch_Mark();
    void* first = ArgScratch_Alloc(32);
    ArgScratch_Release(mark);
    // Getting the same address again shows that the release moved the area back to the mark.
    EXPECT_EQ(ArgScratch_Alloc(32), first) << "the nested allocation was given back";
    ArgScratch_Release(mark);
    {
        // The loop takes 100,000 bytes in all, and the end of the scope gives them back.
        ArgScratchScope scope;
        for (int i = 0; i < 100; ++i) std::memset(ArgScratch_Alloc(1000), 'x', 1000);
    }
    EXPECT_STREQ(kept, "outer");
}

TEST_F(CompiledRuntimeTest, CallMethodOfAFunctionIndexThatNamesNothing)
{
    Value result;
    // One index below 100000, one above it and one negative. Each fails with the same message,
    // which quotes the index as it was passed.
    for (double index : {77777.0, 100005.0, -3.0}) {
        Value callee(RValue_Real(index));
        EXPECT_EQ(ErrorOf([&] { VM_CallMethod(nullptr, nullptr, &result.v, 0, &callee.v, nullptr); }),
                  "attempting to call invalid function with script index " + std::to_string(int(index)));
    }
    Value text("not callable");
    EXPECT_EQ(ErrorOf([&] { VM_CallMethod(nullptr, nullptr, &result.v, 0, &text.v, nullptr); }),
              "argument is not a method, unable to call");
}

TEST_F(CompiledRuntimeTest, MethodBoundToAStructRunsWithThatStructAsSelf)
{
    Value boundTo, caller, method;
    QBObjectBase* target = VM_NewStruct(&boundTo.v);
    // A different struct from the bound one, so the check can tell the method's own self from the
    // caller's.
    QBObjectBase* callingInstance = VM_NewStruct(&caller.v);
    VM_MakeMethod(&method.v, SeeSelf, target);
    ASSERT_TRUE(method.v.pObj && method.v.pObj->kind == OBJECT_KIND_SCRIPTREF);
    Value result;
    s_seenSelf = nullptr;
    CInstance* self = reinterpret_cast<CInstance*>(callingInstance);
    VM_CallMethod(self, self, &result.v, 0, &method.v, nullptr);
    EXPECT_EQ(s_seenSelf, reinterpret_cast<CInstance*>(target));

    // With nothing bound, the method runs with the caller's self.
    Value unbound;
    VM_MakeMethod(&unbound.v, SeeSelf, nullptr);
    VM_CallMethod(self, self, &result.v, 0, &unbound.v, nullptr);
    EXPECT_EQ(s_seenSelf, self);
    EXPECT_EQ(Method_CallOnSelf(self, &result.v, &result.v, 0, nullptr), 1) << "no method, no call";
}

TEST_F(CompiledRuntimeTest, StaticsClassNamesAndPrototypes)
{
    // Indices that name no function answer null instead of raising an error, with or without the
    // 100000 offset.
    EXPECT_EQ(VM_GetStatics(5), nullptr);
    EXPECT_EQ(VM_GetStatics(99999), nullptr);
    EXPECT_EQ(VM_GetStatics(100000 + 4321), nullptr);

    Value holder, childHolder, parentHolder;
    QBObjectBase* object = VM_NewStruct(&holder.v);
    Struct_SetClassName(object, "ksl_Script_Derived");
    // The first class name stays, so this second call changes nothing.
    Struct_SetClassName(object, "ksl_Script_Base");
    EXPECT_STREQ(object->className, "ksl_Script_Derived");
    Struct_SetClassName(nullptr, "ignored");

    QBObjectBase* child = VM_NewStruct(&childHolder.v);
    QBObjectBase* parent = VM_NewStruct(&parentHolder.v);
    Struct_SetReal(parent, "shared", 3, MEMBER_PLAIN);
    *parent->GetSlot(STATICS_INITIALISED_SLOT) = RValue_Real(1);
    // Makes child the prototype of object and lets child find the members of parent. The marker
    // that parent carries must not appear in child itself.
    Struct_CopyStatic(object, child, parent);
    EXPECT_EQ(object->prototype, child);
    EXPECT_EQ(child->FindMemberByName("shared")->val, 3.0);
    EXPECT_EQ(child->FindOwnCell(STATICS_INITIALISED_SLOT), nullptr) << "the marker is never copied";
    EXPECT_EQ(Struct_SetPrototype(object, parent), object);
    EXPECT_EQ(Struct_GetPrototype(object), parent);
}

TEST_F(CompiledRuntimeTest, VariableOfATarget)
{
    TestRoom room;
    CInstance* first = room.Add(1);
    CInstance* second = room.Add(1);
    const int32_t score = Variable_GetSlotForName("score");
    Struct_SetReal(reinterpret_cast<QBObjectBase*>(first), "score", 10, MEMBER_PLAIN);
    Struct_SetReal(reinterpret_cast<QBObjectBase*>(second), "score", 20, MEMBER_PLAIN);
    Value list = MakeArray({});
    Struct_SetValue(reinterpret_cast<QBObjectBase*>(second), "list", &list.v, MEMBER_PLAIN);

    Value out;
    // Target 1 is an object index and answers with its first live instance, while 100001 is an
    // instance id that reaches the second one directly.
    Variable_GetFromTargetOrError(1, score, ARRAY_NO_INDEX, &out.v);
    EXPECT_EQ(out.v.val, 10.0);
    Variable_GetFromTargetOrError(100001, score, ARRAY_NO_INDEX, &out.v);
    EXPECT_EQ(out.v.val, 20.0);
    // From here on target 1 means the second instance. The failure cases below need this, because
    // only that one has the list.
    room.At(first).destroyed = true;
    Variable_GetFromTargetOrError(1, score, ARRAY_NO_INDEX, &out.v);
    EXPECT_EQ(out.v.val, 20.0) << "the first live instance";

    const int32_t listId = Variable_GetSlotForName("list");
    // Object 2 exists but has no instance, while 77 is no object at all and prints a null name. In
    // the third message -2147483648 is ARRAY_NO_INDEX. In the last one the array is empty, so
    // index 3 is out of a range of 0.
    const struct {
        int32_t target, id, index;
        std::string message;
    } failures[] = {
        {2, score, ARRAY_NO_INDEX, "Unable to find any instance for object index '2' name 'obj_c'"},
        {77, score, ARRAY_NO_INDEX, "Unable to find any instance for object index '77' name '(null)'"},
        {1, Variable_GetSlotForName("never_set"), ARRAY_NO_INDEX,
         "Variable Get 1 (" + std::to_string(Variable_GetSlotForName("never_set")) + ", -2147483648)"},
        {1, listId, 3,
         "Variable Index [3] out of range [0] - 1." + std::to_string(listId) + "(" + std::to_string(listId) + ",3)"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(ErrorOf([&] { Variable_GetFromTargetOrError(f.target, f.id, f.index, &out.v); }), f.message);
}
}  // namespace
