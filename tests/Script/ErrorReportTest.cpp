/*
 * Checks how a script error turns into report text, a log line, a dialog prompt and changes to the
 * global error state. The fixture fills g_RunStateHooks with the small functions below, so names
 * in a report are fixed and IO clears and posted quits can be counted. A test sets the event
 * globals, raises through VM_Error, Error_BuildAndRaise, Error_ShowFatal or Error_ShowDialog, and
 * compares exact text. Each test starts headless from ErrorStateFixture, so one that expects a
 * form has to clear g_Headless and install an answer with AnswerForms first.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/IO/Window_Dialogs.h"
#include "tests/Script/ErrorTestUtil.h"

namespace {
// Stands before the body in the text for dialogs and the debugger; the memory log gets the report
// without it.
const std::string kRule = "\r\n___________________________________________\r\n";

// The hooks are plain functions with no state of their own, so what they answer or count has to
// live at namespace scope. SetUp resets all three.
bool s_fragment = false;
int s_ioClears = 0;
int s_quits = 0;

const char* RoomName() { return "rm_start"; }
// Knows index 3 only. The null for any other index is what makes a report say "<undefined>", as
// for object 9 or the default object 0.
const char* ObjectName(int32_t index) { return index == 3 ? "obj_player" : nullptr; }
const char* TimeLineName(int32_t index) { return index == 2 ? "tl_intro" : nullptr; }
const char* ShaderName() { return "sh_glow"; }
bool ShaderWasFragment() { return s_fragment; }
void IOClear() { ++s_ioClears; }
void PostQuit() { ++s_quits; }

class ErrorReport : public ErrorStateFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the base SetUp clears g_RunStateHooks and would wipe hooks set before
        // it.
        ErrorStateFixture::SetUp();
        g_RunStateHooks.roomName = RoomName;
        g_RunStateHooks.objectName = ObjectName;
        g_RunStateHooks.timeLineName = TimeLineName;
        g_RunStateHooks.shaderName = ShaderName;
        g_RunStateHooks.shaderWasFragment = ShaderWasFragment;
        g_RunStateHooks.ioClear = IOClear;
        g_RunStateHooks.postQuit = PostQuit;
        ErrorForm_SetShow(Window_ShowErrorForm);
        s_fragment = false;
        s_ioClears = 0;
        s_quits = 0;
    }

    void TearDown() override
    {
        // The base fixture does not put the form function back, so it is removed here.
        ErrorForm_SetShow(nullptr);
        ErrorStateFixture::TearDown();
    }

    // Raises the message through "%s", so percent signs in it stay text, and copies longMessage
    // out while the exception value is still held.
    static std::string LongMessageOf(const char* message)
    {
        Value e = ThrownBy([&] { VM_Error("%s", message); });
        return StringMember(e, "longMessage");
    }

    // Answers every error form with the button and counts the forms shown.
    void AnswerForms(dialogs::FormButton button)
    {
        // The responder captures this, so it must not outlive the test; the base TearDown removes
        // it.
        dialogs::SetResponder([this, button](const dialogs::Request& r) {
            ++forms;
            lastForm = r;
            dialogs::Answer a;
            a.button = button;
            return a;
        });
    }

    // Counts on across reports, so a test that loops over cases sets it back to 0 itself.
    int forms = 0;
    dialogs::Request lastForm;
};

TEST_F(ErrorReport, HeadDependsOnTheEventBeingRun)
{
    // The action is zero-based and printed one higher: action 2 gives "action number 3". For type
    // 100000 the number is the time step (30) and the object field is the time line index (2).
    // Types -2 and -1 give a "FATAL ERROR" head without an action, and their message is followed
    // by one more newline than the others.
    struct Case {
        const char* name;
        int32_t type, number, object, action;
        bool fragment;
        const char* expected;
    } cases[] = {
        {"room creation code", -2, -1, -1, 0, false,
         "FATAL ERROR in Room Creation Code for room rm_start\n\n\nboom\n\n"},
        {"vertex shader", -1, 0, 0, 0, false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n\n"},
        {"fragment shader", -1, 0, 0, 0, true,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n\n"},
        {"time line", 100000, 30, 2, 0, false, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom\n"},
        {"step event", 3, 0, 3, 2, false, "ERROR in\naction number 3\nof  Step Event0\nfor object obj_player:\n\n\nboom\n"},
        {"create event of an unnamed object", 0, 0, 9, 0, false,
         "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_EventType = c.type;
        g_EventNumber = c.number;
        g_EventObject = c.object;
        g_EventAction = c.action;
        s_fragment = c.fragment;
        EXPECT_EQ(LongMessageOf("boom"), c.expected);
    }
}

TEST_F(ErrorReport, RunningBytecodeAddsItsPlaceAndNamesTheAction)
{
    // g_EventAction is 4 below, so the event alone gives "action number 5". With debug information
    // the trailing 2 of the object event's code name replaces it and is printed as it stands, not
    // raised by one. Without debug information the line and source text are left out and the "at"
    // line has no leading space. The script name has no such number to offer, so 5 stays.
    struct Case {
        const char* name;
        VMErrorLocation where;
        const char* expected;
    } cases[] = {
        {"with debug information, an object event's number is the action",
         {"ksl_Object_obj_player_Step_2", 14, true, "x += 1;", nullptr, nullptr},
         "ERROR in\naction number 2\nof Create Event\nfor object obj_player:\n\n\nboom\n"
         " at ksl_Object_obj_player_Step_2 (line 14) - x += 1;\n"},
        {"without debug information only the code name",
         {"ksl_Object_obj_player_Step_2", 14, false, nullptr, nullptr, nullptr},
         "ERROR in\naction number 5\nof Create Event\nfor object obj_player:\n\n\nboom\nat ksl_Object_obj_player_Step_2\n"},
        {"a script keeps the event's action",
         {"gml_Script_move", 3, true, "move();", nullptr, nullptr},
         "ERROR in\naction number 5\nof Create Event\nfor object obj_player:\n\n\nboom\n at gml_Script_move (line 3) - move();\n"},
    };
    // Static, so that the lambda below can reach it without a capture and still convert to a plain
    // function pointer.
    static VMErrorLocation s_where;
    g_RunStateHooks.vmLocation = [](VMErrorLocation* out) {
        *out = s_where;
        return true;
    };
    g_EventObject = 3;
    g_EventAction = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_where = c.where;
        EXPECT_EQ(LongMessageOf("boom"), c.expected);
    }
}

TEST_F(ErrorReport, ShowNowLogsTheReportAndCarriesOn)
{
    // Object 0 is unknown to ObjectName, hence "<undefined>". The log adds a prefix and one more
    // newline, while g_ErrorLast keeps the bare report.
    const std::string report = "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n";
    Error_BuildAndRaise("boom", false, true);
    EXPECT_EQ(log.text, "ERROR!!! :: " + report + "\n");
    EXPECT_TRUE(g_ErrorOccurred);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_EQ(std::string(g_ErrorLast->text), report);
    EXPECT_EQ(s_ioClears, 1);
    EXPECT_FALSE(g_FatalError);
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_NONE);
    EXPECT_EQ(s_quits, 0);
}

TEST_F(ErrorReport, AbortEndsTheGameAndLaterReportsAreDropped)
{
    // Either the argument or the option is enough to make a report fatal. After that, reports are
    // dropped before they log or post another quit, even one that asks for an abort itself.
    struct Case {
        const char* name;
        bool abort, abortOnError;
    } cases[] = {{"abort asked for", true, false}, {"abort-on-error option", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left set by the previous case, this flag would make the next "first" report vanish.
        g_FatalError = false;
        g_PendingRoom = PENDING_ROOM_NONE;
        s_quits = 0;
        log.text.clear();
        g_AbortOnError = c.abortOnError;
        Error_BuildAndRaise("first", c.abort, true);
        EXPECT_TRUE(g_FatalError);
        EXPECT_EQ(g_PendingRoom, PENDING_ROOM_ABORT);
        EXPECT_EQ(s_quits, 1);
        const std::string logged = log.text;
        EXPECT_NE(logged.find("first"), std::string::npos);

        Error_BuildAndRaise("second", false, true);
        Error_ShowFatal("third", true);
        EXPECT_EQ(log.text, logged);
        EXPECT_EQ(s_quits, 1);
    }
}

TEST_F(ErrorReport, ShowFatalLogsTheTextAsGiven)
{
    // The text holds "%s" and "%d" with no arguments behind them, so it must never be used as a
    // format. The second newline in the log comes from the logging, not from the text.
    Error_ShowFatal("report %s %d\n", false);
    EXPECT_EQ(log.text, "ERROR!!! :: report %s %d\n\n");
    EXPECT_EQ(std::string(g_ErrorLast->text), "report %s %d\n");
    EXPECT_FALSE(g_FatalError);
    Error_ShowFatal("the end", true);
    EXPECT_TRUE(g_FatalError);
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_ABORT);
}

TEST_F(ErrorReport, SuppressedErrorsLeaveTheMemoryLogAlone)
{
    // Suppression silences the log but not the bookkeeping: g_ErrorOccurred and g_ErrorLast are
    // still updated.
    g_SuppressErrors = 1;
    Error_ShowFatal("hidden", false);
    Error_BuildAndRaise("hidden too", false, true);
    EXPECT_EQ(log.text, "");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(std::string(g_ErrorLast->text).find("hidden too") != std::string::npos, true);
}

TEST_F(ErrorReport, DialogDecidesUnlessHeadlessOrSwitchedOff)
{
    // An Abort answer makes a report fatal although the caller did not ask for it. That answer
    // counts only if a form is shown: headless or with dialogs off, the same button leaves the
    // game running. A caller's abort needs no form, so the last case is fatal with 0 forms.
    struct Case {
        const char* name;
        bool headless, dialogs;
        dialogs::FormButton button;
        bool abort;
        int forms;
        bool fatal;
    } cases[] = {
        {"player ignores", false, true, dialogs::FormButton::Ignore, false, 1, false},
        {"player aborts", false, true, dialogs::FormButton::Abort, false, 1, true},
        {"forced abort offers no ignore", false, true, dialogs::FormButton::Abort, true, 1, true},
        {"headless shows nothing", true, true, dialogs::FormButton::Abort, false, 0, false},
        {"-noerrors shows nothing", false, false, dialogs::FormButton::Abort, false, 0, false},
        {"-noerrors still ends the game on a fatal error", false, false, dialogs::FormButton::Ignore, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_FatalError = false;
        forms = 0;
        log.text.clear();
        g_Headless = c.headless;
        g_ShowErrorDialogs = c.dialogs;
        AnswerForms(c.button);
        Error_ShowFatal("broken\n", c.abort);
        EXPECT_EQ(forms, c.forms);
        EXPECT_EQ(g_FatalError, c.fatal);
        // The log line is the same in every case, whether a form is shown or not.
        EXPECT_EQ(log.text, "ERROR!!! :: broken\n\n");
        // When no form was shown, lastForm still holds an earlier case's request and says nothing
        // about this one.
        if (c.forms) {
            EXPECT_EQ(lastForm.kind, dialogs::Kind::ErrorForm);
            EXPECT_EQ(lastForm.canIgnore, !c.abort);
            EXPECT_EQ(lastForm.prompt, kRule + "broken\r\n");
        }
    }
}

TEST_F(ErrorReport, DialogTextEndsEveryLineWithCrLfAndWidensTabs)
{
    // CR LF, a lone LF and a lone CR each end one line, and a missing last line end is added. A
    // run of three LFs shrinks to two line ends, leaving one blank line. A tab becomes the same
    // run of spaces wherever it stands in the line. An empty report stays empty, so the prompt is
    // the rule alone.
    struct Case {
        const char* report;
        const char* body;
    } cases[] = {
        {"one line", "one line\r\n"},
        {"first\nsecond\n", "first\r\nsecond\r\n"},
        {"crlf\r\nlf\ncr\rend", "crlf\r\nlf\r\ncr\r\nend\r\n"},
        {"a\n\n\nb", "a\r\n\r\nb\r\n"},
        {"\tindented\tand tabbed", "       indented       and tabbed\r\n"},
        {"", ""},
    };
    g_Headless = false;
    AnswerForms(dialogs::FormButton::Ignore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // An Ignore answer comes back as false. The same text goes to g_ErrorDialogRecord and to
        // the form.
        EXPECT_FALSE(Error_ShowDialog(c.report, true));
        EXPECT_EQ(g_ErrorDialogRecord.text, kRule + c.body);
        EXPECT_TRUE(g_ErrorDialogRecord.continueAllowed);
        EXPECT_EQ(lastForm.prompt, g_ErrorDialogRecord.text);
    }
}

TEST_F(ErrorReport, ConnectedDebuggerTakesTheReportInsteadOfTheDialog)
{
    static std::string s_handed;
    // Returning true says that the debugger took the text. It receives the dialog's form of it,
    // with the rule and CR LF line ends, and g_ErrorDialogRecord is filled in all the same.
    g_RunStateHooks.debuggerShowError = [](const char* text) {
        s_handed = text;
        return true;
    };
    AnswerForms(dialogs::FormButton::Abort);
    EXPECT_FALSE(Error_ShowDialog("stopped", false));
    EXPECT_EQ(forms, 0);
    EXPECT_EQ(s_handed, kRule + "stopped\r\n");
    EXPECT_FALSE(g_ErrorDialogRecord.continueAllowed);
}
}  // namespace
