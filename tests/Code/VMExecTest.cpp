// The interpreter loop: runs, calls and returns, stack growth, handler tables, the two loops,
// fatal errors and the native stack guard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefString.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Base/ErrorState.h"
#include "tests/Code/VMPrograms.h"
#include "tests/Code/VMTestUtil.h"

namespace {

class VMExecTest : public VMFixture {};

template <class T>
std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST(VMReadStackValue, EachTypeCodeDecodesAndAdvancesByItsWidth)
{
    RefCountedString* text = RefCountedString_Create("text");
    const RValue whole = RValue_Int64(99);
    const RValue sentinel = RValue_Real(-42.0);
    const struct {
        uint32_t type;
        std::vector<uint8_t> bytes;
        uint32_t kind;
        double number;  // the payload as a double, for the number-like kinds
        size_t advance;
    } cases[] = {
        {0, Bytes(2.5), KIND_NUMBER, 2.5, 8},
        {1, Bytes(1.25f), KIND_NUMBER, 1.25, 4},
        {2, Bytes(int32_t(-7)), KIND_NUMBER, -7.0, 4},
        {3, Bytes(int64_t(1) << 40), KIND_NUMBER, 1099511627776.0, 8},
        {4, Bytes(int32_t(2)), KIND_BOOL, 2.0, 4},  // the bool keeps its number
        {5, Bytes(whole), KIND_INT64, 0, 16},
        {6, Bytes(text), KIND_STRING, 0, sizeof(void*)},
        {7, Bytes(2.5), KIND_NUMBER, -42.0, 0},  // nothing read: the value stays
        {8, Bytes(2.5), KIND_NUMBER, -42.0, 0},
        {9, Bytes(2.5), KIND_UNDEFINED, 0, 0},
        {10, Bytes(2.5), KIND_NUMBER, -42.0, 0},
        {15, Bytes(int32_t(3)), KIND_NUMBER, -42.0, 0},
    };
    for (const auto& k : cases) {
        RValue out = sentinel;
        const uint8_t* next = VM_ReadStackValue(&out, k.type, k.bytes.data());
        EXPECT_EQ(size_t(next - k.bytes.data()), k.advance) << "type " << k.type;
        EXPECT_EQ(RValue_GetKind(&out), k.kind) << "type " << k.type;
        if (k.kind == KIND_NUMBER || k.kind == KIND_BOOL) {
            EXPECT_EQ(out.val, k.number) << "type " << k.type;
        }
    }
    RValue out = sentinel;
    VM_ReadStackValue(&out, 5, Bytes(whole).data());
    EXPECT_EQ(out.v64, 99);
    // The string moves as it is: no reference is taken for the value.
    VM_ReadStackValue(&out, 6, Bytes(text).data());
    EXPECT_EQ(out.pString, text);
    EXPECT_EQ(text->refCount.load(), 1);
    RefCountedString_Release(text);
}

TEST_F(VMExecTest, RecursiveCallsReturnTheirValues)
{
    ASSERT_TRUE(Load({{"fib", kVMFibSource, 1}, {"main", "pushi.e 20\nconv.i.v\ncall.i fib, 1\nret.v\n"}}));
    Value result = Run("main");
    EXPECT_EQ(KindOf(result), uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.v.val, 6765.0);
    // The runner's way in: Code_Run hands bytecode to the interpreter.
    Value viaRunner;
    EXPECT_TRUE(Code_Run(nullptr, nullptr, CodeOf("main"), &viaRunner.v, 0));
    EXPECT_EQ(viaRunner.v.val, 6765.0);
}

TEST_F(VMExecTest, ArgumentsPadKeepAndComeBack)
{
    // take3 declares three arguments: missing ones read undefined, extra ones are counted.
    ASSERT_TRUE(Load({
        {"take3", R"(
            push.v arg.0
            call.i vm_log, 1
            popz.v
            push.v arg.2
            call.i vm_log, 1
            popz.v
            pushi.e 7
            conv.i.v
            ret.v
        )",
         3},
        {"two", "pushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\ncall.i take3, 2\nret.v\n"},
        {"five",
         "pushi.e 5\nconv.i.v\npushi.e 4\nconv.i.v\npushi.e 3\nconv.i.v\npushi.e 2\nconv.i.v\npushi.e 1\nconv.i.v\n"
         "call.i take3, 5\nret.v\n"},
        {"fall", "pushi.e 1\npopz.i\n"},
        {"callsfall", "call.i fall, 0\nret.v\n"},
        {"empty", ""},
    }));
    EXPECT_EQ(Run("two").v.val, 7.0);
    EXPECT_EQ(Run("five").v.val, 7.0);
    // A callee that runs off its end gives its caller the number 0.
    Value fell = Run("callsfall");
    EXPECT_EQ(KindOf(fell), uint32_t(KIND_NUMBER));
    EXPECT_EQ(fell.v.val, 0.0);
    // An empty code leaves the result as it was.
    Value result(RValue_Real(42));
    VM_ExecuteCode(CodeOf("empty"), nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_EQ(result.v.val, 42.0);
    EXPECT_EQ(VMTestLog(), (std::vector<std::string>{"1", "undefined", "1", "3"}));
}

TEST_F(VMExecTest, EachCallHasItsOwnLocals)
{
    ASSERT_TRUE(Load({
        {"callee", "push.v arg.0\npushi.e 2\nmul.i.v\npop.v.v local.x\npushloc.v x\nret.v\n", 1},
        {"caller", "pushi.e 1\npop.v.i local.x\npushi.e 5\nconv.i.v\ncall.i callee, 1\npushloc.v x\nadd.v.v\nret.v\n"},
    }));
    EXPECT_EQ(Run("caller").v.val, 11.0);
}

TEST_F(VMExecTest, ArgumentsGoBackToTheCaller)
{
    ASSERT_TRUE(Load({{"setarg", "push.s \"changed\"\npop.v.s arg.1\npush.s \"r\"\nret.s\n"}}));
    std::vector<Value> args = {N(1), S("kept")};
    Value result;
    VM_ExecuteCode(CodeOf("setarg"), nullptr, nullptr, &result.v, nullptr, 2, &args[0].v);
    EXPECT_EQ(Text(result), "r");
    EXPECT_EQ(Text(args[1]), "changed");
    EXPECT_EQ(args[0].v.val, 1.0);
}

TEST_F(VMExecTest, ManyArgumentsTakeALargerBlock)
{
    ASSERT_TRUE(Load({{"last", "push.v arg.255\nret.v\n"}}));
    // Argument numbers of the argument scope stop at 255; the area itself holds all 3000.
    std::vector<Value> args;
    for (int i = 0; i < 3000; ++i) args.push_back(N(i));
    EXPECT_EQ(Run("last", args).v.val, 255.0);
}

TEST_F(VMExecTest, CallsWithManyArgumentsHaveRoomForThemAtAnyDepth)
{
    // wide(n, ...79 more): each level pushes 80 values (1280 bytes, more than the handlers'
    // margin) for the next call, so some level starts near the bottom of a block whatever
    // its size; the arguments must still land inside it.
    std::string wide = R"(
            push.v arg.0
            pushi.e 0
            set.i.v eq
            bf deeper
            push.v arg.79
            ret.v
        deeper:
    )";
    for (int i = 79; i >= 1; --i) wide += "pushi.e " + std::to_string(i) + "\nconv.i.v\n";
    wide += "push.v arg.0\npushi.e 1\nsub.i.v\ncall.i wide, 80\nret.v\n";
    ASSERT_TRUE(Load({{"wide", wide, 80}}));
    std::vector<Value> args = {N(200)};
    for (int i = 1; i < 80; ++i) args.push_back(N(i));
    EXPECT_EQ(Run("wide", args).v.val, 79.0);
}

TEST_F(VMExecTest, DeepRecursionGrowsTheStackInSteps)
{
    // depth(n): n == 0 ? 0 : depth(n - 1) + 1, with a string argument riding along to check
    // that values survive each move of the stack.
    ASSERT_TRUE(Load({
        {"depth", R"(
            push.v arg.0
            pushi.e 0
            set.i.v eq
            bf deeper
            push.v arg.1
            ret.v
        deeper:
            push.v arg.1
            push.v arg.0
            pushi.e 1
            sub.i.v
            call.i depth, 2
            ret.v
        )",
         2},
    }));
    const VMCounters before = VM_GetCounters();
    Value result = Run("depth", {N(3000), S("carried")});
    EXPECT_EQ(Text(result), "carried");
    EXPECT_EQ(VM_GetCounters().returns - before.returns, 3000u);
    // 3000 call records and argument areas need far more than one block: all but the first
    // block's worth of them was grown.
    const uint64_t grown = VM_GetCounters().stackGrownBytes - before.stackGrownBytes;
    EXPECT_GT(grown, 3000u * (sizeof(VMCallRecord) + 2 * VM_VARIABLE_ENTRY_SIZE) - VM_STACK_BLOCK_SIZE);
    EXPECT_EQ(grown % 16384, 0u);
}

TEST_F(VMExecTest, TwoBuffersOverTheSameWordsShareTheirTables)
{
    uint32_t words[] = {VM_Word(VM_TOP_PUSH, VM_TYPE_DOUBLE, 0, 0), 0, 0,  // 12 bytes
                        VM_Word(VM_TOP_PUSH, VM_TYPE_INT64, 0, 0), 0, 0,   // 12 bytes
                        VM_Word(VM_TOP_PUSH, VM_TYPE_INT32, 0, 0), 5,      // 8 bytes
                        VM_Word(VM_TOP_POPZ, VM_TYPE_INT32, 0, 0)};        // 4 bytes
    VMBuffer a, b;
    a.words = b.words = words;
    a.length = b.length = sizeof words;
    VM_ResolveHandlers(&a);
    VM_ResolveHandlers(&b);
    EXPECT_EQ(a.handlers, b.handlers);
    EXPECT_EQ(a.wordMap, b.wordMap);
    const int32_t expected[] = {0, -1, -1, 1, -1, -1, 2, -1, 3, 4};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.wordMap[i], expected[i]) << "word " << i;
    b.FreeHandlers();
    // Only the owner frees; the sharer merely forgets.
    EXPECT_EQ(VMBuffer_FindByCode(words), &a);
    a.FreeHandlers();
    a.words = b.words = nullptr;
}

TEST_F(VMExecTest, FastFormsAreChosenPerInstruction)
{
    uint32_t words[] = {
        VM_Word(VM_TOP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, uint16_t(VM_SCOPE_LOCAL)), 100001,
        VM_Word(VM_TOP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE, 0),
        VM_Word(VM_TOP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE, 0x100),
        VM_Word(VM_TOP_CALL, VM_TYPE_INT32, 0, 1), 100003,
        VM_Word(VM_TOP_CALL, VM_TYPE_INT32, 0, 1), 12,
        VM_Word(VM_TOP_CALL, VM_TYPE_INT32, 0, 1), 499999,
        VM_Word(VM_TOP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, uint16_t(VM_SCOPE_SELF)), 100001,
    };
    VMBuffer buffer;
    buffer.words = words;
    buffer.length = sizeof words;
    VM_ResolveHandlers(&buffer);
    auto handler = [&](int i) { return reinterpret_cast<VMHandlerFn>(buffer.handlers[i]); };
    EXPECT_EQ(handler(0), &VM_DoPopLocalFast);
    EXPECT_EQ(handler(1), &VM_DoConvIntToVar);
    EXPECT_EQ(handler(2), &VM_DoConv);
    EXPECT_EQ(handler(3), &VM_DoCallScriptFast);
    EXPECT_EQ(handler(4), &VM_DoCallBuiltinFast);
    EXPECT_EQ(handler(5), &VM_DoCall);
    EXPECT_EQ(handler(6), &VM_Pop);
    buffer.FreeHandlers();
    buffer.words = nullptr;
}

TEST_F(VMExecTest, OldBytecodeComparisonBecomesSetWithItsKind)
{
    // Old opcode 19 is set with comparison kind 3 (equal) after the load's rewrite.
    ASSERT_TRUE(Load({{"eq", "push.i 4\nconv.i.v\npush.i 4\nconv.i.v\nset.v.v eq\nconv.b.v\nret.v\n"}}, 14));
    CCode* code = CodeOf("eq");
    ASSERT_NE(code, nullptr);
    const uint32_t* w = code->codeBuffer->words;
    EXPECT_EQ(w[6], VM_Word(VM_TOP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, VM_CMP_EQ << 8));
    Value result = Run("eq");
    EXPECT_EQ(KindOf(result), uint32_t(KIND_BOOL));
    EXPECT_EQ(result.v.val, 1.0);
}

TEST_F(VMExecTest, DebugLoopGivesTheSameResults)
{
    ASSERT_TRUE(Load({{"fib", kVMFibSource, 1},
                      {"main", "pushi.e 15\nconv.i.v\ncall.i fib, 1\nret.v\n"},
                      {"strings", "pushi.e 3\npush.s \"ab\"\npush.s \"cd\"\nadd.s.s\nmul.s.i\nret.s\n"}}));
    for (const char* name : {"main", "strings"}) {
        VM_SetForceDebugLoop(false);
        Value fast = Run(name);
        VM_SetForceDebugLoop(true);
        Value debug = Run(name);
        EXPECT_EQ(TextOf(fast.v), TextOf(debug.v)) << name;
        EXPECT_EQ(KindOf(fast), KindOf(debug)) << name;
    }
    VM_SetForceDebugLoop(false);
}

TEST_F(VMExecTest, StringConstantsKeepTheirTextAcrossRunsAndLoads)
{
    // A pushed constant shares its record with the next push of it: building on one must
    // leave the constant as it was.
    const char* build = "push.s \"ab\"\npush.s \"ab\"\nadd.s.s\npush.s \"ab\"\nadd.s.s\nret.s\n";
    ASSERT_TRUE(Load({{"build", build}, {"plain", "push.s \"ab\"\nret.s\n"}}));
    EXPECT_EQ(TextOf(Run("build").v), "ababab");
    {
        Value kept = Run("plain");
        EXPECT_EQ(TextOf(Run("build").v), "ababab");
        EXPECT_EQ(TextOf(kept.v), "ab");
    }
    // Another game puts other texts at the same string indices.
    ASSERT_TRUE(Load({{"build", "push.s \"cd\"\npush.s \"xy\"\nadd.s.s\nret.s\n"}}));
    EXPECT_EQ(TextOf(Run("build").v), "cdxy");
}

TEST_F(VMExecTest, FatalErrorsReachTheHookWithTheirText)
{
    ASSERT_TRUE(Load({
        {"badbreak", "break.e -77\n"},
        {"nocall", "call.i 100099, 0\nret.v\n"},
        {"global", "pushi.e -5\npushenv end\nend:\npopenv end\n"},
    }));
    EXPECT_EQ(FatalOf("badbreak"), "Unhandled break instruction ff0fffb3");
    EXPECT_EQ(FatalOf("nocall"), "call to non-existent script\n");
    EXPECT_EQ(FatalOf("global"), "Cannot use global in with statement");
}

// However a fatal error ends the run (reported and stopped, or leaving by an exception), the
// texts its stack held go back: the failing call's arguments, what lay below them, and what each
// open call held.
TEST_F(VMExecTest, AFatalErrorReleasesWhatTheStackHeld)
{
    const std::string held = "push.v arg.0\npush.v arg.0\n";
    const std::string failing = held + "push.v arg.0\ncall.i 100099, 1\npopz.v\npopz.v\npopz.v\npushi.e 0\nret.i\n";
    ASSERT_TRUE(Load({
        {"direct", failing, 1},
        {"inner", failing, 1},
        {"outer", held + "push.v arg.0\ncall.i inner, 1\npopz.v\npopz.v\npopz.v\npushi.e 0\nret.i\n", 1},
    }));
    for (bool debugLoop : {false, true}) {
        VM_SetForceDebugLoop(debugLoop);
        for (bool suppressed : {true, false}) {
            for (const char* script : {"direct", "outer"}) {
                SCOPED_TRACE(std::string(script) + (debugLoop ? ", debug loop" : "") +
                             (suppressed ? ", stopped" : ", by exception"));
                Value text("text");
                const int32_t refs = text.v.pString->refCount;
                if (suppressed) {
                    SuppressErrors suppress;
                    Run(script, {text});
                    EXPECT_TRUE(g_ErrorOccurred);
                } else {
                    EXPECT_EQ(FatalOf(script, {text}), "call to non-existent script\n");
                }
                EXPECT_EQ(text.v.pString->refCount.load(), refs);
                EXPECT_EQ(VM_CurrentFrame(), nullptr);
            }
        }
    }
    VM_SetForceDebugLoop(false);
}

// Each handler that fails releases and pops its operands before its report, so that the run's
// end finds the stack as the load's check pictured it and releases what lies below them: else
// nothing is released at all.
TEST_F(VMExecTest, AFailingHandlerReleasesItsOperandsBeforeItsReport)
{
    const std::string held = "push.v arg.0\npush.v arg.1\n";
    const struct Case {
        const char* name;
        const char* code;   // fails with the text and the array as arg.0 and arg.1
        const char* error;  // the fatal error's text, or the script error's with scriptError set
        bool scriptError;
    } cases[] = {
        {"addOfAnArray", "push.v arg.1\npush.v arg.0\nadd.v.v\n", "DoAdd :2: illegal array use", false},
        {"negOfAnArray", "push.v arg.1\nneg.v\n", "DoNeg :1: illegal array use", false},
        {"notOfAnArray", "push.v arg.1\nnot.v\n", "DoNot :: illegal array use", false},
        {"negOfAText", "push.v arg.0\nneg.v\n", "unable to convert string \"text\" to float", true},
        {"orderOfAnArray", "push.v arg.1\npush.v arg.0\nset.v.v lt\n", "illegal array use", false},
        {"withOfAText", "push.v arg.0\npushenv done, struct\nbody:\npopenv exit\nb after\ndone:\npopenv body\nafter:\n",
         "FOo", false},
        {"callOfANumberNamingNothing", "push.v arg.0\npushi.e -1\nconv.i.v\npush.i 99999\nconv.i.v\ncallv.v 1\n",
         "attempting to call invalid function with script index 99999", true},
        {"callOfAText", "push.v arg.1\npushi.e -1\nconv.i.v\npush.v arg.0\ncallv.v 1\n", "Invalid callv target #2",
         true},
        {"elementsOfAText", "push.v arg.0\npushi.e 0\npushac\n", "variable is not an array", true},
        {"callFromTheStackOfAText", "push.v arg.1\npush.v arg.0\ncall.i 499999, 2\n",
         " argument 1 incorrect type (string) expecting a Number (QBGI32)", true},
        {"popOfAFloat", "push.f 1.5\npop.v.f local.x\n", "Pop :: Execution Engine", false},
    };
    std::vector<VMScript> scripts;
    for (const Case& c : cases) scripts.push_back({c.name, held + c.code + "exit.i\n", 2});
    ASSERT_TRUE(Load(scripts));
    for (bool debugLoop : {false, true}) {
        VM_SetForceDebugLoop(debugLoop);
        for (bool suppressed : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (debugLoop ? ", debug loop" : "") +
                             (suppressed ? ", errors held back" : ""));
                Value text("text"), array = Numbers({1, 2});
                const int32_t textRefs = text.v.pString->refCount, arrayRefs = array.v.pArray->refCount;
                if (suppressed) {
                    SuppressErrors suppress;
                    Run(c.name, {text, array});
                    EXPECT_TRUE(g_ErrorOccurred);
                } else {
                    EXPECT_EQ(c.scriptError ? ScriptErrorOf(c.name, {text, array}) : FatalOf(c.name, {text, array}),
                              c.error);
                }
                EXPECT_EQ(text.v.pString->refCount.load(), textRefs);
                EXPECT_EQ(array.v.pArray->refCount, arrayRefs);
                EXPECT_EQ(VM_CurrentFrame(), nullptr);
            }
        }
    }
    VM_SetForceDebugLoop(false);
}

TEST_F(VMExecTest, WithErrorsSuppressedAFatalErrorStopsTheRun)
{
    ASSERT_TRUE(Load({
        {"callee", "push.i 1\npush.i 0\ndiv.i.i\nret.i\n", 1},
        {"main", "push.s \"arg\"\nconv.s.v\ncall.i callee, 1\nret.v\n"},
    }));
    SuppressErrors suppress;
    Value result(RValue_Real(42));
    VM_ExecuteCode(CodeOf("main"), nullptr, nullptr, &result.v, nullptr, 0, nullptr);
    EXPECT_EQ(result.v.val, 42.0);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(VM_CurrentFrame(), nullptr);
}

// A compiled routine that fails.
RValue* FailingRoutine(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    VM_Error("compiled");
    return result;
}

TEST_F(VMExecTest, ErrorsLeavingARunReleaseWhatTheStackHolds)
{
    objects = {"obj"};
    // Each holds copies of its text and array arguments, a string constant and a number on the
    // stack below the instruction that fails.
    const char* const held = "push.v arg.0\npush.v arg.1\npush.s \"held\"\npushi.e 7\n";
    ASSERT_TRUE(Load({
        {"builtin", std::string(held) + "push.s \"oops\"\nconv.s.v\ncall.i vm_fail, 1\npopz.v\npopz.i\npopz.s\n"
                                        "popz.v\npopz.v\nexit.i\n"},
        {"fatal", std::string(held) + "pushi.e 1\nconv.i.v\npush.v arg.1\nadd.v.v\npopz.v\nexit.i\n"},
        {"compiled", std::string(held) + "push.v arg.2\npush.v arg.2\ncallv.v 0\npopz.v\nexit.i\n"},
        // A duplicated value and a text made by adding two.
        {"shapes", std::string(held) + "push.v arg.0\ndup.v 0\npush.s \"a\"\npush.s \"b\"\nadd.s.s\n"
                                       "push.s \"oops\"\nconv.s.v\ncall.i vm_fail, 1\nexit.i\n"},
        // The caller holds its entries and a with record over three instances (a list of its
        // own) while the callee, with entries of its own, fails.
        {"caller", std::string(held) + R"(
            pushi.e -3
            pushenv done
        body:
            push.v arg.1
            push.v arg.0
            call.i callee, 1
            popz.v
            popz.v
        done:
            popenv body
            exit.i
        )"},
        {"callee", "push.v arg.0\npush.s \"inner\"\npush.s \"oops\"\nconv.s.v\ncall.i vm_fail, 1\npopz.v\npopz.s\n"
                   "popz.v\nexit.i\n", 1},
    }));
    for (int i = 0; i < 3; ++i) MakeInstance(0);
    Value method;
    VM_MakeMethod(&method.v, FailingRoutine, nullptr);

    const struct Case {
        const char* script;
        const char* scriptError;  // null: a fatal error
    } cases[] = {
        {"builtin", "oops"}, {"fatal", nullptr}, {"compiled", "compiled"}, {"shapes", "oops"}, {"caller", "oops"},
    };
    for (bool debugLoop : {false, true}) {
        VM_SetForceDebugLoop(debugLoop);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.script) + (debugLoop ? " (debug loop)" : ""));
            Value text = S("text"), array = Numbers({1, 2});
            const std::vector<Value> args = {text, array, method};
            const int32_t textRefs = text.v.pString->refCount, arrayRefs = array.v.pArray->refCount;
            if (c.scriptError)
                EXPECT_EQ(ScriptErrorOf(c.script, args), c.scriptError);
            else
                EXPECT_NE(FatalOf(c.script, args), "");
            EXPECT_EQ(text.v.pString->refCount, textRefs);
            EXPECT_EQ(array.v.pArray->refCount, arrayRefs);
            EXPECT_EQ(VM_CurrentFrame(), nullptr);
        }
    }
}

TEST_F(VMExecTest, AFatalErrorEndsTheProcessWithoutTheHook)
{
    ASSERT_TRUE(Load({{"divide", "push.i 1\npush.i 0\ndiv.i.i\nret.i\n"}}));
    EXPECT_EXIT(
        {
            g_Headless = true;
            VM_SetExecErrorHook(nullptr);
            Run("divide");
        },
        testing::ExitedWithCode(255), "");
}

TEST_F(VMExecTest, NativeStackGuardReportsInHeadlessMode)
{
    ASSERT_TRUE(Load({{"guarded", "pushi.e 1\nconv.i.v\nret.v\n"}}));
    const bool headless = g_Headless;
    const size_t margin = VM_StackMargin();
    g_Headless = true;
    VM_SetStackMargin(size_t(1) << 40);
    testing::internal::CaptureStdout();
    const std::string error = ScriptErrorOf("guarded");
    const std::string out = testing::internal::GetCapturedStdout();
    VM_SetStackMargin(margin);
    g_Headless = headless;
    EXPECT_EQ(error, "Stack overflow detected - ksl_Script_guarded");
    EXPECT_EQ(out, "Stack Overflow detected!!! exiting...\n");
}

// Code that leaves entries of its own below what a ret or exit takes, or runs off its end with
// them, is not what a compiler makes, but the texts they hold still go back.
TEST_F(VMExecTest, EntriesLeftAtAReturnOrTheEndAreReleased)
{
    const std::string held = "push.v arg.0\npush.v arg.0\n";
    const std::string call = "push.v arg.0\ncall.i ";
    ASSERT_TRUE(Load({
        {"ret", held + "pushi.e 7\nconv.i.v\nret.v\n", 1},
        {"exit", held + "exit.i\n", 1},
        {"end", held, 1},  // the top copy is the result
        {"callerOfRet", call + "ret, 1\npopz.v\npushi.e 7\nconv.i.v\nret.v\n", 1},
        {"callerOfExit", call + "exit, 1\npopz.v\npushi.e 7\nconv.i.v\nret.v\n", 1},
        {"callerOfEnd", call + "end, 1\npopz.v\npushi.e 7\nconv.i.v\nret.v\n", 1},
    }));
    for (bool debugLoop : {false, true}) {
        VM_SetForceDebugLoop(debugLoop);
        for (const char* script : {"ret", "exit", "end", "callerOfRet", "callerOfExit", "callerOfEnd"}) {
            SCOPED_TRACE(std::string(script) + (debugLoop ? ", debug loop" : ""));
            Value text("text");
            const int32_t refs = text.v.pString->refCount;
            {
                Value result = Run(script, {text});
                if (std::string(script) == "end") {
                    EXPECT_EQ(TextOf(result.v), "text");
                } else if (std::string(script) != "exit") {
                    EXPECT_EQ(result.v.val, 7.0);
                }
            }
            EXPECT_EQ(text.v.pString->refCount.load(), refs);
        }
    }
    VM_SetForceDebugLoop(false);
}

// A runaway recursion ends as a stack overflow once the value stack would pass its limit, and
// what each level held goes back.
TEST_F(VMExecTest, ARecursionPastTheValueStackLimitIsAStackOverflow)
{
    ASSERT_TRUE(Load({{"deep", "push.v arg.0\npush.v arg.0\ncall.i deep, 1\npopz.v\nret.v\n", 1}}));
    const bool headless = g_Headless;
    VM_SetValueStackLimit(size_t(1) << 20);
    for (bool debugLoop : {false, true}) {
        VM_SetForceDebugLoop(debugLoop);
        for (bool asHeadless : {true, false}) {
            SCOPED_TRACE(std::string(debugLoop ? "debug loop" : "fast loop") + (asHeadless ? ", headless" : ", hook"));
            g_Headless = asHeadless;
            Value text("text");
            const int32_t refs = text.v.pString->refCount;
            testing::internal::CaptureStdout();
            const std::string error = asHeadless ? ScriptErrorOf("deep", {text}) : FatalOf("deep", {text});
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stack Overflow detected!!! exiting...\n");
            EXPECT_EQ(error, asHeadless ? "Stack overflow detected - ksl_Script_deep" : "Stack overflow...");
            EXPECT_EQ(text.v.pString->refCount.load(), refs);
            EXPECT_EQ(VM_CurrentFrame(), nullptr);
        }
    }
    VM_SetForceDebugLoop(false);
    VM_SetValueStackLimit(size_t(1) << 30);
    g_Headless = headless;
}

}  // namespace
