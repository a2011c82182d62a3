// Input through the runner's own loop: window records injected while the game runs reach the
// next frame's state, a quit ends the run, and an error report clears the keys.
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Code/ScriptError.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

class MainInputTest : public MainGameTest {
protected:
    void TearDown() override
    {
        // Empties the window queue before the base teardown, so a record injected late in one test
        // is not taken as input by the next.
        while (window::PollEvent(nullptr)) {}
        MainGameTest::TearDown();
    }
};

TEST_F(MainInputTest, InjectedInputReachesTheNextFrameAndAQuitEndsTheRun)
{
    const std::string path = WriteGame("game.win");
    // Both flags start at the opposite of what is expected, so a hook that never ran would fail
    // the test.
    bool downInFrame1 = true, downInFrame2 = false;
    int lastKey = 0, rawX = 0;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 1) {
            // Read before the injection below, so it shows the state frame 1 began with.
            downInFrame1 = IO_KeyIsDown('A');
            Inject(window::EventType::KeyDown, 'A');
            Inject(window::EventType::MouseMove, 0, 30, 40);
        }
        if (g_game->frame == 2) {
            downInFrame2 = IO_KeyIsDown('A');
            lastKey = IO_GetLastKey();
            rawX = Window_GetDeviceRawX(0);
            // The quit is sent from within frame 2's Step, so that frame still finishes, and
            // GameEnd is logged as its last event.
            Inject(window::EventType::Quit);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_FALSE(downInFrame1);
    EXPECT_TRUE(downInFrame2);
    EXPECT_EQ(lastKey, 'A');
    EXPECT_EQ(rawX, 30);
    EXPECT_TRUE(Frame(3).empty()) << "the quit ended the run after frame 2";
    const auto last = Frame(2).back();
    EXPECT_EQ(last, "ctrl:GameEnd");
}

TEST_F(MainInputTest, ARuntimeErrorReportClearsTheKeys)
{
    const std::string path = WriteGame("game.win");
    bool downBeforeReport = false, downAfterReport = true;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        if (g_game->frame == 1) Inject(window::EventType::KeyDown, 'A');
        if (g_game->frame == 2) {
            // No KeyUp is ever injected, so the key pressed in frame 1 is still down here, and its
            // release two lines on is the report's doing.
            downBeforeReport = IO_KeyIsDown('A');
            Error_BuildAndRaise("boom", false, true);
            downAfterReport = IO_KeyIsDown('A');
        }
        if (g_game->frame == 3) GameEnd(c);
    };
    Run({"-game", path});
    EXPECT_TRUE(downBeforeReport);
    EXPECT_FALSE(downAfterReport);
}

TEST_F(MainInputTest, AQuitArrivingDuringThePreciseFrameWaitEndsTheRunBeforeTheStep)
{
    const std::string path = WriteGame("game.win");
    int idle = 0;
    bool quitSent = false;
    game->hook = [&](ksl::Frame&, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step" || g_game->frame != 2) return;
        g_FrameLoop.frameWait = true;
        // The pump that ends frame 2 finds nothing; the first pump inside frame 3's wait
        // brings the quit, which the wait's next pump takes.
        window::testing::SetHeadlessIdleHook([&] {
            // Counts pumps from the end of frame 2: the first makes idle 1 and sends nothing, the
            // second makes it 2 and sends the quit. Later calls go past 2, so it is sent once.
            if (++idle == 2) {
                quitSent = true;
                Inject(window::EventType::Quit);
            }
        });
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // The idle hook holds references to idle and quitSent, so it has to be removed before this
    // test returns.
    window::testing::SetHeadlessIdleHook(nullptr);
    // Without this check, a run that ended early for another reason could also leave frame 3
    // empty.
    ASSERT_TRUE(quitSent);
    EXPECT_TRUE(Frame(3).empty()) << "frame 3 ran no step after the quit";
    EXPECT_EQ(Frame(2).back(), "ctrl:GameEnd");
}

}  // namespace
}  // namespace maingame
