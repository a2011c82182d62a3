// Modal and asynchronous dialogs through the scripted responder: queue order, the event maps
// of each kind, login buffers, modal built-ins and answer cutting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/Window.h"
#include "runner/Code/RefString.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Dialogs.h"
#include "runner/IO/IO_Input.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/IO/InputQuery.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/Xvfb.h"

namespace {

// One delivered event with its map entries as text, so a test can compare numbers and strings
// alike after the pump has returned.
struct Event {
    int32_t number;
    std::string id, status, result, value, username, password;
};
// Kept at file scope because Record is a plain function with no access to the fixture; SetUp
// empties it before each test.
std::vector<Event> s_events;
// Requests the responder saw, with the events delivered before each.
std::vector<std::pair<std::string, size_t>> s_asked;

std::string Field(int32_t map, const char* key)
{
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return "<none>";
    Value k(key);
    CDS_MapEntry* e = m->Find(&k.v);
    if (!e) return "<none>";
    if (e->value.kind == KIND_STRING) {
        const char* t = RValue_StringText(&e->value);
        return t ? t : "";
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", RValue_ToReal(&e->value));
    return buffer;
}

// Installed as the delivery hook. It copies the fields out of the map async_load names at that
// moment, so the tests hold their own copies and need not read the map later.
void Record(int32_t number)
{
    const int32_t m = async_load;
    s_events.push_back({number, Field(m, "id"), Field(m, "status"), Field(m, "result"), Field(m, "value"),
                        Field(m, "username"), Field(m, "password")});
}

// Builds the answer of a user who pressed OK. A default-constructed Answer serves in the tests as
// the cancelled one.
dialogs::Answer Confirm(const std::string& text, const std::string& password = "")
{
    dialogs::Answer a;
    a.ok = true;
    a.text = text;
    a.password = password;
    return a;
}

// Each test starts with an empty event record, a function table holding just the message and input
// rows, and the release log captured in memory. Tests that set other globals, such as the message
// pump or the debugger hook, must put them back themselves.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old sink is kept because log is a member: a pointer to it left in g_ReleaseLog would
        // dangle once the fixture is destroyed.
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        s_events.clear();
        s_asked.clear();
        Async_SetDeliveryHook(Record);
        Function_Clear();
        Dialogs_AddMessageRows();
        Dialogs_AddInputRows();
    }
    void TearDown() override
    {
        Async_Shutdown();
        Async_SetDeliveryHook(nullptr);
        dialogs::SetResponder(nullptr);
        DS_FreeAll();
        Function_Clear();
        g_ReleaseLog = m_release;
    }
    // Answers every dialog with answer, remembering its prompt.
    void AnswerWith(dialogs::Answer answer)
    {
        // The answer is captured by value since the responder runs long after AnswerWith has
        // returned. Storing the event count at the time of asking is what lets a test prove the
        // order of dialogs and events.
        dialogs::SetResponder([answer](const dialogs::Request& r) {
            s_asked.push_back({r.prompt + r.text, s_events.size()});
            return answer;
        });
    }

    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
};

// Queues three messages and compares, for each dialog, how many events had gone out when it
// opened: 0, 1 and 2.
TEST_F(DialogsTest, AsyncMessagesShowOneAtATimeOldestFirst)
{
    AnswerWith(Confirm(""));
    const int32_t ids[] = {Message_ShowAsync("c", "one"), Message_ShowAsync("c", "two"), Message_ShowAsync("c", "three")};
    EXPECT_EQ(3, AsyncDialog_QueuedCount());
    // One pass more than there are dialogs, so an event delivered twice would show up as a fourth
    // entry.
    for (int pass = 0; pass < 4; ++pass) Async_ProcessQueue();
    ASSERT_EQ(3u, s_asked.size());
    ASSERT_EQ(3u, s_events.size());
    const char* prompts[] = {"one", "two", "three"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(prompts[i], s_asked[i].first);
        // Each dialog opens only after the previous answer's event.
        EXPECT_EQ(i, s_asked[i].second);
        EXPECT_EQ(63, s_events[i].number);
        // The id returned by the show call is the one the event carries; a game matches answers to
        // its requests by it.
        EXPECT_EQ(std::to_string(ids[i]), s_events[i].id);
        EXPECT_EQ("1", s_events[i].status);
    }
    EXPECT_EQ(0, AsyncDialog_QueuedCount());
}

// The result field keeps the text as typed, while value holds the number at its start: "12abc"
// gives 12, "-2.5e1x" reads the exponent and gives -25, and text without a number gives 0. Status
// is 1 for a confirmed dialog and 0 for a cancelled one. A question has no text, so its result is
// "1" or "0".
TEST_F(DialogsTest, InputAndQuestionAnswersFillTheEventMap)
{
    dialogs::Answer cancel;
    struct Case {
        bool question;
        dialogs::Answer answer;
        const char *result, *value, *status, *logged;
    } cases[] = {
        {false, Confirm("12abc"), "12abc", "12", "1", nullptr},
        {false, Confirm(""), "", "0", "1", nullptr},
        {false, Confirm("-2.5e1x"), "-2.5e1x", "-25", "1", nullptr},
        {false, cancel, "", "0", "0", nullptr},
        {true, Confirm(""), "1", "1", "1", "Finished dialog - IDOK\n"},
        {true, cancel, "", "0", "0", "Finished dialog - IDCANCEL\n"},
    };
    for (const Case& c : cases) {
        s_events.clear();
        // Cleared for each case, or the log line of an earlier question could satisfy the search
        // below.
        log.text.clear();
        AnswerWith(c.answer);
        if (c.question)
            Question_ShowAsync("c", "q");
        else
            InputQuery_ShowAsync("c", "p", "d");
        // A single pass is enough here, because the responder answers at once with no child
        // process to wait for.
        Async_ProcessQueue();
        ASSERT_EQ(1u, s_events.size()) << c.result;
        EXPECT_EQ(c.result, s_events[0].result);
        EXPECT_EQ(c.value, s_events[0].value) << c.result;
        EXPECT_EQ(c.status, s_events[0].status) << c.result;
        if (c.logged) { EXPECT_NE(std::string::npos, log.text.find(c.logged)); }
    }
}

// A confirmed login with a user name reports status 3, a cancelled one 0. The third case is
// confirmed but has an empty name: its status is 0 as well, yet the password still reaches the
// event.
TEST_F(DialogsTest, LoginAnswersAndWipesItsBuffers)
{
    dialogs::Answer cancel;
    struct Case {
        dialogs::Answer answer;
        const char *username, *password, *status;
    } cases[] = {
        {Confirm("ab", "xy"), "ab", "xy", "3"},
        {cancel, "", "", "0"},
        {Confirm("", "pw"), "", "pw", "0"},
    };
    for (const Case& c : cases) {
        s_events.clear();
        AnswerWith(c.answer);
        Login_ShowAsync("", "");
        Async_ProcessQueue();
        ASSERT_EQ(1u, s_events.size());
        EXPECT_EQ(c.username, s_events[0].username);
        EXPECT_EQ(c.password, s_events[0].password);
        EXPECT_EQ(c.status, s_events[0].status);
        // Checked after delivery: the event has its own copy of both texts by now, and the shared
        // buffers must start with a zero again.
        EXPECT_EQ(0, Dialog_TextBuffer()[0]);
        EXPECT_EQ(0, Dialog_PasswordBuffer()[0]);
    }
    // Both strings are passwords from the table above. The log is not cleared between cases, so
    // this covers all three logins.
    EXPECT_EQ(std::string::npos, log.text.find("xy"));
    EXPECT_EQ(std::string::npos, log.text.find("pw"));
}

TEST_F(DialogsTest, ModalBuiltinsAnswerOnlyTheirOwnCall)
{
    // An asynchronous query is open when the modal one is asked.
    dialogs::SetResponder([](const dialogs::Request& r) {
        // Answering by prompt shows which dialog got which text. If the modal call picked up the
        // other answer, the number below would not be 3.5.
        return r.prompt == "modal" ? Confirm("3.5xyz") : Confirm("async answer");
    });
    InputQuery_ShowAsync("c", "async", "");
    Value prompt("modal");
    Value fallback(RValue_Real(7.0));
    RValue args[2] = {prompt.v, fallback.v};
    Value result(RValue_Real(-1.0));
    // The number at the start of "3.5xyz" is returned with its fraction, despite the built-in's
    // name. Neither the default of 7 nor the starting -1 may show through.
    CallBuiltinByName("get_integer", &result.v, nullptr, nullptr, 2, args);
    EXPECT_EQ(3.5, RValue_ToReal(&result.v));
    // The waiting query still gets its own answer and its own event; the modal call added none, so
    // the count is 1.
    Async_ProcessQueue();
    ASSERT_EQ(1u, s_events.size());
    EXPECT_EQ("async answer", s_events[0].result);

    // Cancelled: get_integer leaves the starting result, get_string gives no text;
    // show_question answers 1 or 0.
    dialogs::SetResponder([](const dialogs::Request&) { return dialogs::Answer{}; });
    // The result still holds 3.5 from the earlier call. Cancelling leaves it untouched and does
    // not bring in the default of 7.
    CallBuiltinByName("get_integer", &result.v, nullptr, nullptr, 2, args);
    EXPECT_EQ(3.5, RValue_ToReal(&result.v));
    CallBuiltinByName("get_string", &result.v, nullptr, nullptr, 2, args);
    // The kind is string but the text pointer is null, so code reading a cancelled get_string must
    // allow for null.
    EXPECT_EQ(KIND_STRING, result.v.kind);
    EXPECT_EQ(nullptr, RValue_StringText(&result.v));
    CallBuiltinByName("show_question", &result.v, nullptr, nullptr, 1, args);
    EXPECT_EQ(0, RValue_ToReal(&result.v));
    dialogs::SetResponder([](const dialogs::Request&) { return Confirm(""); });
    CallBuiltinByName("show_question", &result.v, nullptr, nullptr, 1, args);
    EXPECT_EQ(1, RValue_ToReal(&result.v));
}

TEST_F(DialogsTest, LongAnswersAreCutOnACharacterBoundaryAndStaleAnswersDropped)
{
    // Each character takes two bytes, so the loop stops at exactly 9000 bytes, or 4500 characters.
    std::string wide;
    while (wide.size() < 9000) wide += "\xC3\xA9";
    AnswerWith(Confirm(wide));
    InputQuery_ShowAsync("c", "p", "");
    Async_ProcessQueue();
    ASSERT_EQ(1u, s_events.size());
    const std::string& got = s_events[0].result;
    EXPECT_LE(got.size(), DIALOG_TEXT_MAX);
    // An odd length would mean the cut fell between the two bytes of a character and left invalid
    // UTF-8 at the end.
    EXPECT_EQ(0u, got.size() % 2);
    EXPECT_EQ(wide.substr(0, got.size()), got);

    // No request has this id any more: the answer goes nowhere.
    AsyncDialog_Complete(123456, 1, String_Duplicate("late"));
    // The count stays at 1, the event of the long answer above.
    Async_ProcessQueue();
    EXPECT_EQ(1u, s_events.size());
}

// At file scope so that the pump lambda can count without capturing anything.
int s_pumps = 0;

// Window messages are pumped once before a question opens from its built-in's call; a question
// opened by the previous dialog's event (inside the event pump) and other dialogs pump nothing.
TEST_F(DialogsTest, AQuestionPumpsWindowMessagesBeforeItOpens)
{
    AnswerWith(Confirm(""));
    IO_SetMessagePump([] { ++s_pumps; });
    s_pumps = 0;
    // The queue is empty, so this question opens within the call and the pump runs before any
    // Async_ProcessQueue. The next two requests find a dialog ahead of them and just wait.
    Question_ShowAsync("c", "first");
    EXPECT_EQ(1, s_pumps);
    Question_ShowAsync("c", "second");
    InputQuery_ShowAsync("c", "third", "");
    EXPECT_EQ(1, s_pumps);
    // The limit of 20 passes makes a stuck queue fail the count below instead of hanging the test.
    for (int i = 0; i < 20 && s_events.size() < 3; ++i) Async_ProcessQueue();
    EXPECT_EQ(3u, s_events.size());
    // The second question has opened by now, from the queue, and added no pump.
    EXPECT_EQ(1, s_pumps);
    // The pump is global and the fixture does not reset it, so later tests would otherwise go on
    // counting here.
    IO_SetMessagePump(nullptr);
}

// Counts the dialogs that found the debugger's service thread running while they were open.
int s_startedBeforeDialog = 0;
std::vector<std::string> s_queued;

// Checks two separate things: which games queue a "Show modal dialog" event for the debugger, and
// when the service thread runs around a modal dialog.
TEST_F(DialogsTest, ModalBuiltinsKeepTheDebuggerServicedAndTellItOfTheDialog)
{
    s_startedBeforeDialog = 0;
    s_queued.clear();
    Debug_SetQueueEventHook([](int, const char* text) { s_queued.push_back(text); });
    dialogs::SetResponder([](const dialogs::Request&) {
        // Read inside the responder because that is the time the modal call is blocked, when the
        // main loop cannot service the debugger itself.
        s_startedBeforeDialog += Debug_ServiceThreadRunning() ? 1 : 0;
        return dialogs::Answer{};
    });
    Value prompt("p");
    RValue args[2] = {prompt.v, prompt.v};
    Value result;
    // The game header is shared by the whole test program, so its flag is put back after the loop.
    const uint8_t debugFlag = g_GameHeader.debugFlag;
    // Quiet mode, an old-format game, then a new-format game that is not quiet.
    struct Case {
        bool newFormat;
        uint8_t debugFlag;
        // One event is expected just where the format is new and debugFlag is 0; either condition
        // failing alone gives none.
        size_t queued;
    } cases[] = {{true, 1, 0}, {false, 0, 0}, {true, 0, 1}};
    for (const Case& c : cases) {
        s_queued.clear();
        Console_SetNewFormatGame(c.newFormat);
        g_GameHeader.debugFlag = c.debugFlag;
        CallBuiltinByName("show_question", &result.v, nullptr, nullptr, 1, args);
        EXPECT_EQ(c.queued, s_queued.size());
        if (c.queued) { EXPECT_EQ("Show modal dialog", s_queued[0]); }
    }
    Console_SetNewFormatGame(false);
    g_GameHeader.debugFlag = debugFlag;

    // Only while the link is connected, around every modal dialog.
    s_startedBeforeDialog = 0;
    // With the link down the dialog must find no service thread. After reconnecting, get_string
    // and show_question each find it running, which makes 2, and it must be gone once they are
    // over.
    Debug_SetConnected(false);
    CallBuiltinByName("get_string", &result.v, nullptr, nullptr, 2, args);
    EXPECT_EQ(0, s_startedBeforeDialog);
    Debug_SetConnected(true);
    CallBuiltinByName("get_string", &result.v, nullptr, nullptr, 2, args);
    CallBuiltinByName("show_question", &result.v, nullptr, nullptr, 1, args);
    Debug_SetConnected(false);
    EXPECT_EQ(2, s_startedBeforeDialog);
    EXPECT_FALSE(Debug_ServiceThreadRunning());
    Debug_Shutdown();
    Debug_SetQueueEventHook(nullptr);
}

// The real child-process path: a stand-in zenity first on the PATH records its arguments, one a
// line, and answers after a delay.
TEST_F(DialogsTest, AsyncDialogProgramKeepsFramesRunningAndTakesThePromptAsText)
{
    namespace fs = std::filesystem;
    // Must be set before window::Init, as SDL reads it when video starts. The dummy driver needs
    // no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
    // The process id keeps test programs running side by side out of each other's folder;
    // remove_all then clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("pv_dialogs_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "zenity");
        // The script writes to the relative name "args", so it depends on the current folder being
        // set below. The 0.2 second sleep gives the frame loop time to show that it is not
        // blocked.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args\nsleep 0.2\necho 12abc\n";
    }
    // A file made by ofstream has no execute permission. The stream was closed at the end of its
    // block, so the script is complete before anything runs it.
    chmod((dir / "zenity").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path oldCwd = fs::current_path();
    // The system folders stay on the PATH because the script itself needs sleep.
    setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);
    fs::current_path(dir);

    // If the prompt went through a shell, the command in it would create a file named x in the
    // current folder.
    InputQuery_ShowAsync("c", "$(touch x)", "7");
    int passes = 0;
    // Waits at least 5 seconds in total (1000 sleeps of 5 ms) before giving up, far beyond the
    // script's delay.
    for (; passes < 1000 && s_events.empty(); ++passes) {
        Async_ProcessQueue();
        if (s_events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Folder, PATH and window are restored before the first ASSERT, which would leave the function
    // early. What the checks need is read from the folder before it is removed.
    fs::current_path(oldCwd);
    setenv("PATH", oldPath.c_str(), 1);
    const bool touched = fs::exists(dir / "x");
    std::vector<std::string> args;
    std::ifstream recorded(dir / "args");
    for (std::string line; std::getline(recorded, line);) args.push_back(line);
    fs::remove_all(dir);
    window::Shutdown();

    ASSERT_EQ(1u, s_events.size());
    EXPECT_EQ("12abc", s_events[0].result);
    EXPECT_EQ("12", s_events[0].value);
    // A pass that waited for the program would deliver the event in the first few passes; with 5
    // ms sleeps against a 0.2 second answer many more go by.
    EXPECT_GT(passes, 2);
    EXPECT_FALSE(touched);
    // The whole list is compared, so each option must arrive as one argument, with the prompt's
    // characters unchanged.
    EXPECT_EQ((std::vector<std::string>{"--title=c", "--entry", "--text=$(touch x)", "--entry-text=7"}), args);
}

// The real dialog program under an X server of our own: xdotool presses Return in the dialog
// once it shows, which confirms the default text.
TEST_F(DialogsTest, ARealDialogProgramOpensAndIsAnswered)
{
    const std::string xvfb = xvfbtest::FindProgram("Xvfb"), xdotool = xvfbtest::FindProgram("xdotool");
    if (xvfb.empty() || xvfbtest::FindProgram("zenity").empty() || xdotool.empty())
        GTEST_SKIP() << "needs Xvfb, zenity and xdotool (Debian packages xvfb, zenity, xdotool)";
    xvfbtest::XvfbServer server;
    ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";
    // Both variables must be in place before window::Init, which connects to the display they
    // select.
    xvfbtest::EnvValue display("DISPLAY", server.Display());
    xvfbtest::EnvValue driver("SDL_VIDEODRIVER", "x11");
    ASSERT_TRUE(window::Init(window::ShellKind::Sdl));

    InputQuery_ShowAsync("Prismvale dialog smoke", "A number", "42");
    // posix_spawn takes an array of non-const char pointers, so the arguments live in named
    // strings that outlast every spawn. The title is a pattern anchored at both ends, to match no
    // other window.
    std::string argv0 = "xdotool", search = "search", name = "--name", title = "^Prismvale dialog smoke$",
                focus = "windowfocus", key = "key", enter = "Return";
    char* press[] = {argv0.data(), search.data(), name.data(), title.data(), focus.data(),
                     key.data(),   enter.data(),  nullptr};
    // -1 means that no xdotool is running, and one may be started.
    pid_t presser = -1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s_events.empty() && std::chrono::steady_clock::now() < giveUp) {
        Async_ProcessQueue();
        int status;
        // WNOHANG collects a finished xdotool without stopping the dialog pump. An early one may
        // have found no window yet, so another is started until the event arrives, one at a time.
        if (presser > 0 && waitpid(presser, &status, WNOHANG) == presser) presser = -1;
        // After a failed spawn the pid is unspecified, so it is set back to -1 and the next pass
        // tries again.
        if (presser < 0 && posix_spawn(&presser, xdotool.c_str(), nullptr, nullptr, press, environ) != 0) presser = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Collects the last xdotool, which would otherwise stay behind as a zombie process.
    if (presser > 0) waitpid(presser, nullptr, 0);
    window::Shutdown();
    ASSERT_EQ(1u, s_events.size()) << "the dialog was not answered";
    EXPECT_EQ("1", s_events[0].status);
    EXPECT_EQ("42", s_events[0].result);
    EXPECT_EQ("42", s_events[0].value);
}

}  // namespace
