// The interaction group's error, info, file dialog and high-score rows from a running game, with
// the headless dialog responder.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/WindowTesting.h"
#include "runner/Function/Function_HighScore.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/FileDialogs.h"
#include "runner/IO/IO_Input.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Support/Whitelist.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/ChildProcess.h"

namespace maingame {
namespace {

namespace fs = std::filesystem;

// A built-in by name with these arguments, as game code calls it.
ksl::Value Do(ksl::Frame& c, const char* name, std::vector<ksl::Value> args = {})
{
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    // The pointers refer to the elements of args, which is this call's own copy and is not resized
    // before the built-in returns. The loop must take each element by reference, or the pointers
    // would dangle.
    std::vector<RValue*> pointers;
    for (ksl::Value& a : args) pointers.push_back(&a.v);
    return ksl::CallBuiltinIndex(c, id, int(args.size()), pointers.data());
}

std::string ReadFile(const std::string& path)
{
    // A file that can't be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MainInteractionTest : public MainGameTest {
protected:
    void SetUp() override
    {
        MainGameTest::SetUp();
        g_FatalError = false;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/prismvale_outside_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        outside = pattern;
    }
    void TearDown() override
    {
        // Responders set by the tests capture their locals by reference, so none may outlive its
        // test.
        dialogs::SetResponder(nullptr);
        HighScore_SetTextHooks({});
        // The allow lists are global. A path a dialog granted in one test would otherwise still be
        // open in the next.
        Whitelist_Clear(&g_ReadAllowList);
        Whitelist_Clear(&g_WriteAllowList);
        // The error_code overload reports a failed removal without throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(outside, ignored);
        g_FatalError = false;
        MainGameTest::TearDown();
    }

    // Runs the game with the hook in ctrl's first Step, then ends it.
    void RunFirstStep(std::function<void(ksl::Frame&)> step)
    {
        const std::string path = WriteGame("game.win");
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            // Tests the frame as well as the event, so step runs in frame 1 and not in a later
            // Step.
            if (object != "ctrl" || event != "Step" || g_game->frame != 1) return;
            step(c);
            GameEnd(c);
        };
        Run({"-game", path});
    }

    // A fresh temporary directory for each test, outside the game's sandbox, deleted in TearDown.
    std::string outside;
};

TEST_F(MainInteractionTest, ShowErrorReportsItsTextVerbatim)
{
    const std::string path = WriteGame("game.win");
    // The text holds printf conversions: passed on as a format string, %s and %n would not come
    // out as written.
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Step" && g_game->frame == 1) Do(c, "show_error", {"%s%n", 1.0});
    };
    // The uncaught error ends the process.
    const ChildResult child = RunInChild([&] { Run({"-game", path}); });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exitCode, 1);
    // Both streams are searched together, and the newlines on each side require the text to stand
    // on a line of its own.
    EXPECT_NE((child.out + child.err).find("\n%s%n\n"), std::string::npos) << child.out << child.err;
}

TEST_F(MainInteractionTest, ASaveDialogMakesExactlyTheChosenFileWritable)
{
    const std::string chosen = outside + "/notes.txt", other = outside + "/other.txt";
    std::vector<dialogs::Request> asked;
    bool cancel = false;
    dialogs::SetResponder([&](const dialogs::Request& r) {
        asked.push_back(r);
        dialogs::Answer a;
        a.ok = !cancel;
        // Any kind but SaveFile is answered with the other path, so a built-in that asked for the
        // wrong dialog would return the wrong name.
        if (a.ok) a.text = r.kind == dialogs::Kind::SaveFile ? chosen : other;
        return a;
    });
    std::string answer, cancelled = "-";
    double chosenFile = -2, otherFile = -2;
    RunFirstStep([&](ksl::Frame& c) {
        answer = Do(c, "get_save_filename", {"Text|*.txt", "notes"}).text();
        chosenFile = Do(c, "file_text_open_write", {chosen}).real();
        if (chosenFile >= 0) {
            Do(c, "file_text_write_string", {chosenFile, "kept"});
            Do(c, "file_text_close", {chosenFile});
        }
        // This file sits in the same directory as the chosen one, so opening it would show that
        // the grant covered more than one file.
        otherFile = Do(c, "file_text_open_write", {other}).real();
        if (otherFile >= 0) Do(c, "file_text_close", {otherFile});
        // The responder reads cancel by reference, so from here it answers not ok. cancelled
        // starts as "-", which tells an empty answer from none.
        cancel = true;
        cancelled = Do(c, "get_save_filename_ext", {"Text|*.txt", "", outside, "Title"}).text();
    });
    EXPECT_EQ(answer, chosen);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, dialogs::Kind::SaveFile);
    EXPECT_EQ(asked[0].defaultExtension, "txt");
    EXPECT_EQ(asked[0].text, "notes");
    EXPECT_EQ(asked[1].directory, outside);
    EXPECT_GE(chosenFile, 0);
    EXPECT_EQ(ReadFile(chosen), "kept");
    EXPECT_FALSE(fs::exists(other)) << "only the chosen file leaves the sandbox";
    EXPECT_EQ(cancelled, "");
}

TEST_F(MainInteractionTest, AnOpenDialogMakesTheChosenFileReadable)
{
    const std::string chosen = outside + "/in.txt";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the game looks for it.
    std::ofstream(chosen) << "hello";
    std::string filter;
    dialogs::SetResponder([&](const dialogs::Request& r) {
        filter = r.filter;
        dialogs::Answer a;
        a.ok = r.kind == dialogs::Kind::OpenFile;
        a.text = chosen;
        return a;
    });
    double before = -2, after = -2;
    RunFirstStep([&](ksl::Frame& c) {
        // The file already exists, so the 0 expected here comes from the sandbox, and the 1 after
        // the dialog from its grant.
        before = Do(c, "file_exists", {chosen}).real();
        EXPECT_EQ(Do(c, "get_open_filename", {"Text|*.txt", ""}).text(), chosen);
        after = Do(c, "file_exists", {chosen}).real();
    });
    EXPECT_EQ(filter, "Text|*.txt");
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
}

TEST_F(MainInteractionTest, InfoRowsAreUnsupportedAndClearTheInput)
{
    CaptureConsole log;
    std::string typed = "-";
    double loadInfo = -2;
    RunFirstStep([&](ksl::Frame& c) {
        // The log is swapped for these calls alone and put back within the step, before the local
        // console goes out of scope.
        tagIConsole* saved = g_ReleaseLog;
        g_ReleaseLog = &log;
        IO_SetKeyboardString("abc");
        Do(c, "show_info");
        // Read before load_info runs, so the cleared string is the work of show_info.
        typed = IO_GetKeyboardString();
        loadInfo = Do(c, "load_info", {"x"}).real();
        g_ReleaseLog = saved;
    });
    EXPECT_EQ(log.text, "show_info(str) not supported\nload_info(str) not supported\n");
    EXPECT_EQ(typed, "");
    EXPECT_EQ(loadInfo, 0);
}

TEST_F(MainInteractionTest, TheHeadlessShellKeepsTheUrlsAGameOpens)
{
    // The list of opened URLs outlives a run and is compared whole below, so it is emptied before
    // and after.
    window::testing::ResetHeadlessWorld();
    const std::string url = "https://example.com/a b?q=\"x\"&r='y'";
    double answer = -1;
    RunFirstStep([&](ksl::Frame& c) { answer = Do(c, "url_open", {url}).real(); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(window::testing::HeadlessOpenedUrls(), std::vector<std::string>{url});
    window::testing::ResetHeadlessWorld();
}

TEST_F(MainInteractionTest, AGuiSizeLastsUntilTheNextRoomStarts)
{
    const std::string path = WriteGame("game.win");
    std::vector<double> widths;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 1) {
            widths.push_back(Do(c, "display_get_gui_width").real());
            Do(c, "display_set_gui_size", {123.0, 45.0});
            widths.push_back(Do(c, "display_get_gui_width").real());
            // The custom size has been read back by now. The next Step runs in the new room and
            // should see the width recorded first.
            RoomGoto(c, 1);
        } else {
            widths.push_back(Do(c, "display_get_gui_width").real());
            GameEnd(c);
        }
    };
    Run({"-game", path});
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[1], 123);
    EXPECT_EQ(widths[2], widths[0]);
}

TEST(FileDialogFilter, TheSaveDialogProposesTheFirstPatternsExtension)
{
    // The extension is what follows the first dot of the first pattern after the first bar.
    // "Images|*.png;*.jpg|All|*.*" gives "*.png", then "png"; "*.tar.gz" keeps "tar.gz". A pattern
    // without a dot, or a filter without a bar, gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"Text|*.txt", "txt"}, {"Images|*.png;*.jpg|All|*.*", "png"}, {"Saves|*.sav|Text|*.txt", "sav"},
        {"a.b|*.tar.gz", "tar.gz"}, {"Any|*", ""}, {"*.txt", ""}, {"", ""},
    };
    for (auto [filter, extension] : cases) EXPECT_EQ(Dialog_DefaultExtension(filter), extension) << filter;
}

struct DrawnText {
    float x, y;
    std::string text;
};
// At namespace scope because the drawing hook is a lambda without captures.
std::vector<DrawnText> g_drawn;

TEST_F(MainInteractionTest, HighScoresOverTheTable)
{
    g_drawn.clear();
    std::string first, second;
    double firstValue = 0, thirdValue = -1;
    RunFirstStep([&](ksl::Frame& c) {
        // In place of the text drawing the start-up installed: the layout is what is checked.
        HighScore_SetTextHooks({[](float x, float y, const char* text) { g_drawn.push_back({x, y, text}); },
                                [](const char* text) { return 6.0f * float(std::strlen(text)); }});
        // The three adds end up as bob 70, ann 50, cy 50: the later of two equal values takes the
        // lower place.
        Do(c, "highscore_clear");
        Do(c, "highscore_add", {"ann", 50.0});
        Do(c, "highscore_add", {"bob", 70.0});
        Do(c, "highscore_add", {"cy", 50.0});
        first = Do(c, "highscore_name", {1.0}).text();
        // Places count from 1. second takes the name in place 3, and thirdValue below takes place
        // 4, which was never filled and reads as 0.
        second = Do(c, "highscore_name", {3.0}).text();
        firstValue = Do(c, "highscore_value", {1.0}).real();
        thirdValue = Do(c, "highscore_value", {4.0}).real();
        Do(c, "draw_highscore", {10.0, 0.0, 200.0, 95.0});
    });
    EXPECT_EQ(first, "bob");
    EXPECT_EQ(second, "cy") << "an equal value goes below";
    EXPECT_EQ(firstValue, 70);
    EXPECT_EQ(thirdValue, 0);
    // Ten rows of two draws each, name then value, so row r is at 2r and 2r + 1. Unfilled places
    // are drawn too.
    ASSERT_EQ(g_drawn.size(), 20u);
    for (size_t row = 0; row < 10; ++row) {
        // A height of 95 over ten rows puts them 9 apart, not 9.5.
        EXPECT_EQ(g_drawn[2 * row].y, 9.0f * float(row));
        EXPECT_EQ(g_drawn[2 * row].x, 10.0f);
        // Values end at the right edge: "70" is 12 wide at 6 a character, so it starts at 188.
        EXPECT_EQ(g_drawn[2 * row + 1].x + 6.0f * float(g_drawn[2 * row + 1].text.size()), 200.0f);
    }
    EXPECT_EQ(g_drawn[0].text, "bob");
    EXPECT_EQ(g_drawn[1].text, "70");
}

}  // namespace
}  // namespace maingame
