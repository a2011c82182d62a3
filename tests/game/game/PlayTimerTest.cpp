// The play timer, the game's progress towards its mode's goal and the intensity levels.
#include <string>

#include "game/scripts/game/game.h"
#include "tests/game/game/FlowGame.h"

using ksl::Value;

namespace gametest {
namespace {

using PlayTimerTest = FlowGame;

// One elapsed time goes to three totals: the game's own, the profile's overall and the profile's
// for the current mode, here rush.
TEST_F(PlayTimerTest, EachCallAddsTheSameElapsedTimeToTheGameAndTheProfile)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value now = CurrentTime(c);
        Set(game, "game_mode", 4);
        Value stats = ksl::array_create(c, 8, 0);
        stats[0] = 1000;
        Set(game, "game_stats", stats);
        // 250 ms before now, hence 1000 + 250 = 1250 and 5000 + 250 = 5250. The rush total is not
        // set here, so its 250 also relies on the profile starting it at 0.
        Set(game, "last_time", now - Value(250));
        ksl::ds_map_set(c, Get(game, "player_data"), "time_played", 5000);
        // Reads everything anew on each use, so the second comparison sees the values after the
        // second call.
        const auto times = [&] {
            const Value data = Get(game, "player_data");
            return std::to_string(Value(Get(game, "game_stats")[0]).i32()) + " " +
                   ksl::ds_map_find_value(c, data, "time_played").str() + " " +
                   ksl::ds_map_find_value(c, data, "time_played_rush").str();
        };
        Call(c, "update_timer");
        EXPECT_EQ(times(), "1250 5250 250");
        EXPECT_EQ(Get(game, "last_time").real(), now.real());
        // The first call moved last_time up to now, so this one adds 0; without that step the same
        // 250 ms would be counted twice.
        Call(c, "update_timer");
        EXPECT_EQ(times(), "1250 5250 250") << "no time has passed since";
    });
}

// The steps follow from the goals: 450 blocks in modes 0, 2 and 5, 900 in modes 1 and 3, and
// 120000 ms in rush. A boundary belongs to the higher level: 150 / 450 is exactly a third and
// gives 1, while 149 gives 0.
TEST_F(PlayTimerTest, IntensityStepsAtAThirdAndTwoThirdsOfTheGoal)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            int mode;
            double counter;  // blocks cleared; play time in milliseconds in rush
            int intensity;
        } cases[] = {
            {0, 149, 0},     {0, 150, 1},     {0, 300, 2},     {0, 900, 2},  // marathon; progress 2 is still 2
            {2, 149, 0},     {2, 150, 1},     {2, 299, 1},     {2, 300, 2},  // intense
            {5, 149, 0},     {5, 150, 1},     {5, 300, 2},                   // impossible
            {1, 299, 0},     {1, 300, 1},     {1, 600, 2},                   // endless
            {3, 299, 0},     {3, 300, 1},     {3, 599, 1},     {3, 600, 2},  // relaxed
            {4, 39999, 0},   {4, 40000, 1},   {4, 80000, 2},                 // rush
        };
        for (const auto& k : cases) {
            Set(game, "game_mode", k.mode);
            Value stats = ksl::array_create(c, 8, 0);
            stats[k.mode == 4 ? 0 : 1] = k.counter;
            // The other counter stays out of it.
            stats[k.mode == 4 ? 1 : 0] = 1e6;
            // The unused slot holds 1e6, beyond every goal, so reading the wrong counter would
            // give 2 in the rows that expect 0 or 1.
            Set(game, "game_stats", stats);
            EXPECT_EQ(Call(c, "get_game_intensity").real(), k.intensity) << "mode " << k.mode << ", " << k.counter;
        }
        Set(game, "game_mode", 4);
        Value stats = ksl::array_create(c, 8, 0);
        stats[0] = 180000;
        Set(game, "game_stats", stats);
        // 180000 / 120000 = 1.5, so callers must be ready for a progress above 1.
        EXPECT_EQ(Call(c, "get_game_progress").real(), 1.5) << "not clamped";
    });
}

}  // namespace
}  // namespace gametest
