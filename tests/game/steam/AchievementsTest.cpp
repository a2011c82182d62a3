// The achievements: what each game event earns, through the event bus into the local Steam
// service with the game's own schema, and the gate that unlocks nothing while Steam is not
// ready and never sets an unlocked achievement again.
#include <string>
#include <vector>

#include "tests/game/steam/SteamGame.h"

using ksl::Value;

namespace steamtest {
namespace {

using AchievementsTest = SteamGame;

// The unlocks in order through a recorder (nothing is unlocked, so every one is asked for).
TEST_F(AchievementsTest, EachEventEarnsItsAchievementsInOrder)
{
    ShipSteamFiles();
    PlaceGame();
    gametest::Recorder& set = ReplaceBuiltin("steam_set_achievement");
    const struct {
        int mode;
        double time;
        const char* event;
        std::vector<Value> args;
        std::vector<std::string> earned;
    } cases[] = {
        {kMarathon, 0, "finish_marathon", {kMarathon, 239999, 0}, {"FINISH_MARATHON", "UNDER_4", "UNDER_5"}},
        {kMarathon, 0, "finish_marathon", {kMarathon, 240000, 0}, {"FINISH_MARATHON", "UNDER_5"}},
        {kMarathon, 0, "finish_marathon", {kMarathon, 300000, 0}, {"FINISH_MARATHON"}},
        {kIntense, 0, "finish_marathon", {kIntense, 400000, 0}, {"FINISH_INTENSE"}},
        {kImpossible, 0, "finish_marathon", {kImpossible, 400000, 0}, {"FINISH_IMPOSSIBLE"}},
        {kEndless, 1800000, "game_end", {}, {"ENDLESS_30", "ENDLESS_20", "ENDLESS_10"}},
        {kEndless, 600000, "game_end", {}, {"ENDLESS_10"}},
        {kMarathon, 2400000, "game_end", {}, {}},
        {kMarathon, 0, "combo", {12, 300}, {"COMBO_10", "COMBO_5"}},
        {kMarathon, 0, "combo", {4, 300}, {}},
        {kIntense, 0, "scored", {kIntense, 2000000}, {"INTENSE_2_MILLION"}},
        {kMarathon, 0, "scored", {kMarathon, 2000000}, {"MARATHON_2_MILLION", "MARATHON_1_MILLION", "MARATHON_HALF_MILLION"}},
        {kRelaxed, 0, "scored", {kRelaxed, 2000000}, {}},
        {kRush, 0, "scored", {kRush, 2000000}, {}},
        {kEndless, 0, "scored", {kEndless, 2000000}, {}},
        {kMarathon, 0, "board_full", {0}, {"BOARD_LOCK"}},
        {kRelaxed, 0, "board_full", {0}, {"BOARD_LOCK"}},
        {kMarathon, 0, "board_full", {1}, {}},
        {kMarathon, 0, "perfect_clear", {1000}, {"PERFECT_CLEAR"}},
    };
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame != 2) return;
        ASSERT_TRUE(bool(ksl::steam_stats_ready(c)));
        for (const auto& k : cases) {
            SetGame(c, k.mode, k.time, 0, {});
            set.calls.clear();
            Notify(c, k.event, k.args);
            std::vector<std::string> earned;
            for (const auto& call : set.calls) earned.push_back(call.args.at(0));
            EXPECT_EQ(earned, k.earned) << k.event << " in mode " << k.mode;
        }
    });
}

// The game's schema names the achievement, so the service takes and stores the unlock.
TEST_F(AchievementsTest, AnUnlockPersistsInTheService)
{
    ShipSteamFiles();
    PlaceGame();
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 2) Call(c, "notify", "perfect_clear", 1000);
    });
    EXPECT_TRUE(steam::testing::StoredAchievement("PERFECT_CLEAR"));
}

// Each case a run of its own: the gate asked for one achievement at frame 2.
TEST_F(AchievementsTest, TheGateUnlocksOnlyWhenSteamIsReadyAndTheAchievementLocked)
{
    const struct {
        const char* name;
        bool steam;
        bool statsArrive;
        bool overlay;
        bool unlocked;  // what steam_get_achievement answers
        size_t sets;
    } cases[] = {
        {"ready", true, true, true, false, 1},
        {"already unlocked", true, true, true, true, 0},
        {"Steam off", false, true, true, false, 0},
        {"statistics not ready", true, false, true, false, 0},
        {"overlay off", true, true, false, false, 0},
    };
    PlaceGame();
    gametest::Recorder& get = ReplaceBuiltin("steam_get_achievement");
    gametest::Recorder& set = ReplaceBuiltin("steam_set_achievement");
    for (const auto& k : cases) {
        steamAppId = k.steam ? kAppId : 0;
        steam::testing::Account account;
        account.overlayEnabled = k.overlay;
        account.statsReceivedResult = k.statsArrive ? 1 : 2;
        Account(account);
        get.answer = k.unlocked;
        set.calls.clear();
        bool enabled = !(k.steam && k.statsArrive && k.overlay);
        Run(2, [&](ksl::Frame& c, int frame) {
            if (frame != 2) return;
            Call(c, "steam_get_set_achievement", "COMBO_5");
            enabled = bool(Get(Value(obj::steam_obj), "steam_enabled"));
        });
        EXPECT_EQ(set.calls.size(), k.sets) << k.name;
        EXPECT_EQ(enabled, k.steam && k.statsArrive && k.overlay) << k.name;
    }
}

}  // namespace
}  // namespace steamtest
