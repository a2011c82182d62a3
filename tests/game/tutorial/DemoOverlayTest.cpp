// The demo overlay in the harness room on a fake clock: its fades step by step, the shown phase
// ended by level 2, the end of its life, a pause, a stopped and an overlong frame, and the
// picture's tint and place.
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/util/controller.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

KSL_VAR(delta_t)
KSL_VAR(state)

// The light controller holds no game state: a game running its menus.
KSL_OBJECT_EVENT(demotest_game_state, Create, 0) { game::Controller(v::state) = 1; }

namespace {
double g_frameSeconds = 0;
}  // namespace

// Placed after the controller: every Begin Step leaves the frame time at g_frameSeconds.
KSL_OBJECT_EVENT(demotest_clock, Step, 1) { game::Controller(v::delta_t) = g_frameSeconds; }

namespace gametest {
namespace {

constexpr int kPaused = 11;
// The light controller's colour 3.
const std::string kColour3 = std::to_string(0x111111 * 4);

class DemoOverlayTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
        Place(AddObject("demotest_game_state"));
        sprites = &ReplaceBuiltin("draw_sprite_ext");
    }
    // One frame of the overlay as its End Step saw it and its Draw drew it.
    struct Frame {
        std::string state;
        double t = 0, alpha = 0;
        int draws = 0;
    };
    // Runs the frames; before the end of each, `before` may change the game (it gets the frame).
    std::vector<Frame> Play(int frames, const std::function<void(ksl::Frame&, int)>& before = nullptr)
    {
        std::vector<Frame> seen;
        size_t drawn = 0;
        Run(frames, [&](ksl::Frame& c, int frame) {
            if (!seen.empty()) seen.back().draws = int(sprites->calls.size() - drawn);
            drawn = sprites->calls.size();
            Frame f;
            if (bool(ksl::instance_exists(c, obj::demo_tutorial_obj))) {
                f.state = Get(Value(obj::demo_tutorial_obj), "state").str();
                f.t = Get(Value(obj::demo_tutorial_obj), "t").real();
                f.alpha = Get(Value(obj::demo_tutorial_obj), "alpha").real();
            } else {
                f.state = "gone";
            }
            seen.push_back(f);
            if (before) before(c, frame);
        });
        return seen;
    }
    Recorder* sprites = nullptr;
};

TEST_F(DemoOverlayTest, FadesInStaysUntilLevelTwoFadesOutAndGoes)
{
    Place(obj::demo_tutorial_obj);
    const std::vector<Frame> seen = Play(680, [&](ksl::Frame&, int frame) {
        if (frame == 190) Set(Value(obj::game_obj), "level", 2);
    });
    // Frame n's step ran with t = n - 1 in its phase.
    for (int k = 0; k <= 180; ++k) {
        const double x = std::min(k / 180.0, 1.0);
        ASSERT_NEAR(seen[size_t(k)].alpha, x * (2 - x), 1e-12) << "fade-in, t " << k;
        ASSERT_EQ(seen[size_t(k)].state, "0") << k;
    }
    EXPECT_EQ(seen[181].state, "1") << "the phase changes in the step with t = 181";
    EXPECT_EQ(seen[181].t, 1) << "the clock restarted, then moved on";
    EXPECT_EQ(seen[189].alpha, 1);
    EXPECT_EQ(seen[189].state, "1") << "shown while the level is below 2";
    EXPECT_EQ(seen[190].state, "2") << "the first step at level 2 starts the fade-out";
    for (int k = 0; k <= 480; ++k) {
        const double x = std::min(k / 480.0, 1.0);
        ASSERT_NEAR(seen[size_t(191 + k)].alpha, 1 - x * x, 1e-12) << "fade-out, t " << k;
        ASSERT_EQ(seen[size_t(191 + k)].state, "2") << k;
    }
    EXPECT_EQ(seen[672].state, "3") << "the phase ends in the step with t = 481";
    EXPECT_EQ(seen[672].draws, 1) << "drawn once more, at opacity 0";
    EXPECT_EQ(sprites->calls[672].args.back(), "0");
    EXPECT_EQ(seen[673].state, "gone") << "destroyed in the next step";
    EXPECT_EQ(seen[673].draws, 0);
    EXPECT_EQ(seen[679].state, "gone");
}

TEST_F(DemoOverlayTest, APauseStopsItsClockAndHidesIt)
{
    Place(obj::demo_tutorial_obj);
    const std::vector<Frame> seen = Play(40, [&](ksl::Frame&, int frame) {
        if (frame == 10) Set(Value(obj::game_obj), "state", kPaused);
        if (frame == 30) Set(Value(obj::game_obj), "state", 1);
    });
    EXPECT_EQ(seen[9].t, 10);
    for (int f = 10; f < 30; ++f) {
        EXPECT_EQ(seen[size_t(f)].t, 10) << f;
        EXPECT_EQ(seen[size_t(f)].alpha, seen[9].alpha) << f;
        EXPECT_EQ(seen[size_t(f - 1)].draws, 0) << "hidden in frame " << f;
    }
    EXPECT_EQ(seen[30].t, 11) << "on from where it stopped";
    EXPECT_EQ(seen[30].draws, 1);
}

TEST_F(DemoOverlayTest, LevelTwoAtTheEndOfTheFadeInShowsItForOneStep)
{
    Place(obj::demo_tutorial_obj);
    const std::vector<Frame> seen = Play(184, [&](ksl::Frame&, int frame) {
        if (frame == 1) Set(Value(obj::game_obj), "level", 3);
    });
    EXPECT_EQ(seen[181].state, "1");
    EXPECT_EQ(seen[182].state, "2");
}

TEST_F(DemoOverlayTest, AStoppedClockFreezesTheFadesButNotTheLevel)
{
    g_frameSeconds = 0;
    Place(obj::demo_tutorial_obj);
    Place(AddObject("demotest_clock"));
    const std::vector<Frame> seen = Play(6, [&](ksl::Frame&, int frame) {
        if (frame == 2) Set(Value(obj::demo_tutorial_obj), "state", 1);
        if (frame == 4) Set(Value(obj::game_obj), "level", 2);
    });
    EXPECT_EQ(seen[0].t, 0);
    EXPECT_EQ(seen[0].alpha, 0);
    EXPECT_EQ(seen[4].state, "2") << "the level still ends the shown phase";
    EXPECT_EQ(seen[5].t, 0);
    EXPECT_EQ(seen[5].alpha, 1);
}

TEST_F(DemoOverlayTest, AFrameLongerThanAFadeEndsItInItsSecondStep)
{
    g_frameSeconds = 4;
    Place(obj::demo_tutorial_obj);
    Place(AddObject("demotest_clock"));
    const std::vector<Frame> seen = Play(3);
    EXPECT_EQ(seen[0].alpha, 0) << "the first step shows the starting opacity";
    EXPECT_EQ(seen[0].state, "0");
    EXPECT_EQ(seen[1].alpha, 1);
    EXPECT_EQ(seen[1].state, "1");
}

TEST_F(DemoOverlayTest, DrawsThePictureInThePalettesColourThree)
{
    Place(obj::demo_tutorial_obj);
    Play(3, [&](ksl::Frame& c, int frame) {
        if (frame != 2) return;
        Value palette = Get(Value(obj::game_obj), "color");
        palette[3] = 255.7;
        Set(Value(obj::game_obj), "color", palette);
    });
    ASSERT_GE(sprites->calls.size(), 2u);
    EXPECT_EQ(sprites->calls[0].args,
              (std::vector<std::string>{std::to_string(spr::demo_overlay_spr), "0", "23", "22", "1", "1", "0", kColour3, "0"}));
    EXPECT_EQ(sprites->calls[1].args[7], "255") << "the new palette at the next draw, truncated";
}

}  // namespace
}  // namespace gametest
