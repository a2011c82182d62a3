// The game-mode and end-of-game pages in the shipped game on the headless device, with a fixed
// step and seed and Steam off: the marathon card of a new profile confirmed, then a rush game
// left to run out, both spin verbs held on the card, the end page with its results, the
// unavailable-board line and its golden image, and "back to menu" leaving no board object.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runner/Graphics/Surface.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"
#include "tests/game/menu/TextLog.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr char kGolden[] = "game/golden/endgame_page.png";
constexpr int kVerbs = 14, kDown = 1, kSpinRight = 7, kSpinLeft = 8, kConfirm = 10;
constexpr int kRush = 4, kFalling = 7, kNearTheEnd = 118000;

class ModeAndEndPagesRun : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_env.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SEED", "20240611"));
        m_env.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1"));
        m_env.push_back(std::make_unique<xvfbtest::EnvValue>("PRISMVALE_STEAM_BACKEND", "none"));
        UseShippedGame();
        headlessDevice = true;
        // Nothing drives manual workers, so no music is decoded: nothing the run checks waits on it,
        // and no decoding threads compete with the frames for the cores.
        OggWorker::SetMode(OggWorkerMode::Manual);
        // The run sets the verb states itself.
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        m_env.clear();
        GameHarness::TearDown();
    }
    void Verbs(ksl::Frame& c, const char* array, const std::vector<int>& verbs)
    {
        Value states = ksl::array_create(c, kVerbs, false);
        for (int verb : verbs) states[verb] = true;
        Set(Value(obj::input_obj), array, states);
    }
    double MenuPage(ksl::Frame& c) const
    {
        return bool(ksl::instance_exists(c, obj::menu_obj)) ? Get(Value(obj::menu_obj), "page").real() : -1;
    }
    // The application surface as the last frame's drawing left it.
    static Image Drawn()
    {
        Image shot;
        uint32_t* texels = nullptr;
        if (Surface_ReadPixels(Surface_GetApplicationId(), &shot.width, &shot.height, &texels) != 1 || !texels) return {};
        shot.pixels.assign(texels, texels + size_t(shot.width) * size_t(shot.height));
        MemoryManager::Free(texels);
        return shot;
    }

private:
    std::vector<std::unique_ptr<xvfbtest::EnvValue>> m_env;
};

TEST_F(ModeAndEndPagesRun, AModeChosenThenARushGameEndedLeadsThroughTheEndPageBackToTheModes)
{
    enum class Step { choose, confirmed, playing, ended, shown, back, done } step = Step::choose;
    int shownAt = 0;
    bool clockMoved = false;
    Image shot;
    std::string colour3, failed;
    Value score, best;
    EXPECT_EQ(Run(2400,
                  [&](ksl::Frame& c, int frame) {
                      const Value game = obj::game_obj;
                      switch (step) {
                      case Step::choose:
                          // A new profile, then the game-mode page as the main menu turns to it.
                          for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
                          Set(Value(obj::menu_obj), "page", 10);
                          Set(Value(obj::menu_obj), "selected", ksl::array_create(c, 2, 0));
                          Verbs(c, "pressed", {kConfirm});
                          step = Step::confirmed;
                          return;
                      case Step::confirmed:
                          Verbs(c, "pressed", {});
                          EXPECT_EQ(MenuPage(c), 11) << "the marathon card leads to the music page";
                          EXPECT_EQ(Get(game, "game_mode").real(), 0);
                          Set(game, "game_mode", kRush);
                          Call(c, "start_gameplay");
                          step = Step::playing;
                          return;
                      case Step::playing:
                          // Once pieces fall the play clock is moved on to 118 s, so that the game runs
                          // out two seconds later rather than after two minutes of frames.
                          if (!clockMoved && Get(game, "state").real() == kFalling) {
                              Value stats = Get(game, "game_stats");
                              stats[0] = kNearTheEnd;
                              Set(game, "game_stats", stats);
                              clockMoved = true;
                          }
                          // Both spin verbs held on the end-of-game card.
                          if (bool(ksl::instance_exists(c, obj::gameover_obj))) Verbs(c, "check", {kSpinRight, kSpinLeft});
                          if (MenuPage(c) != 22) return;
                          Verbs(c, "check", {});
                          step = Step::ended;
                          shownAt = frame;
                          return;
                      case Step::ended:
                          if (frame < shownAt + 5) return;
                          shot = Drawn();
                          colour3 = Value(Value(Get(game, "color"))[3]).str();
                          failed = Value(Get(Get(game, "localized"), "steam_connection_failed")).str();
                          score = Value(Get(game, "game_stats"))[2];
                          best = ksl::ds_list_find_value(
                              c,
                              ksl::ds_map_find_value(c, ksl::ds_map_find_value(c, Get(game, "player_data"), "high_scores"),
                                                     "rush"),
                              0);
                          EXPECT_EQ(Get(Value(obj::steam_leaderboards_obj), "status").real(), 2) << "Steam is off";
                          menutest::RecordTexts(c);
                          step = Step::shown;
                          return;
                      case Step::shown: {
                          const std::string number = Call(c, "format_number_string", score).str();
                          const std::vector<std::string> want = {
                              "[thin_numbers_spr]" + number + ".blend(" + colour3 + ", 1)",
                              "[superfont_small]" + failed + ".align(1)",
                          };
                          for (const std::string& note : want) {
                              EXPECT_NE(std::find(menutest::TextLog().begin(), menutest::TextLog().end(), note),
                                        menutest::TextLog().end())
                                  << note;
                          }
                          int rows = 0;
                          for (const std::string& note : menutest::TextLog()) {
                              const bool result = note.starts_with("[superfont_small]") || note.starts_with("[thin_numbers_spr]");
                              rows += result && note.find(".blend(" + colour3 + ", 1)") != std::string::npos;
                          }
                          EXPECT_EQ(rows, 4) << "the four result rows in colour 3";
                          // Down to "back to menu", then confirmed.
                          Verbs(c, "pressed", {kDown});
                          step = Step::back;
                          shownAt = frame;
                          return;
                      }
                      case Step::back:
                          if (frame == shownAt + 4) Verbs(c, "pressed", {kConfirm});
                          if (frame == shownAt + 5) Verbs(c, "pressed", {});
                          if (frame < shownAt + 5 || MenuPage(c) != 10) return;
                          EXPECT_EQ(ksl::instance_number(c, obj::steam_leaderboards_obj).real(), 0);
                          step = Step::done;
                          Game_End(0, nullptr);
                          return;
                      case Step::done: return;
                      }
                  }),
              0);
    ASSERT_EQ(step, Step::done) << "the run reached the game-mode page again";
    EXPECT_TRUE(score == best) << "a first rush game is its mode's best";
    ASSERT_FALSE(shot.pixels.empty());
    goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, kGolden, {8, 0});
}

}  // namespace
}  // namespace gametest
