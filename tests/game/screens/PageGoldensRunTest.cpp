// The pages a player sees against their golden images, in the shipped game on the headless device
// with a fixed seed and step and Steam off. One run walks the menus of a new profile (their
// drawing, the application surface): the colour editor's selection, template, editor and slider
// pages, the game-mode page on an unlocked and a locked card, the profile list, name entry with
// its keyboard, the statistics, the settings sub-pages, and the keyboard remapping page waiting
// for a key and after "apply" (its notification). A second run plays a rush game with the
// tutorial on, as the screen shows it with the HUD: each of the seven boxes fully open, a combo
// pop-up, the end-of-game card and the end page. Texts that run over a box, the diamond outline or
// each other show in these pictures.
// PRISMVALE_UPDATE_GOLDEN=1 with --gtest_filter='PageGoldens*' writes them anew.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int kDownKey = 40, kLeftKey = 37, kRightKey = 39, kX = 88, kZ = 90;

class PageGoldens : public ShippedHeadlessGame {
protected:
    void SetUp() override
    {
        ShippedHeadlessGame::SetUp();
        if (IsSkipped()) return;
        m_env.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SEED", "20240611"));
        m_env.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1"));
        m_env.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_STEAM_BACKEND", "none"));
        frameMicros = 1000000 / 60;
        // No music is decoded: nothing drawn waits on it, and no decoding threads compete with
        // the frames for the cores.
        OggWorker::SetMode(OggWorkerMode::Manual);
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        m_env.clear();
        ShippedHeadlessGame::TearDown();
    }

    // A step of a walk: in its first frame the action runs (after the frame's own work) and its
    // keys go down for one frame; golden (when named) is the picture of its last frame.
    struct Step {
        int frames;
        std::function<void(ksl::Frame& c)> action = {};
        std::vector<int> keys = {};
        std::string golden = {};
    };
    // Plays the steps in turn and compares each named frame with its golden.
    void Walk(const std::vector<Step>& steps, Source source)
    {
        std::map<int, size_t> at;
        std::map<int, std::string> goldens;
        int frame = 1;
        for (size_t k = 0; k < steps.size(); ++k) {
            at[frame] = k;
            if (!steps[k].golden.empty()) {
                goldens[frame + steps[k].frames - 1] = steps[k].golden;
                Capture(frame + steps[k].frames - 1, source);
            }
            frame += steps[k].frames;
        }
        std::vector<int> held;
        EXPECT_EQ(Run(frame,
                      [&](ksl::Frame& c, int f) {
                          for (int key : held) IO_KeyUp(key);
                          held.clear();
                          const auto step = at.find(f);
                          if (step == at.end()) return;
                          const Step& s = steps[step->second];
                          if (s.action) s.action(c);
                          held = s.keys;
                          for (int key : held) IO_KeyDown(key, false);
                      }),
                  0);
        for (int key : held) IO_KeyUp(key);
        for (const auto& [f, golden] : goldens) {
            SCOPED_TRACE(golden);
            const Image& shot = Captured(f, source);
            ASSERT_FALSE(shot.pixels.empty());
            goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, "game/golden/" + golden + ".png",
                                            {8, 0});
        }
    }
    void Show(ksl::Frame& c, int page, int row)
    {
        const Value menu(obj::menu_obj);
        Set(menu, "page", page);
        Value selected = ksl::array_create(c, 2, 0);
        selected[1] = row;
        Set(menu, "selected", selected);
    }

private:
    std::vector<std::unique_ptr<xvfbtest::EnvValue>> m_env;
};

constexpr int kModePage = 10, kProfiles = 3, kNewPlayer = 4, kStats = 13, kEffects = 16, kGameplay = 17,
              kControls = 18, kRemapKeys = 20, kMainMenu = 9, kColourEditorRow = 2, kStatsScroll = 300;

TEST_F(PageGoldens, MenuPagesOfANewProfile)
{
    const auto show = [this](int page, int row) { return [this, page, row](ksl::Frame& c) { Show(c, page, row); }; };
    const auto gone = [](int32_t object) { return [object](ksl::Frame& c) { ksl::instance_destroy(c, object); }; };
    Walk({
        {5,
         [this](ksl::Frame& c) {
             for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
         }},
        {5, show(kMainMenu, kColourEditorRow)},
        {30, nullptr, {kX}, "page_colour_select"},
        {30, nullptr, {kX}, "page_colour_template"},
        {30, nullptr, {kX}, "page_colour_editor"},
        {10, nullptr, {kDownKey}},
        {10, nullptr, {kDownKey}},
        {30, nullptr, {kX}, "page_colour_sliders"},
        {20,
         [&](ksl::Frame& c) {
             gone(obj::color_editor_obj)(c);
             Set(Value(obj::game_obj), "palette_previewing", false);
             Show(c, kModePage, 0);
         },
         {}, "page_mode_unlocked"},
        {20, show(kModePage, 1), {}, "page_mode_locked"},
        {20, show(kProfiles, 0), {}, "page_profiles"},
        {40, show(kNewPlayer, 0), {}, "page_name_entry"},
        {20,
         [&](ksl::Frame& c) {
             gone(obj::onscreen_keyboard_obj)(c);
             Show(c, kStats, 0);
             // Down to the statistics, whose headings are the longest texts.
             Set(Value(obj::menu_obj), "page_scroll", kStatsScroll);
         },
         {}, "page_statistics"},
        {20,
         [&](ksl::Frame& c) {
             gone(obj::stats_obj)(c);
             Show(c, kGameplay, 0);
         },
         {}, "page_settings_gameplay"},
        {20, show(kControls, 0), {}, "page_settings_controls"},
        {20, show(kEffects, 0), {}, "page_settings_effects"},
        // The first binding of the first verb, confirmed: the page waits for a key.
        {1, show(kRemapKeys, 3)},
        {30, nullptr, {kX}, "page_remap_waiting"},
        // Past the wait, which gives the binding back.
        {300},
        {40,
         [this](ksl::Frame& c) {
             for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "apply_remapping", false);
         },
         {}, "page_remap_applied"},
    }, Source::ApplicationSurface);
}

// A rush game with the tutorial on, driven by keys: each box's key while it waits (the line-clear
// box takes a notified clear), then the clock moved on to near the end of the rush.
TEST_F(PageGoldens, PlayOfARushGameWithTheTutorial)
{
    static constexpr int kRush = 4, kTutorialSetting = 20, kNearTheEnd = 118000;
    const auto start = [this](ksl::Frame& c) {
        for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
        Call(c, "get_set_setting", kTutorialSetting, true);
        Set(Value(obj::game_obj), "game_mode", kRush);
        Call(c, "start_gameplay");
    };
    const auto clear = [this](ksl::Frame& c) { Call(c, "notify", "clear", 4, 100, true); };
    const auto combo = [this](ksl::Frame& c) { Call(c, "notify", "combo", 3, 1200); };
    const auto nearTheEnd = [this](ksl::Frame& c) {
        Value stats = Get(Value(obj::game_obj), "game_stats");
        stats[0] = kNearTheEnd;
        Set(Value(obj::game_obj), "game_stats", stats);
    };
    // With this seed and step box k is fully open from about frame 176 + 333 k: each picture is
    // taken while its box waits, the box's key pressed in the next frame (the line-clear box is
    // given its clear there), and the next box is open well before its picture.
    std::vector<Step> steps = {{185, start}};
    const int keys[] = {kLeftKey, kRightKey, kZ, kX, kDownKey};
    for (int k = 0; k < 5; ++k) {
        // Box 2 has its own golden (TutorialGolden).
        steps.push_back({30, nullptr, {}, k == 2 ? "" : "play_tutorial_box_" + std::to_string(k)});
        steps.push_back({303, nullptr, {keys[k]}});
    }
    steps.push_back({30, nullptr, {}, "play_tutorial_box_5"});
    steps.push_back({272, clear});
    steps.push_back({30, nullptr, {}, "play_tutorial_box_6"});
    steps.push_back({300});
    steps.push_back({25, combo, {}, "play_combo_popup"});
    steps.push_back({200, nearTheEnd});
    steps.push_back({60, nullptr, {}, "play_end_card"});
    // Both spin verbs held on the card lead to the end page.
    steps.push_back({150, nullptr, {kZ, kX}, "play_end_page"});
    Walk(steps, Source::Screen);
}

}  // namespace
}  // namespace gametest
