// The shipped game with the local Steam service, end to end: a rush game played logged off
// keeps its score in the pending file; the next start, logged on, sends it to the service's
// board and the file goes.
#include <memory>
#include <string>

#include "tests/game/steam/SteamGame.h"

using ksl::Value;

namespace steamtest {
namespace {

class SteamGameRun : public SteamGame {
protected:
    void SetUp() override
    {
        SteamGame::SetUp();
        if (IsSkipped()) return;
        m_seed = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_SEED", "20240611");
        m_step = std::make_unique<xvfbtest::EnvValue>("PRISMVALE_FIXED_STEP", "1");
        UseShippedGame();
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
    }
    void TearDown() override
    {
        m_step.reset();
        m_seed.reset();
        SteamGame::TearDown();
    }

private:
    std::unique_ptr<xvfbtest::EnvValue> m_seed, m_step;
};

TEST_F(SteamGameRun, ARushScoreKeptLoggedOffIsSentAtTheNextStart)
{
    ShipSteamFiles();
    steam::testing::Account account;
    account.loggedOn = false;
    Account(account);
    double score = -1;
    Run(9000, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "load_last_profile");
            Set(Value(obj::game_obj), "game_mode", kRush);
            Call(c, "start_gameplay");
        }
        if (score < 0 && bool(ksl::instance_exists(c, obj::gameover_obj)))
            score = Value(Get(Value(obj::game_obj), "game_stats")[2]).real();
    });
    ASSERT_GE(score, 0) << "the rush game ended";
    EXPECT_EQ(DecodePending(PendingPath()), "{\"Rush\": " + std::to_string(int(score)) + ", \"id\": \"" + Id() + "\"}");

    account.loggedOn = true;
    Account(account);
    const char* const others[] = {"Marathon", "Endless", "Intense", "Impossible", "Marathon Speedrun", "Impossible Speedrun"};
    Run(10, [&](ksl::Frame& c, int frame) {
        // The other boards touched once so that the service keeps them.
        if (frame == 4)
            for (const char* name : others) ksl::steam_upload_score(c, name, 1);
    });
    EXPECT_FALSE(Exists(PendingPath()));
    steam::testing::Board rush;
    ASSERT_TRUE(steam::testing::ReadBoard("Rush", &rush));
    ASSERT_EQ(rush.entries.size(), 1u);
    EXPECT_EQ(rush.entries[0].score, int32_t(score));
    EXPECT_EQ(rush.entries[0].steamId, account.steamId);
    const struct {
        const char* name;
        int32_t sort, display;
    } boards[] = {{"Marathon", 2, 1},          {"Endless", 2, 1},    {"Intense", 2, 1}, {"Rush", 2, 1},
                  {"Marathon Speedrun", 1, 3}, {"Impossible", 2, 1}, {"Impossible Speedrun", 1, 3}};
    for (const auto& b : boards) {
        steam::testing::Board board;
        ASSERT_TRUE(steam::testing::ReadBoard(b.name, &board)) << b.name;
        EXPECT_EQ(board.sort, b.sort) << b.name;
        EXPECT_EQ(board.display, b.display) << b.name;
    }
}

}  // namespace
}  // namespace steamtest
