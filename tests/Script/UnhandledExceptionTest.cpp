/*
 * Checks what becomes of an exception that no script catches: an installed handler decides the
 * exit code, and without one the error is logged and the process ends with code 1.
 * VM_HandleUncaughtException does not return, so those tests run it through RunInChild and judge
 * the exit code and the captured output. Within a child, PrepareChild comes first, Install may
 * then set a handler, and RaiseUncaught throws and passes the value on. Installing and refusing
 * handlers ends nothing, so it is tested in the parent process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSObject.h"
#include "runner/VM/UnhandledException.h"
#include "tests/Script/ErrorTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/ChildProcess.h"

namespace {
// Frames the report of an exception struct above and below. Its absence is how a test tells that a
// value was reported as bare text.
const std::string kHashes(92, '#');

uint32_t KindOf(const Value& v) { return RValue_GetKind(&v.v); }

class UnhandledException : public ErrorStateFixture {
protected:
    void TearDown() override
    {
        // The installed handler is global and would last into the next test; an undefined value
        // removes it.
        Install(Value());
        ErrorStateFixture::TearDown();
    }

    // Calls "exception_unhandled_handler" and answers its result.
    static Value Install(const Value& handler)
    {
        // This fixture starts no game, so the row may not be registered yet.
        int32_t id = -1;
        if (!Function_FindByName("exception_unhandled_handler", &id)) UnhandledException_AddRows();
        Value result;
        // The builtin takes its arguments through a pointer to non-const values, so the const
        // handler is copied first.
        Value arg(handler);
        CallBuiltinByName("exception_unhandled_handler", &result.v, nullptr, nullptr, 1, &arg.v);
        return result;
    }

    static Value Function(BuiltinRoutine routine) { return Value(RValue_Object(JS_NewNativeFunction(routine, 1, false))); }

    // In a child: the real memory log, no dialogs.
    void PrepareChild()
    {
        // The fixture's capture lives in the child's own memory, where the parent cannot read it.
        // The real log reaches the output that the parent collects.
        g_MemoryLog = m_memoryLog;
        g_Headless = true;
    }
};

void HandlerReturningSeven(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Printed so that the parent can see from the output what the handler was given. args[0] is
    // read only when there is exactly one argument.
    std::printf("handler saw: %s\n", argc == 1 ? QBKSLException_Message(QBKSLException(args[0])) : "?");
    *result = RValue_Real(7);
}
// Leaves the result untouched, which the caller sees as undefined and turns into exit code 0.
void HandlerReturningNothing(RValue*, CInstance*, CInstance*, int, RValue*) {}
void HandlerThatFails(RValue*, CInstance*, CInstance*, int, RValue*) { VM_Error("handler failed too"); }

// What a compiled event does with an error that no script catches.
void RaiseUncaught(const char* message)
{
    // Known frames give the report a fixed stack trace, with the line left out for the outer
    // script.
    FrameStack frames({{"ksl_Script_outer", -1}, {"ksl_Script_middle", 7}, {"ksl_Script_inner", 12}});
    try {
        VM_Error("%s", message);
    } catch (const QBKSLException& e) {
        VM_HandleUncaughtException(&e.value);
    }
}

TEST_F(UnhandledException, InstallingAnswersThePreviousHandler)
{
    Value first = Function(HandlerReturningSeven);
    Value second = Function(HandlerReturningNothing);
    EXPECT_EQ(KindOf(Install(first)), KIND_UNDEFINED);
    Value previous = Install(second);
    EXPECT_EQ(previous.v.pObj, first.v.pObj);
    previous = Install(Value());
    EXPECT_EQ(previous.v.pObj, second.v.pObj);
    // The call before this one removed the handler, so there is no previous one to hand back.
    EXPECT_EQ(KindOf(Install(Value())), KIND_UNDEFINED);
}

TEST_F(UnhandledException, RefusedHandlersLeaveTheInstalledOne)
{
    Value installed = Function(HandlerReturningSeven);
    Install(installed);
    Value plain;
    JS_NewObject(&plain.v);
    // A number is taken as a function index and refused if it names nothing; the error then quotes
    // the index. Other values that cannot be called get the general message.
    struct Case {
        const char* name;
        Value handler;
        const char* error;
    } cases[] = {
        {"text", Value("not a function"), "argument needs to be callable"},
        {"plain struct", plain, "argument needs to be callable"},
        {"number naming nothing", Value(RValue_Real(99999)), "attempting to call invalid function with script index 99999"},
        {"negative index", Value(RValue_Int32(-1)), "attempting to call invalid function with script index -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { Install(c.handler); }), c.error);
        // Repeats the refusal with errors suppressed: the call then returns undefined, but the
        // error is still noted. It ends with the loop body, so the next case can raise again.
        SuppressErrors quiet;
        EXPECT_EQ(KindOf(Install(c.handler)), KIND_UNDEFINED);
        EXPECT_TRUE(g_ErrorOccurred);
    }
    // The value handed back is the handler from the start, so none of the refused calls replaced
    // or cleared it.
    Value previous = Install(Value());
    EXPECT_EQ(previous.v.pObj, installed.v.pObj);
}

TEST_F(UnhandledException, WithoutHandlerTheFramedReportEndsTheProcessWithCodeOne)
{
    ChildResult r = RunInChild([this] {
        PrepareChild();
        RaiseUncaught("boom");
        // Would show up in the output if the uncaught exception let the script carry on.
        std::printf("script code ran on\n");
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    // The stack trace follows the second line of hashes, innermost script first.
    const std::string report = kHashes + "\n" +
                               "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n" + kHashes +
                               "\n" + "ksl_Script_inner (line 12)\nksl_Script_middle (line 7)\nksl_Script_outer\n";
    EXPECT_NE(r.out.find("ERROR!!! :: " + report + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("script code ran on"), std::string::npos);
}

TEST_F(UnhandledException, OtherThrownValuesAreReportedByTheirText)
{
    // These values carry no report or stack trace, so their text is logged alone, without the
    // lines of hashes.
    struct Case {
        const char* name;
        Value value;
        const char* text;
    } cases[] = {
        {"string", Value("bad thing"), "bad thing"},
        {"number", Value(RValue_Real(2.5)), "2.5"},
        {"int64", Value(RValue_Int64(-12)), "-12"},
        {"bool", Value(RValue_Bool(true)), "true"},
        {"undefined", Value(), "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            PrepareChild();
            VM_HandleUncaughtException(&c.value.v);
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(std::string("ERROR!!! :: ") + c.text + "\n\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(kHashes), std::string::npos);
    }
}

TEST_F(UnhandledException, HandlerResultIsTheExitCode)
{
    struct Case {
        const char* name;
        BuiltinRoutine handler;
        int exitCode;
        const char* printed;
    } cases[] = {
        {"number result", HandlerReturningSeven, 7, "handler saw: boom\n"},
        {"undefined result", HandlerReturningNothing, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            PrepareChild();
            Install(Function(c.handler));
            RaiseUncaught("boom");
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Compares the whole output, so it also shows that no standard report is logged when a
        // handler has run.
        EXPECT_EQ(r.out, c.printed);
    }
}

TEST_F(UnhandledException, HandlerNamedByBuiltinIndex)
{
    ChildResult r = RunInChild([this] {
        PrepareChild();
        Function_Add("on_uncaught", HandlerReturningSeven, 1, 0);
        // Function_Add appends, so the new function has the last index. The index is worked out
        // before Install runs, so rows that Install may add cannot shift it. The registration is
        // made in the child and ends with it.
        Install(Value(RValue_Real(Function_Count() - 1)));
        RaiseUncaught("by index");
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, "handler saw: by index\n");
}

TEST_F(UnhandledException, FailingHandlerIsReportedInstead)
{
    ChildResult r = RunInChild([this] {
        PrepareChild();
        // The error raised inside the handler is the one reported, framed like any other, and the
        // exit code is 1 as if there were no handler.
        Install(Function(HandlerThatFails));
        RaiseUncaught("boom");
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("ERROR!!! :: " + kHashes), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("handler failed too"), std::string::npos) << r.out;
}
}  // namespace
