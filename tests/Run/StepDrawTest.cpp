// The draw-event passes of the frame step, played through the runner with the test game.
#include "runner/Run/Run_Draw.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;
using StepDraw = MainGameTest;

// The frame's entries from Pre-Draw on.
Entries DrawPart(const Entries& frame)
{
    // Without a Pre-Draw entry the result is an empty list, so a frame that never drew fails the
    // comparison instead of passing on its step entries.
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i] == "painter:PreDraw") return Entries(frame.begin() + long(i), frame.end());
    return {};
}

// The painter is made while the first room is created, in frame 0, and the game ends in the Step
// of frame 2. Frame 1 is therefore a whole frame with the painter present from its start, which is
// why the tests look at that one.
void PaintThenEnd(ksl::Frame& c, const std::string& object, const std::string& event)
{
    if (object != "ctrl") return;
    if (event == "Create" && g_game->frame == 0) CreatePainter(c);
    if (event == "Step" && g_game->frame == 2) GameEnd(c);
}

TEST_F(StepDraw, PassesRunInOrderAndInstancesDrawBackToFront)
{
    for (uint32_t major : {1u, 2u}) {
        // Both runs use the same game object, so log and frame counter start over; otherwise
        // Frame(1) would hold the entries of both.
        game->log.clear();
        game->frame = 0;
        const std::string path = WriteGame("game.win", "MainTest", major);
        game->hook = PaintThenEnd;
        EXPECT_EQ(Run({"-game", path}), 0);
        EXPECT_EQ(DrawPart(Frame(1)),
                  (Entries{"painter:PreDraw", "painter:DrawBegin", "mover:Draw", "ctrl:Draw", "painter:Draw",
                           "painter:DrawEnd", "painter:PostDraw", "painter:DrawGUIBegin", "painter:DrawGUI",
                           "painter:DrawGUIEnd"}))
            << (major == 1 ? "instance list" : "layers, deepest first");
    }
}

TEST_F(StepDraw, EachVisibleViewDrawsTheRoomOnce)
{
    const std::string path = WriteGame("game.win", "MainTest", 1, {0, 2});
    std::vector<int32_t> views;
    game->hook = [&views](ksl::Frame& c, const std::string& object, const std::string& event) {
        PaintThenEnd(c, object, event);
        if (object == "painter" && event == "Draw") views.push_back(g_CurrentView);
        // Adding 100 keeps the GUI pass apart from the room's passes in one list: 107 means that
        // slot 7 was current during Draw GUI.
        if (object == "painter" && event == "DrawGUI") views.push_back(100 + g_CurrentView);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    const Entries once{"painter:DrawBegin", "mover:Draw", "ctrl:Draw", "painter:Draw", "painter:DrawEnd"};
    Entries expected{"painter:PreDraw"};
    expected.insert(expected.end(), once.begin(), once.end());
    // Two visible views, 0 and 2, repeat Draw Begin to Draw End, while Pre-Draw, Post-Draw and the
    // GUI events come once.
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), {"painter:PostDraw", "painter:DrawGUIBegin", "painter:DrawGUI", "painter:DrawGUIEnd"});
    EXPECT_EQ(DrawPart(Frame(1)), expected);
    // The GUI pass runs after the view loop has left the last slot current.
    EXPECT_EQ(views, (std::vector<int32_t>{0, 2, 107}));
    EXPECT_EQ(g_CurrentView, 0) << "outside the room's drawing";
}

}  // namespace
}  // namespace maingame
