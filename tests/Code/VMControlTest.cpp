// Comparison, with blocks, discarding, calls through values and bytecode try blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Variable/Variable_Access.h"
#include "tests/Code/VMTestUtil.h"

namespace {

class VMControlTest : public VMFixture {
protected:
    static std::string Id(const char* builtin) { return std::to_string(BuiltinIndexByName(builtin)); }
};

const char* const kKinds[] = {"lt",        "le",        "eq", "ne",        "ge",        "gt",       "script_lt",
                              "script_gt", "script_le", "script_ge", "in", "script_eq", "script_ne", "strict_eq",
                              "strict_ne"};

TEST_F(VMControlTest, ComparisonTable)
{
    std::vector<VMScript> scripts;
    for (const char* kind : kKinds)
        scripts.push_back({kind, std::string("push.v arg.0\npush.v arg.1\nset.v.v ") + kind + "\nconv.b.v\nret.v\n"});
    ASSERT_TRUE(Load(scripts));

    Value array = Numbers({1}), other = Numbers({2});
    Value object;
    VM_NewStruct(&object.v);
    Struct_SetReal(object.v.pObj, "k", 1, 7);
    const bool arrayFirst = array.v.ptr < other.v.ptr;
    const double nan = std::nan("");
    struct Case {
        const char* kind;
        Value left, right;
        int expected;  // 0 or 1; -1: a fatal error, -2: a script error
        const char* error;
    } cases[] = {
        {"eq", N(0.1 + 0.2), N(0.3), 1, ""},
        {"eq", S("abc"), S("ABC"), 0, ""},
        {"lt", S("ABC"), S("abc"), 1, ""},
        {"eq", array, array, 1, ""},
        {"lt", array, N(1), -1, "illegal array use"},
        {"eq", array, N(1), 0, ""},
        {"lt", array, other, arrayFirst ? 1 : 0, ""},
        {"eq", N(1), S("abc"), 0, ""},
        {"ne", N(1), S("abc"), 1, ""},
        {"lt", N(1), S("abc"), -2, "unable to convert string \"abc\" to float"},
        {"eq", N(2), S("2"), 1, ""},
        {"eq", U(), U(), 1, ""},
        {"eq", U(), N(0), 0, ""},
        {"ne", U(), N(0), 1, ""},
        {"gt", N(nan), N(1), 0, ""},
        {"ne", N(nan), N(1), 1, ""},
        {"gt", N(nan), N(nan), 1, ""},
        {"le", N(1.000001), N(1), 1, ""},
        {"script_lt", N(nan), N(1), 0, ""},
        {"script_ge", N(nan), N(1), 0, ""},
        {"script_ge", N(2), N(1), 1, ""},
        {"script_gt", N(2), N(1), 1, ""},
        {"script_le", N(2), N(1), 0, ""},
        {"script_eq", N(1), S("1"), 1, ""},
        {"strict_eq", N(1), S("1"), 0, ""},
        {"strict_ne", N(1), S("1"), 1, ""},
        {"in", S("k"), object, 1, ""},
        {"in", S("q"), object, 0, ""},
        {"in", S("k"), N(5), -2, "right-hand side of in operator must be an object"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + TextOf(c.left.v) + " " + TextOf(c.right.v));
        if (c.expected == -1) {
            EXPECT_EQ(FatalOf(c.kind, {c.left, c.right}), c.error);
        } else if (c.expected == -2) {
            EXPECT_EQ(ScriptErrorOf(c.kind, {c.left, c.right}), c.error);
        } else {
            Value r = Run(c.kind, {c.left, c.right});
            EXPECT_EQ(KindOf(r), uint32_t(KIND_BOOL));
            EXPECT_EQ(r.v.val, double(c.expected));
        }
    }
}

TEST_F(VMControlTest, WithVisitsInstancesInItsOrder)
{
    objects = {"obj_a", "obj_b", "obj_c"};
    const char* body = R"(
        push.v arg.0
        conv.v.i
        pushenv done
    body:
        push.v self.tag
        call.i vm_log, 1
        popz.v
    done:
        popenv body
        exit.i
    )";
    ASSERT_TRUE(Load({{"with", body}}));
    for (int32_t object = 0; object < 3; ++object) {
        for (int32_t n = 0; n <= object + 1; ++n) {
            CInstance* instance = MakeInstance(object);
            RValue tag;
            RValue_InitString(&tag, (std::to_string(object) + "." + std::to_string(n)).c_str());
            Variable_SetOnObject(reinterpret_cast<QBObjectBase*>(instance), Variable_FindSlotForName("tag"),
                                 ARRAY_NO_INDEX, &tag);
            RValue_Free(&tag);
        }
    }
    // Two instances run in collection order, three or more from the last back to the first.
    Run("with", {N(0)});
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"0.0", "0.1"}));
    VMTestLog().clear();
    Run("with", {N(1)});
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"1.2", "1.1", "1.0"}));
    VMTestLog().clear();
    Run("with", {N(2)});
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"2.3", "2.2", "2.1", "2.0"}));
    VMTestLog().clear();
    // An instance id visits that instance once; noone skips the body.
    Run("with", {N(100001)});
    Run("with", {N(-4)});
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"0.0"}));
}

TEST_F(VMControlTest, WithOverAStructAndLeavingEarly)
{
    ASSERT_TRUE(Load({{"with", R"(
        push.v arg.0
        pushenv done, struct
    body:
        push.v self.tag
        call.i vm_log, 1
        popz.v
        popenv exit
        b after
    done:
        popenv body
    after:
        push.v self.tag       ; self is back to what it was
        ret.v
    )"}}));
    Value object, self;
    VM_NewStruct(&object.v);
    VM_NewStruct(&self.v);
    Struct_SetString(object.v.pObj, "tag", "inside", 7);
    Struct_SetString(self.v.pObj, "tag", "outside", 7);
    Value result = Run("with", {object}, reinterpret_cast<CInstance*>(self.v.pObj));
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"inside"}));
    EXPECT_EQ(Text(result), "outside");
}

TEST_F(VMControlTest, DuplicationAndNullTests)
{
    ASSERT_TRUE(Load({
        {"dupint", "push.i 3\ndup.i 0\nadd.i.i\nret.i\n"},
        {"dupvalue", "push.v arg.0\ndup.v 0\nadd.v.v\nret.v\n"},
        {"duptwo", "push.i 5\npush.i 7\ndup.i 1\nsub.i.i\nsub.i.i\nsub.i.i\nret.i\n"},
        {"swap", "push.i 1\npush.i 2\ndup.i 1, 1\nsub.i.i\nret.i\n"},
        {"isnull", "push.v arg.0\nisnullval\nconv.i.v\nret.v\n"},
    }));
    EXPECT_EQ(Run("dupint").v.val, 6.0);
    EXPECT_EQ(Text(Run("dupvalue", {S("ab")})), "abab");
    // The copies keep their order (5 7 5 7), so the subtractions give 5 - 7, 7 + 2 and 5 - 9.
    EXPECT_EQ(Run("duptwo").v.val, -4.0);
    EXPECT_EQ(Run("swap").v.val, 1.0);
    EXPECT_EQ(Run("isnull", {U()}).v.val, 1.0);
    EXPECT_EQ(Run("isnull", {N(0)}).v.val, 0.0);
}

TEST_F(VMControlTest, PopzOfAnUnsetValue)
{
    ASSERT_TRUE(Load({{"drop", "call.i vm_unset, 0\npopz.v\n"}}));
    EXPECT_EQ(ThrownOf("drop"), "DoPopNull : Could not find variable");
}

TEST_F(VMControlTest, CallsThroughValues)
{
    ASSERT_TRUE(Load({
        {"twice", "push.v arg.0\npushi.e 2\nmul.i.v\nret.v\n", 1},
        {"callv", "pushi.e 5\nconv.i.v\npush.v arg.1\npush.v arg.0\ncallv.v 1\nret.v\n"},
    }));
    EXPECT_EQ(Run("callv", {N(100000), U()}).v.val, 10.0);
    EXPECT_EQ(ScriptErrorOf("callv", {N(-3), U()}), "attempting to call invalid function with script index -3");
    EXPECT_EQ(ScriptErrorOf("callv", {S("x"), U()}), "Invalid callv target #2");

    // Native code calls the bytecode method through VM_CallMethod.
    Value method;
    RValue methodArgs[2] = {RValue_Undefined(), RValue_Real(100000)};
    CallBuiltinByName("method", &method.v, nullptr, nullptr, 2, methodArgs);
    Value argument = N(21), result;
    RValue* pointers[] = {&argument.v};
    VM_CallMethod(nullptr, nullptr, &result.v, 1, &method.v, pointers);
    EXPECT_EQ(result.v.val, 42.0);
    EXPECT_EQ(argument.v.val, 21.0);
}

TEST_F(VMControlTest, TryFinallyResumesAndSearchesOnward)
{
    const std::string hook = Id("@@try_hook@@"), unhook = Id("@@try_unhook@@"), thrower = Id("@@throw@@");
    const std::string finishCatch = Id("@@finish_catch@@"), finishFinally = Id("@@finish_finally@@");
    // Byte offsets: pushi/conv/popz/exit/ret 4 bytes, push.s and call 8.
    const std::string inner = "pushi.e 56\nconv.i.v\npushi.e -1\nconv.i.v\ncall.i " + hook +
                              ", 2\npopz.v\n"
                              "push.s \"boom\"\nconv.s.v\ncall.i " + thrower + ", 1\npopz.v\nexit.i\n"
                              // 56: the finally code, with the exception on the stack
                              "popz.v\ncall.i " + unhook + ", 0\npopz.v\n"
                              "push.s \"finally\"\nconv.s.v\ncall.i vm_log, 1\npopz.v\n"
                              "call.i " + finishFinally + ", 0\npopz.v\nexit.i\n";
    const std::string outer = "pushi.e -1\nconv.i.v\npushi.e 48\nconv.i.v\ncall.i " + hook +
                              ", 2\npopz.v\n"
                              "call.i inner, 0\npopz.v\npushi.e 0\nret.i\n"
                              // 48: the catch code, with the exception on the stack
                              "call.i " + unhook + ", 0\npopz.v\ncall.i " + finishCatch + ", 0\npopz.v\nret.v\n";
    const std::string failing = "pushi.e -1\nconv.i.v\npushi.e 56\nconv.i.v\ncall.i " + hook +
                                ", 2\npopz.v\n"
                                "push.s \"oops\"\nconv.s.v\ncall.i vm_fail, 1\npopz.v\nexit.i\n"
                                // 56
                                "call.i " + finishCatch + ", 0\npopz.v\nret.v\n";
    const std::string uncaught = "push.s \"lost\"\nconv.s.v\ncall.i " + thrower + ", 1\npopz.v\n";
    ASSERT_TRUE(Load({{"inner", inner}, {"outer", outer}, {"failing", failing}, {"uncaught", uncaught}}));

    Value caught = Run("outer");
    EXPECT_EQ(Text(caught), "boom");
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"finally"}));

    // A runtime error of a built-in reaches the catch as its exception struct.
    Value error = Run("failing");
    ASSERT_EQ(KindOf(error), uint32_t(KIND_OBJECT));
    RValue* message = error.v.pObj->FindMemberByName("message");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(RValue_GetStringOrEmpty(message), "oops");

    EXPECT_EQ(ScriptErrorOf("uncaught"), "Unable to find a handler for exception lost\n");
    EXPECT_FALSE(VM_HasScriptTryHandler());
}

// A caught exception abandons what the try block's level (and each call left on the way) held
// above the block: released once, while what lay below the block stays for the catch code.
TEST_F(VMControlTest, ACaughtExceptionReleasesWhatTheAbandonedStackHeld)
{
    const std::string hook = Id("@@try_hook@@"), unhook = Id("@@try_unhook@@"), thrower = Id("@@throw@@");
    const std::string finishCatch = Id("@@finish_catch@@");
    // Byte sizes: pushi.e, conv, popz, exit and ret 4; push.v, push.s and call 8.
    // 28 bytes: a try block catching at the given offset.
    const auto tryAt = [&](int catchAt) {
        return "pushi.e -1\nconv.i.v\npushi.e " + std::to_string(catchAt) + "\nconv.i.v\ncall.i " + hook +
               ", 2\npopz.v\n";
    };
    // 24 bytes: copies of the two text arguments and a string constant; 12 to drop them.
    const std::string held = "push.v arg.0\npush.v arg.1\npush.s \"held\"\n";
    const std::string dropHeld = "popz.s\npopz.v\npopz.v\n";
    // 24 bytes each: a built-in's runtime error, a thrown text.
    const std::string fail = "push.s \"oops\"\nconv.s.v\ncall.i vm_fail, 1\npopz.v\n";
    const std::string raise = "push.s \"boom\"\nconv.s.v\ncall.i " + thrower + ", 1\npopz.v\n";
    // 28 bytes: the two arguments passed on to a script.
    const auto callWithArgs = [](const char* script) {
        return std::string("push.v arg.1\npush.v arg.0\ncall.i ") + script + ", 2\npopz.v\n";
    };
    // The catch code: the exception comes back.
    const std::string unhookAndFinish = "call.i " + unhook + ", 0\npopz.v\ncall.i " + finishCatch + ", 0\npopz.v\n";
    const std::string caught = unhookAndFinish + "ret.v\n";
    // Every catch below lies at 28 + 24 + 24 + 12 + 4 = 92 (96 after a call, 24 more where entries
    // lie below).
    ASSERT_TRUE(Load({
        // A built-in fails with entries above the try block (the error leaves the loop).
        {"failed", tryAt(92) + held + fail + dropHeld + "exit.i\n" + caught},
        // A throw with entries above the try block (the loop resumes after the call).
        {"thrown", tryAt(92) + held + raise + dropHeld + "exit.i\n" + caught},
        // The callee fails with its own entries while the caller holds entries above its block.
        {"caller", tryAt(96) + held + callWithArgs("callee") + dropHeld + "exit.i\n" + caught},
        {"callee", held + fail + dropHeld + "exit.i\n", 2},
        // The callee throws; the caller's entries above its block go.
        {"throwing", tryAt(96) + held + callWithArgs("raiser") + dropHeld + "exit.i\n" + caught},
        {"raiser", raise + "exit.i\n", 2},
        // The callee throws with entries of its own, still inside the throw's call.
        {"throwingOverEntries", tryAt(96) + held + callWithArgs("heldRaiser") + dropHeld + "exit.i\n" + caught},
        {"heldRaiser", held + raise + dropHeld + "exit.i\n", 2},
        // Entries below the try block stay for the catch code, which drops them after the
        // exception and answers 1.
        {"below", held + tryAt(116) + held + fail + dropHeld + "exit.i\n" + unhookAndFinish + "popz.v\n" + dropHeld +
                      "pushi.e 1\nret.i\n"},
    }));
    const struct Case {
        const char* script;
        const char* message;  // of the error struct; null: a thrown text
    } cases[] = {
        {"failed", "oops"}, {"thrown", nullptr}, {"caller", "oops"}, {"throwing", nullptr}, {"throwingOverEntries", nullptr},
        {"below", nullptr},
    };
    for (bool debugLoop : {false, true}) {
        VM_SetForceDebugLoop(debugLoop);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.script) + (debugLoop ? " (debug loop)" : ""));
            Value text = S("text"), array = S("array");
            const int32_t textRefs = text.v.pString->refCount, arrayRefs = array.v.pString->refCount;
            {
                Value result = Run(c.script, {text, array});
                if (std::string(c.script) == "below") {
                    EXPECT_EQ(result.v.val, 1.0);
                } else if (c.message) {
                    ASSERT_EQ(KindOf(result), uint32_t(KIND_OBJECT));
                    RValue* message = result.v.pObj->FindMemberByName("message");
                    ASSERT_NE(message, nullptr);
                    EXPECT_STREQ(RValue_GetStringOrEmpty(message), c.message);
                } else {
                    EXPECT_EQ(Text(result), "boom");
                }
            }
            EXPECT_EQ(text.v.pString->refCount, textRefs);
            EXPECT_EQ(array.v.pString->refCount, arrayRefs);
            EXPECT_FALSE(VM_HasScriptTryHandler());
        }
    }
    VM_SetForceDebugLoop(false);
}

}  // namespace
