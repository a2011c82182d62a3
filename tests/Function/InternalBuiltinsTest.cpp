/*
 * Checks the internal builtins, whose names are mostly wrapped in @@, by calling them by name and
 * comparing results or raised messages. They cover typeof, construction through new, literals,
 * access to self and the globals, and instanceof. The fixture registers the group on top of the
 * shared builtin fixture and guards the global object pointer, which one test replaces. Values are
 * built directly with the VM and JS object helpers, so no script has to be compiled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/VM/CompiledRuntime.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Global.h"
#include "tests/Code/TestRoom.h"
#include "tests/Function/BuiltinTestUtil.h"

namespace {
// A routine that leaves the result as it was given. Its address gives the method values something
// to point at; as a plain function it is not a constructor, which the new tests depend on.
RValue* Plain(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

class InternalBuiltinsTest : public BuiltinFixture {
protected:
    // The pointer is saved after the base SetUp has run, so it holds whatever that step left in
    // place.
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        VM_RegisterInternalFunctions();
        m_global = g_GlobalObject;
    }
    // The global object is put back before the base teardown runs, so that teardown does not see a
    // test's own struct there.
    void TearDown() override
    {
        g_GlobalObject = m_global;
        BuiltinFixture::TearDown();
    }
    QBObjectBase* m_global = nullptr;
};

TEST_F(InternalBuiltinsTest, TypeofNames)
{
    // Method, struct and null need setting up by hand before the table can hold them. In the
    // table, null answers "object" as in JavaScript, unset and undefined share one name, and
    // arrays and raw pointers fall through to "[[unknown]]".
    Value method;
    VM_MakeMethod(&method.v, Plain, nullptr);
    Value structValue;
    VM_NewStruct(&structValue.v);
    RValue null = RValue_Undefined();
    null.kind = KIND_NULL;
    const struct {
        Value value;
        const char* name;
    } cases[] = {
        {N(1), "number"},
        {Value(RValue_Int32(1)), "number"},
        {Value(RValue_Int64(1)), "number"},
        {S("x"), "string"},
        {U(), "undefined"},
        {Value(RValue_Unset()), "undefined"},
        {method, "function"},
        {structValue, "object"},
        {Value(null), "object"},
        {B(true), "boolean"},
        {Numbers({1}), "[[unknown]]"},
        {Value(RValue_Ptr(nullptr)), "[[unknown]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Str("@@typeof@@", {c.value}), c.name) << c.name;
}

TEST_F(InternalBuiltinsTest, NewKSLObjectOfANonConstructor)
{
    Value method;
    VM_MakeMethod(&method.v, Plain, nullptr);
    // A method value is a function, so it gets as far as the constructor check. Text and numbers
    // fail earlier, with the message about not being a function.
    EXPECT_EQ(Error("@@NewKSLObject@@", {method}), "target function for 'new' must be a constructor");
    EXPECT_EQ(Error("@@NewKSLObject@@", {S("text")}), "Trying to construct something that isn't a function");
    EXPECT_EQ(Error("@@NewKSLObject@@", {N(5)}), "Trying to construct something that isn't a function");
    // The reference error travels as an "Error" struct named "ReferenceError".
    std::string name;
    // The exception is caught by hand because its members are inspected, not just its message. If
    // nothing is thrown, name stays empty and the last check fails.
    try {
        Call("@@NewKSLObject@@", {Value(RValue_Unset())});
    } catch (const QBKSLException& e) {
        Value error(e.value);
        RValue* member = error.v.pObj->FindMemberByName("name");
        name = member ? RValue_GetStringOrEmpty(member) : "";
        EXPECT_STREQ(RValue_GetStringOrEmpty(error.v.pObj->FindMemberByName("message")),
                     "Trying to find a constructor which does not exist");
        EXPECT_STREQ(error.v.pObj->className, "Error");
        // The error carries its class name but no prototype object.
        EXPECT_EQ(error.v.pObj->prototype, nullptr);
        // Its call-stack text is the runtime's, which is always empty.
        const RValue* callstack = error.v.pObj->FindMemberByName("callstack");
        ASSERT_NE(callstack, nullptr);
        EXPECT_EQ(RValue_GetKind(callstack), uint32_t(KIND_STRING));
        EXPECT_STREQ(RValue_GetStringOrEmpty(callstack), VM_GetCallstackText());
        EXPECT_STREQ(VM_GetCallstackText(), "");
    }
    EXPECT_EQ(name, "ReferenceError");
}

TEST_F(InternalBuiltinsTest, LiteralsAndTrivialValues)
{
    Value array = Call("@@NewKSLArray@@", {N(1), S("two"), N(3)});
    EXPECT_EQ(Elements(array), "1,two,3");
    EXPECT_EQ(Elements(Call("@@NewKSLArray@@")), "");

    // Arguments are read in pairs of name and value, so x becomes 4 and y becomes "five".
    Value object = Call("@@NewObject@@", {S("x"), N(4), S("y"), S("five")});
    ASSERT_EQ(KindOf(object), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(object.v.pObj->className, "Object");
    EXPECT_EQ(object.v.pObj->FindMemberByName("x")->val, 4.0);
    EXPECT_EQ(object.v.pObj->FindMemberByName("x")->flags, MEMBER_PLAIN);

    EXPECT_EQ(KindOf(Call("@@Null@@")), static_cast<uint32_t>(KIND_NULL));
    // This differs from @@Null@@: the kind is object and the pointer inside is null, so the kind
    // alone does not show that the pointer may be followed.
    Value nullObject = Call("@@NullObject@@");
    EXPECT_TRUE(KindOf(nullObject) == KIND_OBJECT && nullObject.v.pObj == nullptr);
    Value self;
    QBObjectBase* selfObject = VM_NewStruct(&self.v);
    // The struct is passed as self through a cast, and the same pointer must come back.
    EXPECT_EQ(Call("@@This@@", {}, reinterpret_cast<CInstance*>(selfObject)).v.pObj, selfObject);
    g_GlobalObject = selfObject;
    EXPECT_EQ(Call("@@Global@@").v.pObj, selfObject);
    // With no scope head the builtin falls back to g_GlobalObject; with one set, it returns the
    // head. The fixture does not guard this pointer, so it is saved here and restored below.
    QBObjectBase* const scopeHead = g_GlobalScopeHead;
    g_GlobalScopeHead = nullptr;
    EXPECT_EQ(Call("@@GlobalScope@@").v.pObj, g_GlobalObject);
    g_GlobalScopeHead = selfObject;
    EXPECT_EQ(Call("@@GlobalScope@@").v.pObj, selfObject);
    g_GlobalScopeHead = scopeHead;

    TestRoom room;
    room.Add(0);
    CInstance* second = room.Add(1);
    EXPECT_EQ(Call("@@GetInstance@@", {N(1)}).v.pObj, reinterpret_cast<QBObjectBase*>(second));

    // An undefined first half and a number in the second still make a value recognised as an
    // accessor pair.
    Value pair = Call("@@NewProperty@@", {U(), N(1)});
    EXPECT_TRUE(JS_IsAccessorPair(&pair.v));

    // Both rows raise their argument as the message. The number is turned into text first, and 12
    // gives "12" without decimals.
    EXPECT_EQ(Error("$FAIL", {S("the test failed")}), "the test failed");
    EXPECT_EQ(Error("testFailed", {N(12)}), "12");
    // The interpreter's try-block rows come with the group, routines and all.
    for (const char* name : {"@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@"})
        EXPECT_NE(RoutineOf(name), Function_NotImplemented) << name;
}

TEST_F(InternalBuiltinsTest, NewThroughAFunctionObject)
{
    // The last argument of JS_NewNativeFunction decides whether new accepts the function. The
    // wrapped routine yields null, yet new still returns an object of class "Object".
    Value constructable(RValue_Object(JS_NewNativeFunction(RoutineOf("@@Null@@"), 0, true)));
    Value made = Call("@@new@@", {constructable});
    ASSERT_EQ(KindOf(made), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(made.v.pObj->className, "Object");

    Value plain(RValue_Object(JS_NewNativeFunction(RoutineOf("@@Null@@"), 0, false)));
    // The three failures are told apart in turn: a function that may not construct, an object that
    // is no function, and a value that is no object.
    EXPECT_EQ(Error("@@new@@", {plain}), "Trying to construct something that does not have a constructor");
    Value structValue;
    VM_NewStruct(&structValue.v);
    EXPECT_EQ(Error("@@new@@", {structValue}), "Trying to construct something that isn't a function");
    EXPECT_EQ(Error("@@new@@", {N(1)}), "Trying to construct something which isn't an object");
}

TEST_F(InternalBuiltinsTest, InstanceofThroughTheHasInstanceRoutine)
{
    Value function(RValue_Object(JS_NewNativeFunction(RoutineOf("@@Null@@"), 0, true)));
    Value prototypeHolder, instanceHolder;
    QBObjectBase* prototype = VM_NewStruct(&prototypeHolder.v);
    QBObjectBase* instance = VM_NewStruct(&instanceHolder.v);
    // The instance is linked to the prototype before the function is, so the first check fails for
    // want of the function's side alone.
    instance->SetPrototype(prototype);
    EXPECT_EQ(Error("@@instanceof@@", {instanceHolder, function}), "Left-hand side of instanceof is not an object")
        << "the function has no prototype member yet";
    *function.v.pObj->GetSlot(0) = RValue_Object(prototype);
    EXPECT_EQ(Real("@@instanceof@@", {instanceHolder, function}), 1.0);
    // The prototype is not its own instance, because the search starts from the left side's
    // prototype and not from the object itself.
    EXPECT_EQ(Real("@@instanceof@@", {prototypeHolder, function}), 0.0);
    // Once the function has its prototype, a left side that is no object answers 0 instead of
    // raising.
    EXPECT_EQ(Real("@@instanceof@@", {N(1), function}), 0.0);

    EXPECT_EQ(Error("@@instanceof@@", {N(1), N(2)}), "Trying to look for instances of something which isn't an object");
    // The number at the end of the message tells the two cases apart: a plain struct ends in (2),
    // and a script method, though callable, ends in (1).
    EXPECT_EQ(Error("@@instanceof@@", {N(1), prototypeHolder}),
              "Trying to find instances of something which isn't a function (2)");
    Value method;
    VM_MakeMethod(&method.v, Plain, nullptr);
    EXPECT_EQ(Error("@@instanceof@@", {N(1), method}),
              "Trying to find instances of something which isn't a function (1)");
}
}  // namespace
