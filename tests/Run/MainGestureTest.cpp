// Gestures through the runner's own loop: a click injected into a newer-format game is a tap,
// whose global Gesture event runs with the tap's map as event_data, cleared after; an older
// format game has no recogniser.
#include <string>

#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

// A left click at (30, 40): pressed in frame 1's step, released in frame 2's.
void Click(int frame)
{
    // Each half is injected from inside a Step event, so it waits in the window queue for a later
    // pump: the release sent in frame 2 shows up as a tap in frame 3.
    if (frame == 1) {
        Inject(window::EventType::MouseMove, 0, 30, 40);
        Inject(window::EventType::MouseDown, 0, 30, 40);
    }
    if (frame == 2) Inject(window::EventType::MouseUp, 0, 30, 40);
}

class MainGestureTest : public MainGameTest {
protected:
    void TearDown() override
    {
        // Polls until the queue is empty, so records a run left unread don't reach the next test.
        while (window::PollEvent(nullptr)) {}
        MainGameTest::TearDown();
    }
};

TEST_F(MainGestureTest, AClickFiresTheGlobalTapWithItsMapAsEventData)
{
    gestureEvent = true;
    // The last argument is the format number. The older-format test below passes 1 with the same
    // click, so the two runs differ in that number.
    const std::string path = WriteGame("game.win", "MainTest", 2);
    struct Seen {
        int frame;
        int32_t eventData;
        double tapcount, rawposX;
        int32_t keys;
    };
    std::vector<Seen> taps;
    int32_t afterTap = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GlobalTap") {
            const int32_t map = g_BuiltinFrame.eventData;
            CDS_Map* m = DsMap_Get(map);
            // Walks the map's nodes, comparing keys as text. A null map or a missing key yields
            // -1, which matches neither expected value, 1 or 30.
            auto value = [&](const std::string& name) {
                for (CDS_MapNode* n = m ? m->FirstNode() : nullptr; n; n = m->NextNode(n))
                    if (name == RValue_StringText(&n->entry.key)) return n->entry.value.val;
                return -1.0;
            };
            taps.push_back({g_game->frame, map, value("tapcount"), value("rawposX"), m ? m->Size() : -1});
        }
        if (event != "Step") return;
        Click(g_game->frame);
        // Read in the Step of the tap's own frame. afterTap starts at 0, so the expected -1 has to
        // come from this read.
        if (g_game->frame == 3) afterTap = g_BuiltinFrame.eventData;
        if (g_game->frame == 4) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].frame, 3) << "the release's frame";
    EXPECT_GE(taps[0].eventData, 0);
    EXPECT_EQ(taps[0].tapcount, 1);
    EXPECT_EQ(taps[0].rawposX, 30);
    EXPECT_EQ(taps[0].keys, 21);
    EXPECT_EQ(afterTap, -1) << "event_data is cleared after the events";
}

TEST_F(MainGestureTest, AnOlderFormatGameRecognisesNoGestures)
{
    gestureEvent = true;
    const std::string path = WriteGame("game.win", "MainTest", 1);
    int taps = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "GlobalTap") ++taps;
        if (event != "Step") return;
        // The same click over the same four frames, so a tap would have had its frame 3 to fire
        // in.
        Click(g_game->frame);
        if (g_game->frame == 4) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(taps, 0);
}

}  // namespace
}  // namespace maingame
