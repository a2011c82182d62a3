// The tutorial in the shipped game, through the in-process driver with a fixed seed and step: a
// marathon started with the tutorial on shows box 0 once the intro pause is over, and the five
// verbs pressed and a flagged clear notified while each box waits take it to its end, which
// switches the tutorial off for the profile. Stand-ins that raise "not implemented" are silenced.
#include <algorithm>
#include <memory>

#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"
#include "tests/game/data/SilencedStandIns.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int kMarathon = 0, kTutorialSetting = 20, kIntroPause = 5, kVerbs = 14;

class TutorialRun : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_seed = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SEED", "20240611");
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        OggWorker::SetMode(OggWorkerMode::Manual);
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        m_step.reset();
        m_seed.reset();
        GameHarness::TearDown();
    }
    void Press(ksl::Frame& c, int verb)
    {
        Value pressed = ksl::array_create(c, kVerbs, false);
        if (verb >= 0) pressed[verb] = true;
        Set(Value(obj::input_obj), "pressed", pressed);
    }

private:
    std::unique_ptr<xvfbtest::EnvValue> m_seed, m_step;
};

TEST_F(TutorialRun, AMarathonWithTheTutorialOnPlaysItsSevenBoxesAndSwitchesItOff)
{
    int shown = -1, gone = -1, boxesSeen = 0;
    double stateWhenShown = -1;
    bool ended = false, settingAfter = true;
    Run(3000, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            for (const char* name : kSilencedStandIns) Rebind(c, name);
            for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
            Call(c, "get_set_setting", kTutorialSetting, true);
            Set(Value(obj::game_obj), "game_mode", kMarathon);
            Call(c, "start_gameplay");
            return;
        }
        Press(c, -1);
        if (bool(ksl::instance_exists(c, obj::gameover_obj))) ended = true;
        const bool exists = bool(ksl::instance_exists(c, obj::tutorial_obj));
        if (exists && shown < 0) {
            shown = frame;
            stateWhenShown = Get(Value(obj::game_obj), "state").real();
        }
        if (!exists) {
            if (shown >= 0 && gone < 0) {
                gone = frame;
                settingAfter = bool(Call(c, "get_set_setting", kTutorialSetting));
            }
            return;
        }
        const Value boxes = Get(Value(obj::tutorial_obj), "tutorials");
        boxesSeen = std::max(boxesSeen, 8 - boxes.length());
        const Value box = boxes[0];
        const Value machine = Get(box, "__machine");
        const bool waiting = Get(machine, "active_state") == Get(Get(box, "__states"), "on");
        if (!waiting || bool(Get(box, "__triggered"))) return;
        const Value verb = Get(box, "__verb_trigger");
        if (!verb.isUndefined())
            Press(c, verb.i32());
        else if (bool(Get(box, "__clear_trigger")))
            Call(c, "notify", "clear", 4, 100, true);
    });
    ASSERT_GT(shown, 0) << "no tutorial was shown";
    EXPECT_GT(stateWhenShown, kIntroPause) << "after the intro pause";
    EXPECT_FALSE(ended) << "the game ended before the tutorial";
    ASSERT_GT(gone, shown) << "the tutorial never ended";
    EXPECT_EQ(boxesSeen, 7);
    EXPECT_FALSE(settingAfter) << "the tutorial is off for the profile";
}

}  // namespace
}  // namespace gametest
