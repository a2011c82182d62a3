// The game core played through the in-process driver over the shipped data file, with a fixed
// seed and step: a profile chosen from the menu, a marathon game fed verbs frame by frame and
// then restarted (its score recorded, the profile saved), and a rush game left alone until its
// clock runs out, with the game's music and sounds. Stand-ins that raise "not
// implemented" are silenced by recording stubs until their owners land.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/InputVerbs.h"
#include "game/scripts/game/tetrad.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

constexpr int kMarathon = 0;

// The verb pressed in a frame of the marathon game: moves, spins and drops in a fixed cycle.
int VerbOf(int frame)
{
    static const int kCycle[] = {-1, verb::move_left, -1, verb::spin_right, -1, -1, verb::move_right, -1,
                                 verb::move_right, verb::spin_left, -1, -1, verb::hard_drop, -1, -1, -1, -1};
    return kCycle[(frame * 5 + frame / 17) % int(std::size(kCycle))];
}

std::string Text(const Value& v) { return v.str(); }

class GameCoreRun : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        m_seed = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SEED", "20240611");
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        // Nothing drives manual workers, so no music is decoded: nothing the run checks waits on it,
        // and no decoding threads compete with the frames for the cores.
        OggWorker::SetMode(OggWorkerMode::Manual);
        // The run sets the verb states itself.
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        m_step.reset();
        m_seed.reset();
        GameHarness::TearDown();
    }

    // Frame 1: the last profile chosen from the menu, the mode picked and
    // the game started.
    void Start(ksl::Frame& c, int mode)
    {
        for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
        Set(Value(obj::game_obj), "game_mode", mode);
        Call(c, "start_gameplay");
    }
    void Press(ksl::Frame& c, int verb)
    {
        Value pressed = ksl::array_create(c, 14, false);
        if (verb >= 0) pressed[verb] = true;
        Set(Value(obj::input_obj), "pressed", pressed);
    }
    // game_stats, score_log and the board's rows (top first).
    std::string Dump(ksl::Frame& c)
    {
        std::ostringstream out;
        const Value game = obj::game_obj;
        out << "state " << Text(Get(game, "state")) << "\n";
        out << "game_stats " << Text(Get(game, "game_stats")) << "\n";
        const Value log = Get(game, "score_log");
        out << "score_log";
        for (int i = 0; i < ksl::ds_list_size(c, log).i32(); ++i) out << " " << Text(ksl::ds_list_find_value(c, log, i));
        out << "\n";
        if (bool(ksl::instance_exists(c, obj::board_obj))) {
            const Value grid = Get(Value(obj::board_obj), "grid");
            const int w = ksl::ds_grid_width(c, grid).i32(), h = ksl::ds_grid_height(c, grid).i32();
            for (int y = h - 1; y >= 0; --y) {
                out << "row " << y << ":";
                for (int x = 0; x < w; ++x) out << " " << Text(ksl::ds_grid_get(c, grid, x, y));
                out << "\n";
            }
        }
        return out.str();
    }
    std::string HighScores(ksl::Frame& c)
    {
        const Value scores = ksl::ds_map_find_value(c, Get(Value(obj::game_obj), "player_data"), "high_scores");
        return "high_scores " + (scores.isUndefined() ? std::string("none") : Text(ksl::json_encode(c, scores))) + "\n";
    }
    // The profile saves in the save area, by name.
    std::string SaveFiles() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(saveDir)) {
            if (entry.path().extension() != ".sav") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            all += entry.path().filename().string() + ":" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
        return all;
    }

    struct Marathon {
        std::string dump, saves;
        bool verified = false;
    };
    Marathon PlayMarathon(int frames)
    {
        Marathon m;
        EXPECT_EQ(Run(frames,
                      [&](ksl::Frame& c, int frame) {
                          if (frame == 1) {
                              Start(c, kMarathon);
                              return;
                          }
                          Press(c, VerbOf(frame));
                          // The game played so far, then ended by a restart, which records its
                          // score and saves the profile.
                          if (frame == frames - 1) {
                              m.dump = Dump(c);
                              Call(c, "restart_gameplay");
                          }
                          if (frame == frames) {
                              m.dump += HighScores(c);
                              m.verified = !Call(c, "verify_savefile").isUndefined();
                          }
                      }),
                  0);
        m.saves = SaveFiles();
        return m;
    }

private:
    std::unique_ptr<xvfbtest::EnvValue> m_seed, m_step;
};

TEST_F(GameCoreRun, AMarathonGameFedVerbsFrameByFrameRepeatsExactly)
{
    constexpr int kFrames = 1200;
    const Marathon first = PlayMarathon(kFrames);
    std::filesystem::remove_all(saveDir);
    const Marathon second = PlayMarathon(kFrames);
    EXPECT_EQ(first.dump, second.dump);
    EXPECT_EQ(first.saves, second.saves);
    EXPECT_FALSE(first.saves.empty());
    EXPECT_TRUE(first.verified) << "the profile's save verifies";
    // Recorded from a run (the rules' own tests check the steps): a change to it is a change
    // of how the game plays. PRISMVALE_UPDATE_GOLDEN=1 records it again (and fails).
    const std::string path = goldentest::GoldenPath("game/data/marathon_run.txt");
    if (goldentest::UpdatingGoldens()) {
        std::ofstream(path, std::ios::binary) << first.dump;
        ADD_FAILURE() << "run written to " << path;
        return;
    }
    std::ifstream expected(path);
    ASSERT_TRUE(expected) << "cannot read " << path;
    const std::string want{std::istreambuf_iterator<char>(expected), {}};
    EXPECT_EQ(first.dump, want);
}

TEST_F(GameCoreRun, ARushGameWithoutInputEndsWonInItsFirstFallingFrameAtTwoMinutes)
{
    double timeBefore = -1, timeAtEnd = -1, stateBefore = -1;
    bool ended = false, success = false;
    Run(9000, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Start(c, tetrad::kRush);
            return;
        }
        if (ended) return;
        const Value game = obj::game_obj;
        const double played = Value(Get(game, "game_stats")[0]).real();
        if (bool(ksl::instance_exists(c, obj::gameover_obj))) {
            ended = true;
            timeAtEnd = played;
            success = bool(Get(Value(obj::gameover_obj), "success"));
            return;
        }
        timeBefore = played;
        stateBefore = Get(game, "state").real();
    });
    ASSERT_TRUE(ended) << "the rush game ended";
    EXPECT_TRUE(success) << "the card says the rush was won";
    EXPECT_GE(timeAtEnd, 120000);
    EXPECT_LT(timeBefore, 120000) << "the first falling frame at or past two minutes ends it";
    EXPECT_EQ(stateBefore, 7);
}

}  // namespace
}  // namespace gametest
