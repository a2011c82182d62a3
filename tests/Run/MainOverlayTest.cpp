// The debug overlay's timing markers through the runner's own frame loop on the null device:
// a frame's phases open and close them in order, and fps_real reads the measured rate.
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/Debug/DebugOverlay.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

struct Seen {
    std::string name;
    uint32_t colour;
    int64_t length;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
    return os << s.name << " " << std::hex << s.colour << std::dec << " " << s.length;
}

// The table each frame leaves, taken as the overlay's frame ends.
std::vector<Seen> s_lastFrame;

void EndFrameAndKeep()
{
    DebugOverlay_EndFrame();
    int count = 0;
    const DebugOverlayMarker* m = DebugOverlay_Markers(&count);
    s_lastFrame.clear();
    for (int i = 0; i < count; ++i) s_lastFrame.push_back({m[i].name, m[i].colour, m[i].end - m[i].start});
}

class MainOverlayTest : public MainGameTest {
protected:
    void SetUp() override
    {
        setenv("PRISMVALE_GFX_BACKEND", "null", 1);
        MainGameTest::SetUp();
    }
    void TearDown() override
    {
        MainGameTest::TearDown();
        unsetenv("PRISMVALE_GFX_BACKEND");
        DebugOverlay_Reset();
    }
};

TEST_F(MainOverlayTest, AFrameRecordsItsPhasesAndFpsRealReadsTheMeasuredRate)
{
    const std::string path = WriteGame("game.win");
    std::vector<Seen> frame2;
    float fpsInFrame3 = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "BeginStep" && g_game->frame == 1) {
            DisplayHooks hooks = Display_Hooks();
            hooks.overlayEndFrame = EndFrameAndKeep;
            Display_SetHooks(hooks);
        }
        if (event == "Step" && g_game->frame == 2) clock.Advance(20000);
        if (event == "Draw" && g_game->frame == 2) clock.Advance(5000);
        if (event == "BeginStep" && g_game->frame == 3) {
            frame2 = s_lastFrame;
            fpsInFrame3 = g_BuiltinFrame.fpsReal;
        }
        if (event == "Step" && g_game->frame == 3) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // The clock moves only where the hook moves it.
    const std::vector<Seen> want = {
        {"Total", 0xFF000080, 25000},         {"Garbage Collector", 0xffff0000, 0}, {"IO&Quib", 0xff00ff00, 0},
        {"Update", 0xff0000ff, 20000},        {"Draw", 0xff00ffff, 5000},           {"Scroll", 0xff008080, 0},
        {"Garbage Collector", 0xffff0000, 0},
    };
    EXPECT_EQ(frame2, want);
    EXPECT_FLOAT_EQ(fpsInFrame3, 1000000.0f / 25000);
}

}  // namespace
}  // namespace maingame
