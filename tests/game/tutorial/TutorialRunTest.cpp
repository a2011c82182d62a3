// The tutorial in the shipped game, through the in-process driver with a fixed seed and step: a
// marathon started with the tutorial on shows box 0 once the intro pause is over; a played raw
// input file presses the keys of move_left, move_right, spin_left, spin_right and hard_drop while
// each box waits, and a flagged clear is notified while the line-clear box waits, which takes the
// tutorial to its end and switches it off for the profile. On the headless device the frame with
// box 2 fully open matches its golden image (PRISMVALE_UPDATE_GOLDEN=1 with
// --gtest_filter='TutorialGolden.*' writes it anew). Stand-ins that raise "not implemented" are
// silenced.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"
#include "tests/game/RawInput.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int kMarathon = 0, kTutorialSetting = 20, kIntroPause = 5, kBoxes = 7, kVerbBoxes = 5;
constexpr int kLeft = 37, kRight = 39, kDown = 40, kX = 88, kZ = 90;
// The default keys of the verb boxes' verbs, in box order: move_left, move_right, spin_left,
// spin_right, hard_drop.
constexpr int kBoxKeys[kVerbBoxes] = {kLeft, kRight, kZ, kX, kDown};
// With this seed and step box 0 starts opening in frame 126. A box is open 59 frames later; its
// key comes 90 frames after it started opening, it starts closing 2 s after the press and takes
// 2 s to close, and the next box starts opening two frames after: one box every 333 frames.
constexpr int kFirstOpen = 126, kBoxFrames = 333, kPressAfter = 90, kOpening = 59;

// The frame (of the run, from 1) in which box k's key is pressed.
constexpr int PressFrame(int k) { return kFirstOpen + k * kBoxFrames + kPressAfter; }

class TutorialRun : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_seed = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SEED", "20240611");
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        frameMicros = 1000000 / 60;
        // Nothing drives manual workers, so no music is decoded: nothing the run checks waits on it,
        // and no decoding threads compete with the frames for the cores.
        OggWorker::SetMode(OggWorkerMode::Manual);
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        m_step.reset();
        m_seed.reset();
        GameHarness::TearDown();
    }
    // The raw input file of frames frames pressing the first boxes' keys, each for one frame.
    void PlayKeys(int frames, int boxes)
    {
        std::vector<std::vector<int>> held(size_t(frames), std::vector<int>{});
        for (int k = 0; k < boxes; ++k) held[size_t(PressFrame(k) - 1)] = {kBoxKeys[k]};
        const std::string path = programDir + "/tutorial.raw";
        ASSERT_TRUE(WriteRawInput(path, held));
        arguments = {"-playback", path};
    }
    // In the first frame: the tutorial on for the last profile and a marathon started.
    void StartMarathon(ksl::Frame& c)
    {
        for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
        Call(c, "get_set_setting", kTutorialSetting, true);
        Set(Value(obj::game_obj), "game_mode", kMarathon);
        Call(c, "start_gameplay");
    }
    // The box in front: its number (0 to 6), phase and whether it was triggered; number -1
    // without a tutorial.
    struct Front {
        int number = -1;
        std::string phase = {};
        bool triggered = false;
        double alpha = 0;
    };
    Front FrontBox(ksl::Frame& c) const
    {
        if (!bool(ksl::instance_exists(c, obj::tutorial_obj))) return {};
        const Value boxes = Get(Value(obj::tutorial_obj), "tutorials");
        const Value box = boxes[0];
        const Value active = Get(Get(box, "__machine"), "active_state"), states = Get(box, "__states");
        Front front{kBoxes - boxes.length(), "?", bool(Get(box, "__triggered")), Get(box, "__alpha").real()};
        for (const char* name : {"off", "to_on", "on", "to_off"})
            if (Get(states, name) == active) front.phase = name;
        return front;
    }

private:
    std::unique_ptr<xvfbtest::EnvValue> m_seed, m_step;
};

TEST_F(TutorialRun, KeysTakeAMarathonThroughTheSevenBoxesAndSwitchTheTutorialOff)
{
    constexpr int kFrames = kFirstOpen + kBoxes * kBoxFrames + 300;
    PlayKeys(kFrames, kVerbBoxes);
    int shown = -1, gone = -1, boxesSeen = 0;
    std::vector<int> triggered(kBoxes, -1);
    double stateWhenShown = -1;
    bool ended = false, settingAfter = true;
    Run(kFrames, [&](ksl::Frame& c, int frame) {
        if (frame == 1) return StartMarathon(c);
        if (bool(ksl::instance_exists(c, obj::gameover_obj))) ended = true;
        const Front front = FrontBox(c);
        if (front.number >= 0 && shown < 0) {
            shown = frame;
            stateWhenShown = Get(Value(obj::game_obj), "state").real();
        }
        if (front.number < 0) {
            if (shown >= 0 && gone < 0) {
                gone = frame;
                settingAfter = bool(Call(c, "get_set_setting", kTutorialSetting));
            }
            return;
        }
        boxesSeen = std::max(boxesSeen, front.number + 1);
        if (front.triggered && triggered[size_t(front.number)] < 0) triggered[size_t(front.number)] = frame;
        if (front.phase == "on" && !front.triggered && bool(Get(Get(Value(obj::tutorial_obj), "tutorials")[0], "__clear_trigger")))
            Call(c, "notify", "clear", 4, 100, true);
    });
    ASSERT_GT(shown, 0) << "no tutorial was shown";
    EXPECT_EQ(shown, kFirstOpen - 1) << "made in the frame before box 0 starts opening";
    EXPECT_GT(stateWhenShown, kIntroPause) << "after the intro pause";
    EXPECT_FALSE(ended) << "the game ended before the tutorial";
    EXPECT_EQ(boxesSeen, kBoxes);
    for (int k = 0; k < kVerbBoxes; ++k) EXPECT_EQ(triggered[size_t(k)], PressFrame(k)) << "box " << k << " by its key";
    EXPECT_GT(triggered[kVerbBoxes], 0) << "the line-clear box by the clear";
    EXPECT_EQ(triggered[kBoxes - 1], -1) << "the last box has no trigger";
    ASSERT_GT(gone, shown) << "the tutorial never ended";
    EXPECT_FALSE(settingAfter) << "the tutorial is off for the profile";
}

using TutorialGolden = TutorialRun;

TEST_F(TutorialGolden, TheFrameWithBox2FullyOpenMatchesItsGolden)
{
    // Box 2 has opened and waits for spin_left.
    constexpr int kShown = kFirstOpen + 2 * kBoxFrames + kOpening + 1;
    headlessDevice = true;
    PlayKeys(kShown, 2);
    Capture(kShown);
    Front front;
    EXPECT_EQ(Run(kShown,
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) return StartMarathon(c);
                      if (frame == kShown) front = FrontBox(c);
                  }),
              0);
    EXPECT_EQ(front.number, 2);
    EXPECT_EQ(front.phase, "on");
    EXPECT_FALSE(front.triggered);
    // The opening ends within 0.00001 of full.
    EXPECT_NEAR(front.alpha, 1, 0.00001);
    const Image& shot = Captured(kShown);
    ASSERT_FALSE(shot.pixels.empty());
    goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, "game/golden/tutorial_box_2.png", {8, 0});
}

}  // namespace
}  // namespace gametest
