// Scripts and method values called from outside the interpreter and through values: Script_Run,
// the arguments object of code that asks for one, and the bound arguments of method values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/GCAlloc.h"
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefString.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Object/JSElements.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "tests/Code/VMTestUtil.h"

namespace {
// Code flag bit 0 (bit 13 of the argument word): the code asks for an arguments object.
constexpr uint16_t kWantsArguments = 1u << 13;

// Written by Collect and set back to -1 in SetUp, so -1 means Collect has not run in the current
// test.
int s_argc = -1;

// A native routine that logs its arguments as "vm_log" does.
void Collect(RValue*, CInstance*, CInstance*, int argc, RValue* args)
{
    // The texts go to the same log that vm_log fills, so one expected string can check a native
    // callee and a bytecode one.
    s_argc = argc;
    for (int i = 0; i < argc; ++i) VMTestLog().push_back(TextOf(args[i]));
}

// "vm_locals_slot0": what slot 0 of the running code's locals holds; undefined when nothing.
void LocalsSlotZero(RValue* result, CInstance*, CInstance*, int, RValue*)
{
    // A native call leaves the calling script's frame current, which is how this routine sees that
    // script's locals. Both the frame and its locals may be null.
    QBObjectBase* locals = g_VMCurrentFrame ? g_VMCurrentFrame->locals : nullptr;
    const RValue* cell = locals ? locals->FindOwnCell(0) : nullptr;
    // With no cell, or one never set, result is left as the caller prepared it; the test of code
    // that does not ask relies on that reading as undefined.
    if (cell && RValue_GetKind(cell) != KIND_UNSET) RValue_Copy(result, cell);
}

class VMMethodCallTest : public VMFixture {
protected:
    void SetUp() override
    {
        VMFixture::SetUp();
        // Registered before any test loads its scripts, so their call.i can use the name.
        Function_Add("vm_locals_slot0", LocalsSlotZero, 0, 0);
        s_argc = -1;
    }
    Value NewStructValue()
    {
        Value v;
        VM_NewStruct(&v.v);
        return v;
    }
    // The method's "[[BoundArgs]]": a struct whose flat slots are the numbers.
    static void BindArguments(const Value& method, std::vector<double> numbers)
    {
        // One slot per number, filled by index, so slot 0 becomes the first argument of the call.
        // The method must already hold an object, since its pObj is used without a check.
        QBObjectBase* values = GCObject_Alloc(uint32_t(numbers.size()), KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
        for (size_t i = 0; i < numbers.size(); ++i) values->slots[i] = RValue_Real(numbers[i]);
        Struct_SetObject(method.v.pObj, "[[BoundArgs]]", values, 6);
    }
};

TEST_F(VMMethodCallTest, ScriptRunGivesBytecodeItsArgumentsAndReleasesThem)
{
    // Computes arg.0 * 10 + arg.1, so the order of arguments shows in the answer: 3 and 4 give 34,
    // swapped they would give 43.
    ASSERT_TRUE(Load({{"tens", "push.v arg.0\npushi.e 10\nmul.i.v\npush.v arg.1\nadd.v.v\nret.v\n", 2}}));
    // Stands in for the argument area of a caller already running; Script_Run must put both
    // globals back after the call.
    RValue outer[1] = {RValue_Real(0)};
    g_ArgumentArea = outer;
    g_ArgumentCount = 1;
    // The plain index and the same index above SCRIPT_ID_BASE both name the first script.
    for (int32_t id : {0, SCRIPT_ID_BASE}) {
        SCOPED_TRACE(id);
        // Built anew for each id because the call uses the values up. The third is beyond the two
        // the script declares and must be released all the same.
        std::vector<Value> args = {N(3), N(4), S("text")};
        Value result;
        // The vector's storage is passed as an array of RValue, which works only while Value holds
        // nothing besides v.
        EXPECT_TRUE(Script_Run(id, nullptr, nullptr, 3, &result.v, &args[0].v));
        EXPECT_EQ(result.v.val, 34.0);
        EXPECT_EQ(g_ArgumentArea, outer);
        EXPECT_EQ(g_ArgumentCount, 1);
        for (const Value& a : args) EXPECT_EQ(KindOf(a), static_cast<uint32_t>(KIND_UNDEFINED));
    }
    Value result;
    // Only script 0 is loaded, so index 1 names nothing and the call reports false.
    EXPECT_FALSE(Script_Run(1, nullptr, nullptr, 0, &result.v, nullptr));
    // outer lives on this test's stack, so the global must not keep pointing to it after the test
    // returns.
    g_ArgumentArea = nullptr;
    g_ArgumentCount = 0;
}

// Compiled code lends script_execute its values (bitwise copies it still owns); an interpreted
// script, which releases its arguments, must get references of its own.
TEST_F(VMMethodCallTest, ScriptExecuteOfBytecodeLeavesLentArgumentsToTheirOwner)
{
    ASSERT_TRUE(Load({{"first", "push.v arg.0\nret.v\n", 1}}));
    const Value text = S("lent text");
    RefCountedString* record = text.v.pString;
    const int32_t held = record->refCount.load();
    for (int round = 0; round < 2; ++round) {
        // The initializer copies text.v bit for bit and takes no reference, so held stays the
        // right count to compare with.
        RValue lent[2] = {RValue_Real(SCRIPT_ID_BASE), text.v};
        Value result;
        // Element 0 names the script, so the text in element 1 arrives as its arg.0.
        g_ScriptExecuteRoutine(&result.v, nullptr, nullptr, 2, lent);
        EXPECT_STREQ(RValue_GetStringOrEmpty(&result.v), "lent text");
        EXPECT_EQ(lent[1].pString, record) << "the lender's value is untouched";
        // The returned string holds a reference of its own; it has to go before the count can
        // match held again.
        result = Value();
        EXPECT_EQ(record->refCount.load(), held) << round;
    }
}

TEST_F(VMMethodCallTest, CodeThatAsksGetsAnArgumentsObjectInLocalSlotZero)
{
    // The word holds only the flag, with a declared count of 0, yet the arguments object must
    // still list both values passed.
    ASSERT_TRUE(Load({
        {"asks", "call.i vm_locals_slot0, 0\nret.v\n", kWantsArguments},
        {"does_not_ask", "call.i vm_locals_slot0, 0\nret.v\n"},
    }));
    Value x = S("x"), y = N(2);
    // VM_CallMethod takes an array of pointers to the arguments, whereas Script_Run takes the
    // values side by side.
    RValue* pointers[] = {&x.v, &y.v};

    Value asks = Call("method", {U(), N(SCRIPT_ID_BASE)});
    Value arguments;
    VM_CallMethod(nullptr, nullptr, &arguments.v, 2, &asks.v, pointers);
    ASSERT_EQ(KindOf(arguments), static_cast<uint32_t>(KIND_OBJECT));
    QBObjectBase* a = arguments.v.pObj;
    EXPECT_STREQ(a->className, "Arguments");
    Value element;
    JS_GetValue(a, &element.v, "1");
    EXPECT_EQ(element.v.val, 2.0);
    JS_GetValue(a, &element.v, "length");
    EXPECT_EQ(element.v.val, 2.0);
    JS_GetValue(a, &element.v, "callee");
    // Compares object identity: callee must be the very method value that was called, not an equal
    // one.
    EXPECT_EQ(element.v.pObj, asks.v.pObj);

    Value other = Call("method", {U(), N(SCRIPT_ID_BASE + 1)});
    Value nothing;
    VM_CallMethod(nullptr, nullptr, &nothing.v, 2, &other.v, pointers);
    EXPECT_EQ(KindOf(nothing), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(VMMethodCallTest, BoundArgumentsGoInFrontOfTheCallsArguments)
{
    // callv with the callee and self values as arguments 0 and 1, and the arguments "a", "b".
    const std::string callv = "push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\npush.v arg.1\npush.v arg.0\n"
                              "callv.v 2\npopz.v\nexit.i\n";
    // Arguments are pushed last first, so vm_log receives arg.0 first and the log reads in call
    // order.
    const std::string logSeven = "push.v arg.6\npush.v arg.5\npush.v arg.4\npush.v arg.3\npush.v arg.2\n"
                                 "push.v arg.1\npush.v arg.0\ncall.i vm_log, 7\npopz.v\nexit.i\n";
    ASSERT_TRUE(Load({{"callv", callv}, {"log_seven", logSeven, 7}}));
    Value target = NewStructValue();

    // Without a boundValue the method counts as unbound, and its "[[BoundArgs]]" is ignored: the
    // "unbound method" row carries a 7 that must not show up. target stays in scope for as long as
    // these methods are called.
    auto native = [&](bool bound) {
        Value f(RValue_Object(JS_NewNativeFunction(Collect, 0, false)));
        if (bound) static_cast<CScriptRef*>(f.v.pObj)->boundValue = target.v;
        return f;
    };
    const struct {
        const char* label;
        Value method;
        std::vector<double> boundArgs;  // empty: no "[[BoundArgs]]" member
        std::string seen;
    } rows[] = {
        {"three bound", native(true), {1, 2, 3}, "1,2,3,a,b"},
        {"one bound", native(true), {7}, "7,a,b"},
        {"no bound arguments", native(true), {}, "a,b"},
        {"unbound method", native(false), {7}, "a,b"},
        {"bytecode method", Call("method", {target, N(SCRIPT_ID_BASE + 1)}), {1, 2, 3},
         "1,2,3,a,b,undefined,undefined"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        if (!r.boundArgs.empty()) BindArguments(r.method, r.boundArgs);
        // The log is shared by all rows, so what the previous one left must go first.
        VMTestLog().clear();
        Run("callv", {r.method, U()});
        std::string joined;
        for (const std::string& s : VMTestLog()) joined += (joined.empty() ? "" : ",") + s;
        EXPECT_EQ(joined, r.seen);
    }
}

TEST_F(VMMethodCallTest, ManyBoundArgumentsGrowTheStack)
{
    ASSERT_TRUE(Load({{"callv", "push.s \"last\"\nconv.s.v\npush.v arg.1\npush.v arg.0\ncallv.v 1\npopz.v\nexit.i\n"}}));
    Value target = NewStructValue();
    Value method(RValue_Object(JS_NewNativeFunction(Collect, 0, false)));
    static_cast<CScriptRef*>(method.v.pObj)->boundValue = target.v;
    // More values than a stack block holds.
    std::vector<double> many(4000);
    // Each value equals its position, so a lost or shifted one shows in the checks below.
    for (size_t i = 0; i < many.size(); ++i) many[i] = double(i);
    BindArguments(method, many);
    // The counter runs on across calls, so only its rise over this run tells that the stack grew.
    const uint64_t grownBefore = VM_GetCounters().stackGrownBytes;
    Run("callv", {method, U()});
    EXPECT_EQ(s_argc, 4001);
    const std::vector<std::string>& seen = VMTestLog();
    // An assertion that stops the test, because the lines after it index into the log.
    ASSERT_EQ(seen.size(), 4001u);
    EXPECT_EQ(seen.front(), "0");
    // The last bound value sits at index 3999 and the call's own argument follows at 4000, with no
    // gap at the join.
    EXPECT_EQ(seen[3999], "3999");
    EXPECT_EQ(seen.back(), "last");
    EXPECT_GT(VM_GetCounters().stackGrownBytes, grownBefore);
}
TEST_F(VMMethodCallTest, MethodsCalledThroughValuesKeepTheirLocalsApartFromTheCallers)
{
    // The caller keeps 1 in its local x across two calls of the method; the answer is
    // x + m(2) + m(3).
    const std::string caller = "pushi.e 1\npop.v.i local.x\npushi.e 2\nconv.i.v\npushbltn.v undefined\n"
                               "push.v arg.0\ncallv.v 1\npushi.e 3\nconv.i.v\npushbltn.v undefined\npush.v arg.0\n"
                               "callv.v 1\nadd.v.v\npushloc.v x\nadd.v.v\nret.v\n";
    // The rows below pick a callee by its place in this list, so the order matters.
    ASSERT_TRUE(Load({
        {"caller", caller},
        {"with_local", "pushi.e 7\npop.v.i local.x\npushloc.v x\npush.v arg.0\nadd.v.v\nret.v\n", 1},
        {"without_locals", "push.v arg.0\npushi.e 10\nmul.i.v\nret.v\n", 1},
    }));
    const struct {
        const char* label;
        int32_t script;
        double answer;
    } rows[] = {
        {"callee with a local of the same name", SCRIPT_ID_BASE + 1, 1 + 9 + 10},
        {"callee without locals", SCRIPT_ID_BASE + 2, 1 + 20 + 30},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value method = Call("method", {U(), N(r.script)});
        EXPECT_EQ(Run("caller", {method}).v.val, r.answer);
    }
}

}  // namespace
