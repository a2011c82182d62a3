// The end of a tetrad's turn: combo rewards, the perfect-clear bonus, booking the score, the
// records, the level, and the end of a game that reached 450 removed blocks.
#include <string>
#include <vector>

#include "game/scripts/game/clearing.h"
#include "tests/game/game/ClearingGame.h"

using ksl::Value;
using Lines = std::vector<std::string>;

namespace gametest {
namespace {

// Drives one turn end at a time against a prepared game and compares the values it leaves and the
// calls it makes. Rows set the combo, points and removed blocks with SetTurn, choose through the
// lowest cell whether the board counts as cleared, drop earlier recorded calls, and then run
// EndTurn with the game as its instance. Rows of a test share one Run, so game stats and the score
// log carry over from row to row; the checks therefore use differences or values the previous row
// left. The last test goes through Pass instead, to show when a turn end is reached at all.
class TurnEndTest : public ClearingGame {
protected:
    void EndTurn(ksl::Frame& c)
    {
        for (auto _ : ksl::With(c, game())) clearing::EndTurn(c);
    }
    // The board's lowest cell: empty means a perfect clear.
    void SetLowestCell(ksl::Frame& c, int value) { ksl::ds_grid_set(c, Get(board(), "grid_copy"), 3, 0, value); }
    void SetTurn(int combo, double scored, int cleared)
    {
        Set(game(), "combo", combo);
        Set(game(), "turn_scored", scored);
        Set(game(), "turn_cleared", cleared);
    }
    // The newest entry of the log, at index size - 1, so a turn must have been booked before this
    // is called.
    Value LastScore(ksl::Frame& c)
    {
        const Value log = Get(game(), "score_log");
        return ksl::ds_list_find_value(c, log, ksl::ds_list_size(c, log).i32() - 1);
    }
};

TEST_F(TurnEndTest, CombosAnnounceAndFromThreeOnReward)
{
    // A combo of 2 is announced but earns nothing. From 3 on, each row adds to the bloom rather
    // than setting it: 0.2 becomes 1.45 at combo 5, and 0.5 becomes 1 at combo 4. The audio index
    // rises 0, 1, 2 and is still 2 at combo 7.
    const struct {
        int combo, section;
        double bloomBefore, bloomAfter;
        Lines rewards;
    } cases[] = {
        {2, 0, 0.25, 0.25, {}},
        {3, 1, 0, 5 / 16.0, {"play_combo_audio(0)", "combo_particle_burst(80)", "set_rumble(0.1, 0.4, 4, 0.5)"}},
        {4, 0, 0.5, 1, {"play_combo_audio(1)", "combo_particle_burst(200)", "set_rumble(0.1, 0.4, 5, 0.4)"}},
        {5, 0, 0.2, 1.45, {"play_combo_audio(2)", "combo_particle_burst(400)", "set_rumble(0.2, 0.5, 6, 0.3)"}},
        {7, 2, 1, 1.5, {"play_combo_audio(2)", "combo_particle_burst(560)", "set_rumble(0.6, 0.9, 6, 0.3)"}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // A filled cell keeps the perfect clear out, which would add a particle burst of its own
        // to the recorded calls.
        SetLowestCell(c, 2);
        for (const auto& k : cases) {
            SCOPED_TRACE("combo " + std::to_string(k.combo));
            SetTurn(k.combo, 900, 9);
            Set(audio(), "song_section", k.section);
            Set(Value(obj::bloom_obj), "bloom_intensity", k.bloomBefore);
            // Read anew for each row, because the count of combos keeps growing through the shared
            // run.
            const double combos = GameStat(7).real();
            ClearCalls();
            EndTurn(c);
            // The combo is announced first, before the score's own notification, and with the
            // turn's 900 points.
            EXPECT_EQ(Calls({"notify"}).front(), "notify(combo, " + std::to_string(k.combo) + ", 900)");
            EXPECT_EQ(Calls({"play_combo_audio", "combo_particle_burst", "set_rumble"}), k.rewards);
            EXPECT_DOUBLE_EQ(Get(Value(obj::bloom_obj), "bloom_intensity").real(), k.bloomAfter);
            EXPECT_EQ(GameStat(7).real(), combos + 1);
            // The combo is counted after the score's stats, hence the last increment.
            EXPECT_EQ(Calls({"increment_stat"}).back(), "increment_stat(combos, 1)");
        }
    });
}

TEST_F(TurnEndTest, EveryTurnIsBookedOnceAndReset)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetLowestCell(c, 1);
        // A turn without clears or points, then one with a hard drop's points.
        for (const double scored : {0.0, 300.0}) {
            SetTurn(0, scored, 0);
            // Set again for each turn: the first one leaves 6, and without this the second check
            // of 6 would pass even if nothing were written.
            Set(game(), "state", 10);
            ClearCalls();
            EndTurn(c);
            const std::string points = Value(scored).str();
            // The last argument is the running total, not the turn's points. The two agree here
            // only because the total starts at 0 and the first turn adds nothing.
            EXPECT_EQ(Calls({"notify"}), Lines{"notify(scored, 0, " + points + ")"});
            // The whole list is compared: a turn of 0 points still sends both increments, and no
            // combo increment follows them.
            EXPECT_EQ(Calls({"increment_stat"}),
                      (Lines{"increment_stat(scored, " + points + ")", "increment_stat(scored_marathon, " + points + ")"}));
            EXPECT_EQ(LastScore(c).real(), scored);
            EXPECT_TRUE(Calls({"play_combo_audio", "combo_particle_burst", "set_rumble"}).empty());
            for (const char* counter : {"combo", "turn_scored", "turn_cleared"})
                EXPECT_EQ(Get(game(), counter).real(), 0) << counter;
            EXPECT_EQ(Get(game(), "state").real(), 6);
        }
        // Both turns are logged, the one worth 0 included.
        EXPECT_EQ(ksl::ds_list_size(c, Get(game(), "score_log")).real(), 2);
        EXPECT_EQ(GameStat(2).real(), 300);
        EXPECT_EQ(GameStat(7).real(), 0) << "no combo";
    });
}

TEST_F(TurnEndTest, RecordsKeepTheirHighest)
{
    // The second row builds on the first. Starting from 500, 6 and 3, the first turn raises only
    // the cleared record, to 9; the second raises the score to 800 and the combo to 5, while its 3
    // cleared blocks leave the 9 standing.
    const struct {
        double scored, cleared, combo;
        double bestTurn, mostCleared, longestCombo;
    } cases[] = {
        {300, 9, 2, 500, 9, 3},
        {800, 3, 5, 800, 9, 5},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetLowestCell(c, 1);
        SetGameStat(4, 500);
        SetGameStat(3, 6);
        SetGameStat(5, 3);
        for (const auto& k : cases) {
            SetTurn(int(k.combo), k.scored, int(k.cleared));
            ClearCalls();
            EndTurn(c);
            EXPECT_EQ(GameStat(4).real(), k.bestTurn);
            EXPECT_EQ(GameStat(3).real(), k.mostCleared);
            EXPECT_EQ(GameStat(5).real(), k.longestCombo);
            // All three records are sent at each turn end, beaten or not, and with the record's
            // value instead of the turn's.
            EXPECT_EQ(Calls({"update_stat"}),
                      (Lines{"update_stat(max_clear_score, " + Value(k.bestTurn).str() + ")",
                             "update_stat(max_clear, " + Value(k.mostCleared).str() + ")",
                             "update_stat(max_combo_length, " + Value(k.longestCombo).str() + ")"}));
        }
    });
}

TEST_F(TurnEndTest, LevelFollowsRemovedBlocks)
{
    // The rows in modes 0 to 2 fit one level per 30 removed blocks, rounded down, with the start
    // level as the floor and 15 as the ceiling: 89 gives 2, 90 gives 3, 100 with start 5 stays at
    // 5 since 3 is lower, and 900 gives 15 instead of 30. One turn may skip levels, as 0 to 2
    // does. Counts of 450 and more appear in mode 1, which has no end at that goal.
    const struct {
        int mode;
        double start, cleared, before, after;
    } cases[] = {
        {0, 0, 0, 0, 0},    {1, 0, 89, 0, 2},   {1, 0, 90, 2, 3},    {1, 5, 100, 5, 5},
        {1, 5, 450, 5, 15}, {1, 0, 900, 14, 15}, {3, 0, 300, 2, 2},  // relaxed keeps its level
        {2, 15, 120, 15, 15},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetLowestCell(c, 1);
        for (const auto& k : cases) {
            Set(game(), "game_mode", k.mode);
            Set(game(), "start_level", k.start);
            Set(game(), "level", k.before);
            SetGameStat(1, k.cleared);
            EndTurn(c);
            EXPECT_EQ(Get(game(), "level").real(), k.after) << "mode " << k.mode << ", " << k.cleared << " cleared";
        }
    });
}

TEST_F(TurnEndTest, PerfectClearBonus)
{
    // The bonuses fit 10000 * (level + 1) * combo, with the combo counted as 4 at most: level 3
    // and combo 2 give 10000 * 4 * 2 = 80000, and level 10 with combo 6 gives 10000 * 11 * 4 =
    // 440000. The second and last rows differ only in mode and get the same bonus.
    const struct {
        int level, combo, mode;
        double bonus;
    } cases[] = {{0, 1, 0, 10000}, {3, 2, 0, 80000}, {10, 6, 1, 440000}, {3, 2, 5, 80000}};
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetLowestCell(c, 0);
        Set(audio(), "song_section", 1);
        for (const auto& k : cases) {
            SCOPED_TRACE("level " + std::to_string(k.level) + ", combo " + std::to_string(k.combo));
            Set(game(), "level", k.level);
            // Moves with the level, since the level is worked out anew at a turn's end and the
            // start level is its floor.
            Set(game(), "start_level", k.level);
            Set(game(), "game_mode", k.mode);
            SetTurn(k.combo, 1200, 9);
            const double total = GameStat(2).real();
            ClearCalls();
            EndTurn(c);
            // The turn is logged as one entry with the bonus inside it: 1200 + 10000 = 11200 in
            // the first row. The combo's notification still shows the bare 1200.
            const std::string bonus = Value(k.bonus).str(), booked = Value(1200 + k.bonus).str();
            const std::string after = Value(total + 1200 + k.bonus).str();
            Lines events;
            // A combo of 1 is not announced. The expected order is combo, perfect clear, then the
            // score with the new total.
            if (k.combo > 1) events.push_back("notify(combo, " + std::to_string(k.combo) + ", 1200)");
            events.push_back("notify(perfect_clear, " + bonus + ")");
            events.push_back("notify(scored, " + std::to_string(k.mode) + ", " + after + ")");
            EXPECT_EQ(Calls({"notify"}), events);
            // From combo 3 on the combo has a burst too; the perfect clear's comes after it.
            EXPECT_EQ(Calls({"combo_particle_burst"}).back(), "combo_particle_burst(80)");
            // Counted before the score is booked, so it is the first increment.
            EXPECT_EQ(Calls({"increment_stat"})[0], "increment_stat(perfect_clear, 1)");
            EXPECT_EQ(LastScore(c).str(), booked);
            EXPECT_EQ(GameStat(2).real(), total + 1200 + k.bonus);
        }
    });
}

TEST_F(TurnEndTest, ReachingTheGoalEndsTheGameAtTheEndOfTheTurn)
{
    // Modes 0, 2 and 5 end at 450 or more; modes 1 and 3 go on whatever the count.
    const struct {
        int mode;
        double cleared;
        bool ends;
    } cases[] = {{0, 450, true}, {2, 460, true}, {5, 450, true}, {0, 449, false}, {1, 450, false}, {3, 500, false}};
    // Indexed by game mode; these names complete the stat keys completed_ and fastest_.
    const char* save[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetLowestCell(c, 1);
        for (const auto& k : cases) {
            SCOPED_TRACE("mode " + std::to_string(k.mode) + ", " + std::to_string(int(k.cleared)));
            // A card from an earlier row would be left in place by EndTurn and would also make the
            // existence check below true for a game that goes on.
            for (auto _ : ksl::With(c, Value(obj::gameover_obj))) ksl::instance_destroy(c);
            Set(game(), "game_mode", k.mode);
            // A finished row leaves this true and the audio state at 4, so both are put back for
            // the checks to mean something.
            Set(game(), "score_recorded", false);
            Set(audio(), "state", 0);
            SetGameStat(0, 61000);
            SetGameStat(1, k.cleared);
            // With the turn's 200 this makes the 5200 expected in both notifications, which shows
            // that the turn is booked before the game ends.
            SetGameStat(2, 5000);
            SetTurn(1, 200, 3);
            ClearCalls();
            EndTurn(c);
            const bool card = ksl::instance_exists(c, obj::gameover_obj).real() > 0.5;
            EXPECT_EQ(card, k.ends);
            if (!k.ends) {
                EXPECT_EQ(Get(game(), "state").real(), 6);
                EXPECT_TRUE(Calls({"record_score"}).empty());
                continue;
            }
            const std::string mode = save[k.mode];
            // The finishing event is named finish_marathon in each mode that ends; its first
            // number tells them apart.
            EXPECT_EQ(Calls({"notify", "record_score"}),
                      (Lines{"notify(scored, " + std::to_string(k.mode) + ", 5200)", "notify(game_end)",
                             "notify(finish_marathon, " + std::to_string(k.mode) + ", 61000, 5200)", "record_score()"}));
            const Lines stats = Calls({"increment_stat", "update_stat"});
            // The score's and the records' stats come earlier in the same turn, so only the last
            // two entries belong to the finish.
            EXPECT_EQ(Lines(stats.end() - 2, stats.end()),
                      (Lines{"increment_stat(completed_" + mode + ", 1)", "update_stat(fastest_" + mode + ", 61000, false)"}));
            EXPECT_TRUE(Get(Value(obj::gameover_obj), "success").real() > 0.5);
            EXPECT_EQ(Get(audio(), "state").real(), 4);
            EXPECT_EQ(Get(game(), "state").real(), 4);
            EXPECT_TRUE(Get(game(), "score_recorded").real() > 0.5);
            EXPECT_EQ(Get(game(), "turn_scored").real(), 0) << "booked before the card";
        }
    });
}

TEST_F(TurnEndTest, ExistingCardIsLeftAlone)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetLowestCell(c, 1);
        const Value card = ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
        // A card made by the goal would carry success as true, so a value that stays false proves
        // that the old card was neither replaced nor rewritten.
        Set(card, "success", false);
        SetGameStat(1, 450);
        EndTurn(c);
        EXPECT_EQ(ksl::instance_number(c, obj::gameover_obj).real(), 1);
        EXPECT_FALSE(Get(card, "success").real() > 0.5);
        EXPECT_EQ(Get(game(), "state").real(), 4);
    });
}

TEST_F(TurnEndTest, ClearingPassesOfAFinishingTurnDoNotEndIt)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        // Two short of the goal, so removing the three 1s carries the count past it to 451 within
        // a pass.
        SetGameStat(1, 448);
        SetBlocks(c, {"6:..1", "5:..1", "4:.1", "0:...2"});
        Pass(c);
        EXPECT_EQ(GameStat(1).real(), 451);
        // A pass that removes blocks leaves state 9 and the turn open, even with the goal already
        // exceeded.
        EXPECT_EQ(Get(game(), "state").real(), 9);
        EXPECT_TRUE(Calls({"record_score"}).empty());
        // The settled board has nothing more: the turn ends, and the game with it.
        Set(game(), "state", 10);
        Pass(c);
        EXPECT_EQ(Get(game(), "state").real(), 4);
        // The calls are not cleared between the passes, so this counts one recording over both.
        EXPECT_EQ(Calls({"record_score"}).size(), 1u);
    });
}

}  // namespace
}  // namespace gametest
