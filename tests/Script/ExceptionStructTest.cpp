/*
 * Checks the value that VM_Error throws: a struct with the message, the full report, the script,
 * the line and a stack trace, plus a prototype of its own that supplies toString. ThrownBy runs a
 * lambda and keeps the thrown value, so its members can be read after the catch. Script frames and
 * the vmLocation hook are the two sources for the place of an error, and the tests set them up
 * separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Object/JSObject.h"
#include "runner/Object/StructText.h"
#include "tests/Script/ErrorTestUtil.h"

namespace {
using ExceptionStruct = ErrorStateFixture;

TEST_F(ExceptionStruct, CarriesMessageReportScriptLineAndStackTrace)
{
    g_EventType = 0;
    g_EventAction = 0;
    // Frames are listed outermost first here, but the stack trace starts with the innermost. A
    // line of -1 leaves out the "(line n)" part, as for ksl_Script_outer.
    FrameStack frames({{"ksl_Script_outer", -1}, {"ksl_Script_middle", 7}, {"ksl_Script_inner", 12}});
    Value e = ThrownBy([] { VM_Error("value %d is bad", 5); });

    ASSERT_TRUE(QBKSLException_IsStruct(&e.v));
    EXPECT_STREQ(e.v.pObj->className, "QBKSLException");
    EXPECT_EQ(StringMember(e, "message"), "value 5 is bad");
    EXPECT_EQ(StringMember(e, "longMessage"),
              "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nvalue 5 is bad\n");
    EXPECT_EQ(StringMember(e, "script"), "ksl_Script_inner");
    RValue line = MemberOf(e, "line");
    EXPECT_EQ(RValue_GetKind(&line), KIND_NUMBER);
    // The line member is not taken from the frames: the inner frame stands at 12, yet without a
    // vmLocation hook the member is 0.
    EXPECT_EQ(line.val, 0.0);
    EXPECT_EQ(StackTraceOf(e),
              (std::vector<std::string>{"ksl_Script_inner (line 12)", "ksl_Script_middle (line 7)", "ksl_Script_outer"}));
    EXPECT_EQ(MemberOf(e, "message").flags, 7u);
}

TEST_F(ExceptionStruct, ScriptAndLineComeFromTheRunningBytecodeWithoutFrames)
{
    // With no frames the script name comes from the bytecode location, or is "unknown" if there is
    // none. The location adds nothing to the stack trace, which stays empty in both cases.
    struct Case {
        bool inVM;
        const char* script;
        double line;
    } cases[] = {{false, "unknown", 0}, {true, "gml_Script_spawn", 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The plus turns the lambda into a function pointer, which gives both branches of the
        // conditional a common type with nullptr.
        g_RunStateHooks.vmLocation = c.inVM ? +[](VMErrorLocation* out) {
            *out = {"gml_Script_spawn", 31, false, nullptr, nullptr, nullptr};
            return true;
        }
                                            : nullptr;
        Value e = ThrownBy([] { VM_Error("x"); });
        EXPECT_EQ(StringMember(e, "script"), c.script);
        EXPECT_EQ(MemberOf(e, "line").val, c.line);
        EXPECT_TRUE(StackTraceOf(e).empty());
    }
}

TEST_F(ExceptionStruct, MessageIsCutAt1023Characters)
{
    // Of the 2000 characters the first 1023 are kept and the other 977 are dropped without a
    // further error.
    const std::string text(2000, 'q');
    Value e = ThrownBy([&] { VM_Error("%s", text.c_str()); });
    EXPECT_EQ(StringMember(e, "message"), text.substr(0, 1023));
}

TEST_F(ExceptionStruct, ScriptTextIsNeverAFormat)
{
    // The plus gives both lambdas one pointer type, which the list needs. Used as a format, "%n"
    // would write through an argument that was never passed.
    for (auto raise : {+[] { VM_ErrorMessage("100% %s %n %d"); }, +[] { VM_ReportTypeError("100% %s %n %d"); }}) {
        Value e = ThrownBy(raise);
        EXPECT_EQ(StringMember(e, "message"), "100% %s %n %d");
    }
}

TEST_F(ExceptionStruct, EachExceptionHasItsOwnPrototypeWithAToString)
{
    Value first = ThrownBy([] { VM_Error("first"); });
    Value second = ThrownBy([] { VM_Error("second"); });
    QBObjectBase* prototype = first.v.pObj->prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_NE(prototype, second.v.pObj->prototype);
    EXPECT_STREQ(prototype->className, "[[QBKSLException]]");
    EXPECT_TRUE(prototype->flags & OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(prototype->prototype, nullptr);
    EXPECT_EQ(prototype->getOwnProperty, &JS_GetOwnProperty);

    RValue toString = RValue_Unset();
    JS_GetOwnProperty(prototype, &toString, "toString");
    EXPECT_EQ(toString.flags, 6u);
    ASSERT_TRUE(JS_IsCallable(&toString));
    EXPECT_STREQ(toString.pObj->className, "Function");

    Value text;
    ASSERT_TRUE(Object_CallToString(first.v.pObj, &text.v));
    const std::string s = RValue_GetStringOrEmpty(&text.v);
    // Searching backwards from position 0 tests for a prefix only. The message is then looked for
    // anywhere, so the order of the members does not matter.
    EXPECT_EQ(s.rfind("{ ", 0), 0u) << s;
    EXPECT_NE(s.find("message : first"), std::string::npos) << s;
}

TEST_F(ExceptionStruct, SuppressedErrorsBuildNothing)
{
    g_SuppressErrors = 1;
    // An unchanged object count shows that no struct or prototype was created, though the error is
    // still noted in g_ErrorOccurred.
    const uint32_t objectsBefore = g_ObjectTable.count;
    Value e = ThrownBy([] { VM_Error("quiet"); });
    EXPECT_EQ(RValue_GetKind(&e.v), KIND_UNDEFINED);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(g_ObjectTable.count, objectsBefore);
}

TEST_F(ExceptionStruct, MessageOfOtherThrownValues)
{
    // A thrown string is its own message. A struct that is not an exception gives an empty text,
    // not null.
    Value text("thrown text");
    EXPECT_STREQ(QBKSLException_Message(QBKSLException(text.v)), "thrown text");
    Value plain;
    JS_NewObject(&plain.v);
    EXPECT_FALSE(QBKSLException_IsStruct(&plain.v));
    EXPECT_STREQ(QBKSLException_Message(QBKSLException(plain.v)), "");
}
}  // namespace
