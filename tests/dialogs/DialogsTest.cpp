/*
 * Exercises the dialogs calls and the clipboard under three setups: a headless shell answered by a
 * responder callback, an SDL shell on the dummy driver with no dialog program to find, and the
 * same shell with a scripted fake zenity or kdialog on the PATH. The window shell is initialised
 * before a test touches dialogs and shut down after it. Fake programs leave their arguments in
 * files, which the tests read back and compare with the expected command line. The responder, the
 * log sink and the PATH outlive a single test, so the fixture that changes one resets it in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/Window.h"

namespace {

namespace fs = std::filesystem;
using dialogs::Answer;
using dialogs::FormButton;
using dialogs::Kind;
using dialogs::Request;

// The last two characters take four bytes each in UTF-8 and a surrogate pair in UTF-16, so a
// conversion that treats 16-bit units one by one would break the round trip.
const std::string kOutsideBmp = "caf\xC3\xA9 \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E";   // é, U+1F600, U+1D11E

// Global because Capture is a free function with no fixture to reach; SdlWithoutDisplay clears it
// before each of its tests.
std::vector<std::string> g_logged;
void Capture(const char* line) { g_logged.push_back(line); }

class HeadlessDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window::Init(window::ShellKind::Headless));
        // Text left by an earlier test would break the tests that expect an empty clipboard at the
        // start.
        dialogs::ClipboardSetText("");
    }
    void TearDown() override
    {
        // Responders capture locals of the test body by reference, and those are gone by now, so
        // the callback must not stay installed.
        dialogs::SetResponder(nullptr);
        window::Shutdown();
    }
};

TEST_F(HeadlessDialogs, ClipboardRoundTripsTextOutsideTheBasicPlane)
{
    EXPECT_FALSE(dialogs::ClipboardHasText());
    dialogs::ClipboardSetText(kOutsideBmp);
    EXPECT_TRUE(dialogs::ClipboardHasText());
    EXPECT_EQ(dialogs::ClipboardGetText(), kOutsideBmp);
    dialogs::ClipboardSetText("");
    EXPECT_FALSE(dialogs::ClipboardHasText());
    EXPECT_EQ(dialogs::ClipboardGetText(), "");
}

TEST_F(HeadlessDialogs, TheResponderAnswersEveryKind)
{
    std::vector<Request> seen;
    dialogs::SetResponder([&](const Request& r) {
        seen.push_back(r);
        Answer a;
        switch (r.kind) {
        case Kind::Question: a.ok = true; break;
        case Kind::Input: a.ok = true; a.text = "12abc"; break;
        case Kind::OpenFile: a.ok = true; a.text = "/tmp/in.txt"; break;
        // The message and the save dialog land here; a.ok keeps its initial value.
        default: break;   // cancelled
        }
        return a;
    });
    dialogs::ShowMessage("Game", "Hello");
    EXPECT_TRUE(dialogs::ShowQuestion("Game", "Sure?"));
    std::string text = "unchanged";
    EXPECT_TRUE(dialogs::InputQuery("Game", "Name", "def", &text));
    EXPECT_EQ(text, "12abc");
    std::string file = "unchanged";
    EXPECT_TRUE(dialogs::OpenFileDialog("Text|*.txt", "a.txt", "/tmp", "Open", &file));
    EXPECT_EQ(file, "/tmp/in.txt");
    // The responder cancels this one, so file must still hold the path that the open dialog wrote.
    EXPECT_FALSE(dialogs::SaveFileDialog("Text|*.txt", "b", "", "", "txt", &file));
    EXPECT_EQ(file, "/tmp/in.txt");

    // Requests arrive in call order: message 0, question 1, input 2, open 3, save 4. The assertion
    // stops the test before the indexing below could run past the end.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].kind, Kind::Message);
    EXPECT_EQ(seen[0].caption, "Game");
    EXPECT_EQ(seen[0].prompt, "Hello");
    EXPECT_EQ(seen[2].text, "def");
    EXPECT_EQ(seen[3].filter, "Text|*.txt");
    EXPECT_EQ(seen[3].directory, "/tmp");
    EXPECT_EQ(seen[4].defaultExtension, "txt");
}

TEST_F(HeadlessDialogs, WithoutAResponderNothingWaits)
{
    dialogs::ShowMessage("Game", "Hello");
    EXPECT_FALSE(dialogs::ShowQuestion("Game", "Sure?"));
    std::string text = "kept";
    EXPECT_FALSE(dialogs::InputQuery("Game", "Name", "def", &text));
    EXPECT_EQ(text, "kept");
    // The error form answers 1 for abort, 0 for ignore and -1 when it cannot be shown; with no
    // responder, headless counts as abort.
    EXPECT_EQ(dialogs::ShowErrorForm("Game", "error", true), 1);

    Request r;
    r.kind = Kind::Input;
    int id = dialogs::Begin(r);
    EXPECT_GT(id, 0);
    Answer a;
    // The answer is ready at the first poll. Poll hands it over once, after which the id yields
    // nothing more.
    ASSERT_TRUE(dialogs::Poll(id, &a));
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(dialogs::Poll(id, &a));   // answered once
}

TEST_F(HeadlessDialogs, ErrorFormCopyAndClearShowTheFormAgain)
{
    // One row is one call of ShowErrorForm: the buttons pressed in turn, the value returned, the
    // clipboard afterwards and how often the form appeared. Copy, Clear and an Ignore that was not
    // offered each bring the form back, so Clear, Copy, Ignore shows it 3 times. Copying after
    // Clear leaves "before" on the clipboard.
    struct Case {
        const char* name;
        bool canIgnore;
        std::vector<FormButton> presses;
        int result;
        const char* clipboard;
        int shown;
    };
    const Case cases[] = {
        {"abort", true, {FormButton::Abort}, 1, "before", 1},
        {"ignore", true, {FormButton::Ignore}, 0, "before", 1},
        {"copy then abort", false, {FormButton::Copy, FormButton::Abort}, 1, "the error", 2},
        {"clear then copy", true, {FormButton::Clear, FormButton::Copy, FormButton::Ignore}, 0, "before", 3},
        {"ignore not offered", false, {FormButton::Ignore, FormButton::Abort}, 1, "before", 2},
        {"cannot be shown", true, {FormButton::None}, -1, "before", 1},
    };
    for (const Case& c : cases) {
        // Reset for each row, since the copy row leaves "the error" behind and the next row
        // expects "before".
        dialogs::ClipboardSetText("before");
        std::vector<Request> seen;
        size_t next = 0;
        dialogs::SetResponder([&](const Request& r) {
            seen.push_back(r);
            Answer a;
            // Once the scripted presses run out the answer is Abort, so a form that reappears too
            // often ends with a wrong count in shown instead of reading past the vector.
            a.button = next < c.presses.size() ? c.presses[next++] : FormButton::Abort;
            return a;
        });
        EXPECT_EQ(dialogs::ShowErrorForm("Code Error", "the error", c.canIgnore), c.result) << c.name;
        EXPECT_EQ(dialogs::ClipboardGetText(), c.clipboard) << c.name;
        ASSERT_EQ(int(seen.size()), c.shown) << c.name;
        EXPECT_EQ(seen[0].kind, Kind::ErrorForm);
        EXPECT_EQ(seen[0].canIgnore, c.canIgnore);
        EXPECT_EQ(seen[0].prompt, "the error");
    }
    // After Clear the form shows a blank text.
    std::vector<std::string> prompts;
    dialogs::SetResponder([&](const Request& r) {
        prompts.push_back(r.prompt);
        Answer a;
        // The prompt is pushed first, so the size is 1 during the first showing: that one gets
        // Clear and the next gets Abort.
        a.button = prompts.size() == 1 ? FormButton::Clear : FormButton::Abort;
        return a;
    });
    dialogs::ShowErrorForm("Code Error", "the error", true);
    ASSERT_EQ(prompts.size(), 2u);
    // A single space, not an empty string.
    EXPECT_EQ(prompts[1], " ");
}

TEST_F(HeadlessDialogs, AResponderThatNeverClosesTheFormCannotHoldTheCaller)
{
    int shown = 0;
    dialogs::SetResponder([&](const Request&) {
        ++shown;
        Answer a;
        a.button = FormButton::Copy;
        return a;
    });
    // Copy reopens the form each time, so the call must give up by itself and return the abort
    // value. The number of showings is left open, apart from being more than one.
    EXPECT_EQ(dialogs::ShowErrorForm("Code Error", "loop", true), 1);
    EXPECT_GT(shown, 1);
}

// The SDL shell on the dummy driver: nobody can see a message box.
class SdlWithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before window::Init, because SDL picks its video driver when video starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
        g_logged.clear();
        dialogs::SetLogSink(Capture);
        // Copied into a string at once, as the setenv below may invalidate the pointer from
        // getenv.
        if (const char* p = std::getenv("PATH")) oldPath_ = p;
        setenv("PATH", "/nonexistent", 1);   // no dialog program either
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        dialogs::SetLogSink(nullptr);
        window::Shutdown();
    }
    std::string oldPath_;
};

TEST_F(SdlWithoutDisplay, MessagesAreLoggedAndQuestionsCancelled)
{
    EXPECT_FALSE(window::HasRealDisplay());
    dialogs::ShowMessage("Game", "Saved");
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], "Game: Saved\n");
    EXPECT_FALSE(dialogs::ShowQuestion("Game", "Quit?"));
    std::string text = "kept";
    EXPECT_FALSE(dialogs::InputQuery("Game", "Name", "x", &text));
    EXPECT_EQ(text, "kept");
    // Unlike the headless shell, which returns 1 here, this reports that the form could not be
    // shown, and the text goes to the log.
    EXPECT_EQ(dialogs::ShowErrorForm("Code Error", "boom", true), -1);
    // Looking at the last entry leaves open whether the question and the query logged lines of
    // their own.
    EXPECT_EQ(g_logged.back(), "Code Error: boom\n");
}

TEST_F(SdlWithoutDisplay, ClipboardRoundTripsTextOutsideTheBasicPlane)
{
    dialogs::ClipboardSetText(kOutsideBmp);
    EXPECT_TRUE(dialogs::ClipboardHasText());
    EXPECT_EQ(dialogs::ClipboardGetText(), kOutsideBmp);
    dialogs::ClipboardSetText("");
    EXPECT_FALSE(dialogs::ClipboardHasText());
}

// A stand-in dialog program on the PATH: it records its arguments (NUL-terminated, one file
// per run), prints the next scripted answer and exits with the scripted status.
class FakeDialogProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
        // The process id keeps test processes running side by side apart. Leftovers are removed
        // first, since an old count file would shift the run numbers and an old cat link would
        // make create_symlink throw.
        dir_ = fs::temp_directory_path() / ("h8_dialog_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (const char* p = std::getenv("PATH")) oldPath_ = p;
        // Only the fakes are on the PATH, so an installed dialog program is never found before
        // them; the fakes need cat besides their shell's built-ins.
        fs::create_symlink(fs::exists("/usr/bin/cat") ? "/usr/bin/cat" : "/bin/cat", dir_ / "cat");
        setenv("PATH", dir_.string().c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
        window::Shutdown();
    }

    // answers: (stdout, exit status) per run, in order.
    void Install(const char* name, const std::vector<std::pair<std::string, int>>& answers)
    {
        std::string d = dir_.string();
        std::ofstream s(dir_ / name);
        // Each run is a new process, so the run number lives in the count file, taken as 0 while
        // that is missing. Run n writes its arguments to args<n>, stores n+1, then prints out<n>
        // and exits with the status scripted for it.
        s << "#!/bin/sh\nn=$(cat '" << d << "/count' 2>/dev/null || echo 0)\n"
          << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << d << "/args'$n\n"
          << "echo $((n+1)) > '" << d << "/count'\n";
        for (size_t i = 0; i < answers.size(); ++i) {
            // The answer goes through a file so that its bytes need no shell quoting; the
            // temporary stream closes at the end of the statement.
            std::ofstream(dir_ / ("out" + std::to_string(i))) << answers[i].first;
            s << "if [ $n = " << i << " ]; then cat '" << d << "/out" << i << "'; exit " << answers[i].second << "; fi\n";
        }
        // A run beyond the scripted answers fails, which the dialogs count as cancelled.
        s << "exit 1\n";
        // Flushes the script, and the system may refuse to execute a file that is still open for
        // writing.
        s.close();
        chmod((dir_ / name).c_str(), 0755);
    }

    // Splits at each terminator, so empty arguments survive: "a\0\0" gives "a" and "". A run that
    // never happened has no file and gives an empty list.
    std::vector<std::string> Args(int run)
    {
        std::ifstream in(dir_ / ("args" + std::to_string(run)), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string all = ss.str();
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }

    fs::path dir_;
    std::string oldPath_;
};

TEST_F(FakeDialogProgram, InputQueryRunsZenityWithArgumentsNotAShell)
{
    // The program ends its answer with a newline, which the result must not contain.
    Install("zenity", {{"typed \xF0\x9F\x98\x80\n", 0}});
    const std::string prompt = "Name $(touch " + (dir_ / "pwned").string() + ") `id`";
    std::string result;
    ASSERT_TRUE(dialogs::InputQuery("Caption; rm -rf x", prompt, "it's \"default\"", &result));
    EXPECT_EQ(result, "typed \xF0\x9F\x98\x80");
    // Quotes, semicolons and substitutions must arrive unchanged, each value inside a single
    // argument.
    std::vector<std::string> expected = {"--title=Caption; rm -rf x", "--entry", "--text=" + prompt,
                                         "--entry-text=it's \"default\""};
    EXPECT_EQ(Args(0), expected);
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(FakeDialogProgram, CancelAndFailureCountAsCancelled)
{
    // Status 1 comes with output, which must be discarded; status 5 stands for a program that
    // failed.
    Install("zenity", {{"ignored\n", 1}, {"", 5}});
    std::string result = "kept";
    EXPECT_FALSE(dialogs::InputQuery("C", "P", "", &result));
    EXPECT_FALSE(dialogs::InputQuery("C", "P", "", &result));
    EXPECT_EQ(result, "kept");
}

TEST_F(FakeDialogProgram, LoginAsksForNameThenPassword)
{
    Install("zenity", {{"player\n", 0}, {"secret\n", 0}});
    Request r;
    r.kind = Kind::Login;
    r.text = "defaultUser";
    r.password = "defaultPass";
    Answer a = dialogs::Run(r);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "player");
    EXPECT_EQ(a.password, "secret");
    // Run 0 asked for the name, so run 1 is the password prompt.
    std::vector<std::string> second = Args(1);
    EXPECT_NE(std::find(second.begin(), second.end(), "--hide-text"), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "--entry-text=defaultPass"), second.end());
}

TEST_F(FakeDialogProgram, FileDialogsPassFiltersAndAddTheDefaultExtension)
{
    Install("zenity", {{"/home/p/save1\n", 0}, {"/home/p/shot.png\n", 0}, {"/home/p/in.txt\n", 0}});
    std::string chosen;
    ASSERT_TRUE(dialogs::SaveFileDialog("Saves|*.sav|All files|*.*", "save1", "/home/p", "Save game", "sav", &chosen));
    EXPECT_EQ(chosen, "/home/p/save1.sav");
    // Directory and name are joined with a slash, and the filter text is read as pairs of label
    // and pattern, one argument per pair.
    std::vector<std::string> expected = {"--title=Save game", "--file-selection", "--save", "--filename=/home/p/save1",
                                         "--file-filter=Saves | *.sav", "--file-filter=All files | *.*"};
    EXPECT_EQ(Args(0), expected);
    ASSERT_TRUE(dialogs::SaveFileDialog("", "", "", "", "sav", &chosen));
    EXPECT_EQ(chosen, "/home/p/shot.png");   // a name with an extension keeps it
    ASSERT_TRUE(dialogs::OpenFileDialog("Text|*.txt;*.md", "", "/home/p/", "", &chosen));
    EXPECT_EQ(chosen, "/home/p/in.txt");
    // An empty title adds no argument, a directory that already ends in a slash gets no second
    // one, and semicolons between patterns become spaces.
    expected = {"--file-selection", "--filename=/home/p/", "--file-filter=Text | *.txt *.md"};
    EXPECT_EQ(Args(2), expected);
}

TEST_F(FakeDialogProgram, KDialogWhenThereIsNoZenity)
{
    Install("kdialog", {{"42\n", 0}, {"/x/a.txt\n", 0}});
    std::string result;
    ASSERT_TRUE(dialogs::InputQuery("Cap", "How many?", "7", &result));
    EXPECT_EQ(result, "42");
    std::vector<std::string> expected = {"--title", "Cap", "--inputbox", "How many?", "7"};
    EXPECT_EQ(Args(0), expected);
    std::string chosen;
    ASSERT_TRUE(dialogs::OpenFileDialog("Text|*.txt|All|*", "", "", "", &chosen));
    // Here the pattern comes before the label and all pairs share one argument, separated by
    // newlines. With neither directory nor name the start path is ".".
    expected = {"--getopenfilename", ".", "*.txt|Text\n*|All"};
    EXPECT_EQ(Args(1), expected);
}

TEST_F(FakeDialogProgram, AsynchronousDialogsAnswerThroughPoll)
{
    Install("zenity", {{"later\n", 0}});
    Request r;
    r.kind = Kind::Input;
    r.prompt = "Name";
    int id = dialogs::Begin(r);
    ASSERT_GT(id, 0);
    Answer a;
    bool done = false;
    // Waits about five seconds at most (1000 polls, 5 ms apart) and stops at the first success,
    // since an answer is delivered once.
    for (int i = 0; i < 1000 && !done; ++i) {
        done = dialogs::Poll(id, &a);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "later");
}

}  // namespace
