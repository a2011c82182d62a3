// A landed tetrad: the block hit that counts it, and the settling passes that let loose blocks
// slide diagonally down until a pass moves nothing.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/TetradGame.h"

using ksl::Value;

namespace gametest {
namespace {

class BlockSettlingTest : public TetradGame {
protected:
    // The empty board with blocks of colour 1 at the cells.
    void PutBlocks(ksl::Frame& c, std::initializer_list<std::pair<int, int>> cells)
    {
        WriteBoard(c, kEmptyBoard);
        for (const auto& [x, y] : cells) ksl::ds_grid_set(c, Grid("grid"), x, y, 1);
        SetGame("state", 9);
    }
    // One step of settling that runs a pass.
    void Pass(ksl::Frame& c)
    {
        SetGame("drop_timer", 0);
        game_state_block_resolve(c);
        EXPECT_EQ(ReadBoard(c, "moved_grid"), Cleared()) << "moved_grid after a pass";
    }
    // Where the colour-1 blocks are, bottom row first.
    std::string Where(ksl::Frame& c)
    {
        std::string text;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Cell(c, "grid", x, y) == 1) text += "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return text;
    }
    static std::string Cleared()
    {
        std::string rows;
        for (int y = 0; y < kHeight; ++y) rows += "........\n";
        return rows;
    }
};

TEST_F(BlockSettlingTest, ALandingIsCountedAndJoltsTheBoard)
{
    Play([&](ksl::Frame& c) {
        SetGame("game_mode", 0);
        Set(Value(obj::board_obj), "board_offset_y", 0.5);
        for (int landing = 1; landing <= 2; ++landing) {
            ForgetCalls();
            SetGame("state", 8);
            game_state_block_hit(c);
            EXPECT_EQ(Value(Game("game_stats")[6]).real(), landing);
            EXPECT_EQ(Get(Value(obj::board_obj), "board_offset_y").real(), 0.5 + 2 * landing);
            EXPECT_EQ(Events(), std::vector<std::string>{"block_hit"});
            ASSERT_EQ(Count("increment_stat"), 2u);
            EXPECT_EQ(Args("increment_stat", 0), "drops 1");
            EXPECT_EQ(Args("increment_stat", 1), "drops_marathon 1");
            EXPECT_EQ(Args("set_rumble"), "0 0.50 0.10");
            EXPECT_EQ(Game("state").real(), 9);
            EXPECT_EQ(Count("update_timer"), 1u);
        }
        // A paused step counts nothing.
        ForgetCalls();
        PauseNow(c);
        SetGame("state", 8);
        game_state_block_hit(c);
        EXPECT_EQ(Value(Game("game_stats")[6]).real(), 2);
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(Count("increment_stat") + Count("set_rumble") + Count("update_timer"), 0u);
        EXPECT_EQ(Game("state").real(), 8);
    });
}

TEST_F(BlockSettlingTest, PassesComeEveryEighthOfTheFallTimer)
{
    const struct {
        int mode;
        double level;
        double raise;  // what a pass adds to the timer
    } cases[] = {{0, 0, 1}, {5, -2, 40 / 60.0}, {5, 18, 14 / 60.0}};
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            // A tetrad resting at the bottom: nothing slides, the first pass ends settling.
            PutBlocks(c, {{3, 0}, {3, 1}, {4, 1}, {3, 2}});
            SetGame("game_mode", k.mode);
            SetGame("level", k.level);
            SetGame("drop_timer", 1);
            SetGame("last_fall_left", true);
            int steps = 0;
            while (Game("state").real() == 9 && steps < 20) {
                ++steps;
                game_state_block_resolve(c);
            }
            EXPECT_EQ(steps, 8) << "mode " << k.mode;
            EXPECT_NEAR(Game("drop_timer").real(), 1 - 64 / 60.0 + k.raise, 1e-12) << "mode " << k.mode;
            EXPECT_EQ(Game("last_fall_left").real(), 0) << "the pass that moves nothing still flips it";
            EXPECT_EQ(Where(c), "(3, 0)(3, 1)(4, 1)(3, 2)");
        }
        // A paused step keeps every timer.
        ForgetCalls();
        SetGame("state", 9);
        SetGame("drop_timer", 0.5);
        PauseNow(c);
        game_state_block_resolve(c);
        EXPECT_EQ(Game("drop_timer").real(), 0.5);
        EXPECT_EQ(Count("update_timer"), 0u);
        EXPECT_EQ(Count("pause_gameplay"), 1u);
    });
}

TEST_F(BlockSettlingTest, ALoneBlockZigZagsAndTheTetradFollowsIt)
{
    Play([&](ksl::Frame& c) {
        PutBlocks(c, {{3, 0}, {3, 1}, {4, 1}, {3, 20}});
        SetBlocks(c, {{3, 0}, {3, 1}, {4, 1}, {3, 20}});
        SetGame("last_fall_left", true);
        const char* path[] = {"(3, 19)", "(3, 18)", "(3, 17)", "(3, 16)"};
        for (const char* cell : path) {
            Pass(c);
            EXPECT_EQ(Where(c), std::string("(3, 0)(3, 1)(4, 1)") + cell);
            EXPECT_EQ(Game("state").real(), 9) << "a pass that moved a block";
        }
        EXPECT_EQ(Blocks(), "(3, 0) (3, 1) (4, 1) (3, 16)");
    });
}

TEST_F(BlockSettlingTest, TheFirstBlockThatCanSlideChoosesTheSideOfThePass)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> blocks;
        bool leftBefore;
        const char* after;
        double leftAfter;
    } cases[] = {
        // Scanned from the left: (1, 4) can only go right, so (5, 4), which could only go left, waits.
        {"forced right", {{1, 4}, {5, 4}}, true, "(2, 3)(5, 4)", 1},
        {"forced left", {{1, 4}, {5, 4}}, false, "(5, 3)(1, 4)", 0},
        {"odd row, column 0", {{0, 9}}, true, "(0, 8)", 1},
        {"both open, left", {{2, 10}, {4, 10}}, true, "(2, 9)(4, 9)", 0},
        {"both open, right", {{2, 10}, {4, 10}}, false, "(3, 9)(5, 9)", 1},
        {"resting on walls and blocks", {{3, 0}, {3, 1}, {2, 2}}, true, "(3, 0)(3, 1)(2, 2)", 0},
        // Rows are scanned bottom first: a block moves into the cell the one below it left.
        {"stack", {{3, 10}, {3, 11}}, false, "(4, 9)(3, 10)", 1},
    };
    Play([&](ksl::Frame& c) {
        for (const auto& k : cases) {
            WriteBoard(c, kEmptyBoard);
            for (const auto& [x, y] : k.blocks) ksl::ds_grid_set(c, Grid("grid"), x, y, 1);
            SetGame("state", 9);
            SetGame("last_fall_left", k.leftBefore);
            Pass(c);
            EXPECT_EQ(Where(c), k.after) << k.what;
            EXPECT_EQ(Game("last_fall_left").real(), k.leftAfter) << k.what;
        }
    });
}

}  // namespace
}  // namespace gametest
