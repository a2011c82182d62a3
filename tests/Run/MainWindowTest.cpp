// The game window through the runner's own loop: size and full-screen requests from Step code
// applied by the display-reset countdown, the pause event, freezing without focus, the error
// form's answers and start-up messages.
#include <fstream>
#include <map>
#include <sstream>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/WindowProc.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

namespace wt = window::testing;


// Runs small written games through the runner's loop and checks how window requests, focus changes
// and dialogs reach the game. The usual path is that WriteGame makes the file, a hook on ctrl's
// Step acts at chosen frame numbers and stores what it sees in locals, and Run returns before the
// expectations compare them. Window events, the dialog responder and the clipboard are
// process-wide, so the fixture clears them after each test. Hooks and responders capture test
// locals by reference, so they must not be called once those locals are gone.
class MainWindowTest : public MainGameTest {
protected:
    // The base set-up comes first; the fatal-error flag is then lowered so that an error raised by
    // an earlier test cannot count against this one.
    void SetUp() override
    {
        MainGameTest::SetUp();
        g_FatalError = false;
    }
    void TearDown() override
    {
        // Drains events still queued, so that a focus change or resize from this test is not
        // delivered to the next game. A null pointer discards each event.
        while (window::PollEvent(nullptr)) {}
        wt::ResetHeadlessWorld();
        // The responder may hold references to locals of the finished test body, so it is removed
        // before anything else can open a dialog.
        dialogs::SetResponder(nullptr);
        dialogs::ClipboardSetText("");
        g_FatalError = false;
        MainGameTest::TearDown();
    }

    std::string ReadFile(const std::string& path)
    {
        // A file that cannot be opened gives an empty string, which shows up in the caller as a
        // search that finds nothing.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The back-buffer width each frame's Step saw, by frame.
    std::map<int, int> backBuffer;
    // Keyed by frame, so a second Step in the same frame would overwrite the entry, and the map's
    // size equals the number of distinct frames seen.
    void RecordBackBuffer() { backBuffer[g_game->frame] = Display_Mapping().backBufferWidth; }
};

// Each new request restarts the countdown and replaces the pending size. Frames 1, 2 and 3 ask for
// widths 701, 702 and 703; the last request counts from frame 3, so the back buffer keeps its old
// width through frame 12 and is 703 from frame 13. Had the first request set the pace, the change
// would have come at frame 11.
TEST_F(MainWindowTest, RequestsInConsecutiveFramesGiveOneResetTenFramesAfterTheLast)
{
    const std::string path = WriteGame("game.win");
    int startWidth = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        // Recorded before this frame's request, so the entry is the width the frame began its Step
        // with.
        RecordBackBuffer();
        if (g_game->frame == 1) startWidth = int(Get(c, "window_get_width"));
        if (g_game->frame <= 3) Do(c, "window_set_size", 700 + g_game->frame, 500);
        if (g_game->frame == 16) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // An assertion rather than an expectation, because operator[] below would insert zeros for
    // frames that never ran.
    ASSERT_EQ(backBuffer.size(), 16u);
    for (int f = 1; f <= 12; ++f) EXPECT_EQ(backBuffer[f], startWidth) << "frame " << f;
    for (int f = 13; f <= 16; ++f) EXPECT_EQ(backBuffer[f], 703) << "frame " << f;
}

// Takes a snapshot of the pending width and the countdown after each of three requests made in one
// Step, before the loop has a chance to act on them.
TEST_F(MainWindowTest, RequestsThatArmNothing)
{
    const std::string path = WriteGame("game.win");
    struct Seen {
        int pendingWidth, countdown;
    };
    std::vector<Seen> seen;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step" || g_game->frame != 1) return;
        // A reference, so each push_back reads the values as the preceding call left them.
        const WindowState& s = Window_State();
        Do(c, "window_set_size", 0, 100);
        seen.push_back({s.pendingWidth, s.countdown});
        // A valid width does not rescue a negative height: the request is refused as a whole and
        // the pending width stays -1.
        Do(c, "window_set_size", 100, -1);
        seen.push_back({s.pendingWidth, s.countdown});
        const double w = Get(c, "window_get_width"), h = Get(c, "window_get_height");
        Do(c, "window_set_size", w, h);
        seen.push_back({s.pendingWidth, s.countdown});
        GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].pendingWidth, -1) << "a zero size leaves even the pending size";
    EXPECT_EQ(seen[0].countdown, 0);
    EXPECT_EQ(seen[1].pendingWidth, -1);
    EXPECT_EQ(seen[2].countdown, 0) << "the current size arms nothing";
}

// Two countdowns run one after the other. The request of frame 1 falls due at frame 11, so frame
// 12 finds full screen on; the request of frame 13 falls due at frame 23, so frame 24 finds the
// window back. Moving either check earlier than its due frame would break the test.
TEST_F(MainWindowTest, FullScreenIsAskedAtOnceAndAppliedLaterWithASizeForTheWayBack)
{
    const std::string path = WriteGame("game.win");
    double askedInFrame = -1;
    // The starting values are the failing ones: if the hook never reached its frames,
    // switchedInFrame would stay true and xBefore and xAfter would differ.
    bool switchedInFrame = true, fullAt12 = false;
    int xBefore = 0, xAfter = 1, widthAt24 = 0;
    bool windowedAt24 = false;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        switch (g_game->frame) {
        case 1:
            Do(c, "window_set_fullscreen", 1);
            askedInFrame = Get(c, "window_get_fullscreen");
            switchedInFrame = window::IsFullscreen();
            break;
        case 12:
            fullAt12 = window::IsFullscreen();
            xBefore = int(Get(c, "window_get_x"));
            // Both ways of moving the window are tried between the two readings of x, so either
            // one taking effect in full screen would show.
            Do(c, "window_set_position", 300, 200);
            Do(c, "window_center");
            xAfter = int(Get(c, "window_get_x"));
            // Asked while still full screen, one frame before the request to leave it, so both are
            // pending together and the later one sets when they apply.
            Do(c, "window_set_size", 640, 480);
            break;
        case 13: Do(c, "window_set_fullscreen", 0); break;
        case 24:
            windowedAt24 = !window::IsFullscreen();
            widthAt24 = int(Get(c, "window_get_width"));
            GameEnd(c);
            break;
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(askedInFrame, 1.0);
    EXPECT_FALSE(switchedInFrame) << "the switch waits for the countdown";
    EXPECT_TRUE(fullAt12);
    EXPECT_EQ(xAfter, xBefore) << "no moving in full screen";
    EXPECT_TRUE(windowedAt24);
    EXPECT_EQ(widthAt24, 640) << "the size asked in full screen applies on the way back";
}

// The pause flag is read before the focus is taken away in frame 2, so that frame still sees 0.
// Frame 3 sees 1 and frame 4 sees 0 again although the focus never returns: the pause marks the
// loss, not the whole time away.
TEST_F(MainWindowTest, FocusLostToAnotherApplicationPausesOneFrame)
{
    const std::string path = WriteGame("game.win");
    const std::string debugFile = dir + "/debug.txt";
    std::map<int, double> paused;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        paused[g_game->frame] = Get(c, "os_is_paused");
        if (g_game->frame == 2) wt::HeadlessUserFocus(false);
        if (g_game->frame == 5) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path, "-debugoutput", debugFile}), 0);
    EXPECT_EQ(paused[2], 0.0);
    EXPECT_EQ(paused[3], 1.0);
    EXPECT_EQ(paused[4], 0.0);
    const std::string log = ReadFile(debugFile);
    const size_t registered = log.find("Pause event has been registered for this frame\n");
    ASSERT_NE(registered, std::string::npos);
    // The search starts at the registration message, so this also checks that the unregistering
    // comes after it.
    EXPECT_NE(log.find("Pause event has been unregistered\n", registered), std::string::npos);
}

// Measures how far the frame counter moves while the focus is away. With the option it stays at 2,
// so the focus returns in frame 2 + 0; without it the counter runs on and the sixth pump comes in
// frame 2 + 5 = 7.
TEST_F(MainWindowTest, WithTheFreezeOptionFramesWithoutFocusRunNoEvents)
{
    struct Case {
        bool freeze;
        int framesWhileAway;
    };
    for (const Case& k : {Case{true, 0}, Case{false, 5}}) {
        SCOPED_TRACE(k.freeze);
        // Both cases share the fixture's game object, so the log and the frame count of the first
        // run must go before the second.
        game->log.clear();
        game->frame = 0;
        const std::string path = WriteGame("game.win");
        int frameAtReturn = -1, idlePumps = 0;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step") return;
            if (g_game->frame == 1 && k.freeze) g_Options.flags |= OPTION_FREEZE_ON_LOST_FOCUS;
            if (g_game->frame == 2) {
                wt::HeadlessUserFocus(false);
                // One pump a frame: after five, the focus comes back.
                wt::SetHeadlessIdleHook([&] {
                    // Testing for equality makes the focus come back once, however many pumps
                    // follow.
                    if (++idlePumps == 6) {
                        frameAtReturn = g_game->frame;
                        wt::HeadlessUserFocus(true);
                    }
                });
            }
            if (g_game->frame == 10) GameEnd(c);
        };
        EXPECT_EQ(Run({"-game", path}), 0);
        // The hook refers to idlePumps and frameAtReturn, which end with this pass of the loop.
        wt::SetHeadlessIdleHook(nullptr);
        EXPECT_EQ(frameAtReturn, 2 + k.framesWhileAway);
        // Events in frame 10 show that the game ran on after the focus came back, in the frozen
        // case too.
        EXPECT_FALSE(Frame(10).empty());
    }
}

// Each case scripts the buttons pressed on successive showings of the form for an error raised in
// frame 2. Clear and Copy do not close it, so the fourth case needs three answers: Clear, Copy,
// then Ignore. Whether frame 3 logged any event tells if the game went on.
TEST_F(MainWindowTest, TheErrorFormsAnswers)
{
    struct Case {
        const char* name;
        bool abort;   // the error cannot be ignored
        std::vector<dialogs::FormButton> buttons;
        bool nextFrameRuns;
        bool offeredIgnore;
    };
    using B = dialogs::FormButton;
    const Case cases[] = {
        {"abort ends the game", false, {B::Abort}, false, true},
        {"ignore runs the next frame", false, {B::Ignore}, true, true},
        {"no ignore for an error that cannot be ignored", true, {B::Ignore, B::Abort}, false, false},
        {"clear then copy leaves the clipboard", false, {B::Clear, B::Copy, B::Ignore}, true, true},
        {"a form that cannot be shown is no abort", false, {B::None}, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        game->log.clear();
        game->frame = 0;
        // Each case is a game of its own, as after a restart.
        g_FatalError = false;
        // A known text, so that the clear-then-copy case can tell an untouched clipboard from an
        // emptied one.
        dialogs::ClipboardSetText("kept");
        const std::string path = WriteGame("game.win");
        size_t next = 0;
        bool offeredIgnore = false;
        std::string caption;
        dialogs::SetResponder([&](const dialogs::Request& r) {
            dialogs::Answer a;
            if (r.kind != dialogs::Kind::ErrorForm) return a;
            offeredIgnore = r.canIgnore;
            caption = r.caption;
            // Abort once the script runs out, so that a form shown more often than expected ends
            // the game instead of looping.
            a.button = next < k.buttons.size() ? k.buttons[next++] : B::Abort;
            return a;
        });
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl" || event != "Step") return;
            if (g_game->frame == 2) Error_BuildAndRaise("boom", k.abort, true);
            if (g_game->frame == 4) GameEnd(c);
        };
        Run({"-game", path});
        EXPECT_EQ(!Frame(3).empty(), k.nextFrameRuns);
        EXPECT_EQ(offeredIgnore, k.offeredIgnore);
        EXPECT_EQ(caption, "Code Error");
        EXPECT_EQ(dialogs::ClipboardGetText(), "kept");
        // The responder refers to this pass's locals and must not outlive them.
        dialogs::SetResponder(nullptr);
    }
}

// The answers are Copy, then Abort. The counter goes up at each showing, so 2 means that Copy left
// the error undecided and the form was asked again.
TEST_F(MainWindowTest, CopyPutsTheReportOnTheClipboard)
{
    const std::string path = WriteGame("game.win");
    int round = 0;
    dialogs::SetResponder([&](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::ErrorForm) a.button = round++ == 0 ? dialogs::FormButton::Copy : dialogs::FormButton::Abort;
        return a;
    });
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 2) Error_BuildAndRaise("boom", false, true);
        if (g_game->frame == 4) GameEnd(c);
    };
    Run({"-game", path});
    EXPECT_NE(dialogs::ClipboardGetText().find("boom"), std::string::npos);
    EXPECT_EQ(round, 2) << "the form shows again after Copy";
}

TEST_F(MainWindowTest, TheReportOfAnErrorInACollisionEventNamesTheOtherObject)
{
    const std::string path = WriteGame("game.win");
    std::string text;
    dialogs::SetResponder([&](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::ErrorForm) text = r.prompt;
        // Ignore lets the game reach frame 3, where it ends itself.
        a.button = dialogs::FormButton::Ignore;
        return a;
    });
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 2) {
            // As if ctrl's collision event with the mover were running.
            const int32_t type = g_EventType, number = g_EventNumber;
            g_EventType = 4;
            g_EventNumber = kMover;
            Error_BuildAndRaise("boom", false, true);
            // Put back so that the rest of ctrl's Step runs under its own event type and number.
            g_EventType = type;
            g_EventNumber = number;
        }
        if (g_game->frame == 3) GameEnd(c);
    };
    Run({"-game", path});
    // A literal match, including the two spaces after "of" and no space before the object's name.
    EXPECT_NE(text.find("of  Step Eventobj_mover"), std::string::npos) << text;
}

// The game file is never written, so start-up fails before any frame. The message must begin with
// the expected text, and Run returns 1.
TEST_F(MainWindowTest, AFailedStartUpMessageReachesTheResponder)
{
    const std::string path = dir + "/missing.win";
    std::string shown;
    dialogs::SetResponder([&](const dialogs::Request& r) {
        if (r.kind == dialogs::Kind::Message) shown = r.prompt;
        dialogs::Answer a;
        a.ok = true;
        return a;
    });
    EXPECT_EQ(Run({"-game", path}), 1);
    EXPECT_EQ(shown.rfind("Unable to find game!!", 0), 0u) << shown;
}

TEST_F(MainWindowTest, UnderSdlsDummyDriverTheWindowIsReal)
{
    setenv("PRISMVALE_WINDOW_BACKEND", "sdl", 1);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string, because the pointer from getenv may no longer be valid after the
    // setenv below.
    const std::string oldDriver = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    adjustHeader = [](datawriter::GameHeaderDesc& h) {
        h.windowWidth = 1920;
        h.windowHeight = 1080;
        // With the aspect kept, a window too wide for the screen shrinks in both directions, which
        // the height check below relies on.
        h.infoFlags = GAME_INFO_KEEP_ASPECT | GAME_INFO_SHOW_CURSOR;
    };
    const std::string path = WriteGame("game.win");
    window::Rect screen;
    bool sdl = false, handle = false, shownAtFirstStep = true, shownBefore = false, shownAfter = false;
    int w1 = 0, h1 = 0, w11 = 0, w12 = 0, h12 = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        switch (g_game->frame) {
        case 1:
            sdl = window::Kind() == window::ShellKind::Sdl;
            handle = Window_Handle() != nullptr && Window_Handle() == window::NativeHandle();
            window::DisplayBounds(0, &screen);
            window::GetClientRect(nullptr, nullptr, &w1, &h1);
            shownAtFirstStep = window::IsShown();
            Do(c, "window_set_size", 800, 600);
            break;
        // Frame 10 is the last before the reset asked for in frame 1 falls due; frame 11 then
        // reads the new client size.
        case 10: w11 = Display_Mapping().backBufferWidth; break;
        case 11:
            window::GetClientRect(nullptr, nullptr, &w12, &h12);
            shownBefore = window::IsShown();
            Window_BringToFront();
            shownAfter = window::IsShown();
            GameEnd(c);
            break;
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // Restored before the assertions, since a failing ASSERT leaves the function at once and would
    // let the dummy driver leak into later tests.
    if (oldDriver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1);
    ASSERT_TRUE(sdl);
    EXPECT_TRUE(handle);
    ASSERT_GT(screen.width, 0);
    EXPECT_EQ(w1, std::min(1920, screen.width));
    // The height follows the clamped width: on a screen 1280 wide, 1280 / 1920 * 1080 gives 720.
    EXPECT_EQ(h1, int(float(w1) / 1920.0f * 1080.0f));
    EXPECT_NE(w11, 800) << "the back buffer waits for the reset";
    EXPECT_EQ(w12, 800);
    EXPECT_EQ(h12, 600);
    EXPECT_FALSE(shownAtFirstStep) << "hidden until the first present";
    EXPECT_TRUE(shownBefore);
    EXPECT_TRUE(shownAfter);
}

}  // namespace
}  // namespace maingame
