// A new tetrad from the block queue: where it goes, the queue's refill, its timers, and the
// full board that ends the game (or, relaxed, empties the board); the landing preview it shows.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/TetradGame.h"

using ksl::Value;

namespace gametest {
namespace {

using NewTetradTest = TetradGame;

// The state script is called directly, once per row, within a single frame and with the controller
// as self. A row fixes mode, level and queue length; its last three fields are what the call must
// leave. Only the mode 5 rows take the drop timer from the table and get a slack count of 4, while
// modes 0 and 1 get 1 second and 10.
TEST_F(NewTetradTest, TakesFourColoursAndStartsTheTimers)
{
    const struct {
        int mode;
        double level;
        int queued;
        // Queue length after the call: 8 - 4 = 4 without a refill, and 7 + 12 - 4 = 15 with one,
        // because the deck is added before the four colours are taken.
        int remaining;
        int timerIndex;  // of impossible_drop_timer, -1 for 1 second
        int slackCount;
    } cases[] = {
        {0, 0, 8, 4, -1, 10},   // 8 queued: no refill
        {1, 4, 7, 15, -1, 10},  // 7: a whole deck first (19)
        {5, 20, 12, 8, 15, 4},  // past the table: entry 15
        {5, -3, 12, 8, 3, 4},   // a negative level by its absolute value
        {5, 7, 12, 8, 7, 4},
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            // The previous row's tetrad still lies on the spawn cells and would count as a full
            // board, so every row starts from an empty one.
            WriteBoard(c, kEmptyBoard);
            SetGame("game_mode", k.mode);
            SetGame("level", k.level);
            const Value queue = Game("block_queue");
            ksl::ds_list_clear(c, queue);
            // The front four colours all differ, which lets the check below prove their order: 2,
            // 4, 1, 3 go to blocks 0 to 3. The 1s added next only bring the queue to its length.
            for (int colour : {2, 4, 1, 3}) ksl::ds_list_add(c, queue, colour);
            for (int i = 4; i < k.queued; ++i) ksl::ds_list_add(c, queue, 1);
            SetGame("state", 6);
            game_state_new_tetrad(c);
            const std::string where = "mode " + std::to_string(k.mode) + ", level " + std::to_string(k.level);
            EXPECT_EQ(Blocks(), "(3, 26) (3, 27) (4, 27) (3, 28)") << where;
            const Value grid = Grid("grid");
            const int expected[4][3] = {{3, 26, 2}, {3, 27, 4}, {4, 27, 1}, {3, 28, 3}};
            for (const auto& e : expected) EXPECT_EQ(ksl::ds_grid_get(c, grid, e[0], e[1]).real(), e[2]) << where;
            EXPECT_EQ(ksl::ds_list_size(c, queue).real(), k.remaining) << where;
            // The expected delay is read from the controller's own table, so the test pins the
            // entry chosen (level 20 gives 15, level -3 gives 3) and not the seconds in it.
            const double timer = k.timerIndex < 0 ? 1 : Value(Game("impossible_drop_timer")[k.timerIndex]).real();
            EXPECT_EQ(Game("drop_timer").real(), timer) << where;
            EXPECT_EQ(Game("slack_count").real(), k.slackCount) << where;
            EXPECT_EQ(Game("state").real(), 7) << where;
            EXPECT_EQ(ReadBoard(c, "grid_copy"), ReadBoard(c)) << where;
        }
        // Nothing clears the recorded calls between rows, so one timer update per call adds up to
        // the number of rows.
        EXPECT_EQ(Count("update_timer"), std::size(cases));
        EXPECT_TRUE(Events().empty());
    });
}

TEST_F(NewTetradTest, AFullBoardEndsTheGameButInRelaxedEmptiesIt)
{
    // In this order: the second ending finds the first one's card and makes no other.
    const struct {
        int mode;
        std::vector<std::string> events;
        int state;
    } cases[] = {
        {1, {"endless_end 5000 70", "game_end", "board_full 9"}, 4},
        {0, {"game_end", "board_full 9"}, 4},
        {3, {"board_full 9"}, 6},
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            // The counts and events below are meant per case, and the recorders would otherwise
            // still hold the previous ending's calls.
            ForgetCalls();
            // A block under the spawn's bottom cell.
            WriteBoard(c, kEmptyBoard);
            ksl::ds_grid_set(c, Grid("grid"), 3, 26, 1);
            // Eight colours avoid a refill. The leading 2 differs from the 1 just put at (3, 26),
            // so reading that cell later tells the new block from the old one.
            SetQueue(c, {2, 2, 2, 2, 1, 1, 1, 1});
            SetGame("game_mode", k.mode);
            // A lost game leaves this flag true and the music state at 3. Both are reset so that
            // the relaxed case, which must leave them alone, can show it.
            SetGame("score_recorded", false);
            Set(Value(obj::audio_obj), "state", 0);
            Value stats = Game("game_stats");
            // Three different numbers show which slot feeds which event: 5000 and 70 come back in
            // endless_end, 9 in board_full.
            stats[0] = 5000;
            stats[1] = 9;
            stats[2] = 70;
            SetGame("game_stats", stats);
            SetGame("state", 6);
            game_state_new_tetrad(c);
            const std::string where = "mode " + std::to_string(k.mode);
            EXPECT_EQ(Events(), k.events) << where;
            EXPECT_EQ(Game("state").real(), k.state) << where;
            EXPECT_EQ(Count("update_timer"), 1u) << where;
            EXPECT_EQ(ksl::instance_number(c, obj::gameover_obj).real(), 1) << where;
            // Relaxed play goes on: the state stays 6, the new-tetrad state, with the board
            // emptied. The one card counted above is still the card of the first case.
            if (k.mode == 3) {
                EXPECT_EQ(ReadBoard(c), Board(kEmptyBoard)) << "walled again, nothing else";
                EXPECT_EQ(Count("record_score"), 0u);
                EXPECT_FALSE(Game("score_recorded").real() > 0.5);
                EXPECT_EQ(Get(Value(obj::audio_obj), "state").real(), 0);
                continue;
            }
            // The spawn is painted over the block that was there.
            EXPECT_EQ(ksl::ds_grid_get(c, Grid("grid"), 3, 26).real(), 2) << where;
            EXPECT_EQ(Count("update_stat"), k.mode == 1 ? 1u : 0u) << where;
            if (k.mode == 1) { EXPECT_EQ(Args("update_stat"), "longest_endless 5000"); }
            EXPECT_EQ(Count("record_score"), 1u) << where;
            EXPECT_TRUE(Game("score_recorded").real() > 0.5) << where;
            const Value card = ksl::instance_find(c, obj::gameover_obj, 0);
            EXPECT_FALSE(static_cast<bool>(ksl::variable_instance_get(c, card, "success"))) << "a lost game's card";
            EXPECT_EQ(Get(Value(obj::audio_obj), "state").real(), 3) << where;
        }
    });
}

TEST_F(NewTetradTest, APausedStepPlacesNothing)
{
    Play([&](ksl::Frame& c) {
        // This must follow the binding of the recorders, which Play does before the body, because
        // both write the same global. A plain recorder returns undefined, which is why the other
        // tests are not paused.
        PauseNow(c);
        SetQueue(c, {1, 2, 3, 4, 1, 2, 3, 4});
        SetGame("state", 6);
        game_state_new_tetrad(c);
        // No board was written in this test, so the comparison also relies on the board's own
        // Create leaving the walled, empty layout.
        EXPECT_EQ(ReadBoard(c), Board(kEmptyBoard));
        EXPECT_EQ(ksl::ds_list_size(c, Game("block_queue")).real(), 8);
        EXPECT_EQ(Count("pause_gameplay"), 1u);
        EXPECT_EQ(Count("update_timer"), 0u);
    });
}

}  // namespace
}  // namespace gametest
