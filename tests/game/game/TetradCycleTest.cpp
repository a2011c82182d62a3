// One tetrad through the runner: the controller's own frames from the new-tetrad state, a move,
// a spin and a hard drop given through the input object between frames, the landing and the
// settling, up to the line check.
#include <string>
#include <vector>

#include "tests/game/game/TetradGame.h"

using ksl::Value;

KSL_VAR(state)
KSL_VAR(block_queue)
KSL_VAR(game_mode)
KSL_VAR(delta_t)

namespace {
gametest::TetradCalls* g_cycleCalls = nullptr;
}  // namespace

// Placed after the controller and the board: the first frame runs the new-tetrad state with a
// known queue, the neighbours' functions recording.
KSL_OBJECT_EVENT(tetradcycle_setup, Create, 0)
{
    gametest::RecordNeighbours(c, g_cycleCalls);
    const Value game = obj::game_obj;
    const Value queue = ksl::at(game, v::block_queue);
    ksl::ds_list_clear(c, queue);
    for (int colour : {1, 2, 3, 4, 4, 4, 4, 4}) ksl::ds_list_add(c, queue, colour);
    ksl::at(game, v::game_mode) = 0;
    ksl::at(game, v::state) = 6;
}

// After the controller's Begin Step: frames of exactly 1/60 s (the harness's clock stands still).
KSL_OBJECT_EVENT(tetradcycle_setup, Step, 1) { ksl::at(Value(obj::game_obj), v::delta_t) = 1 / 60.0; }

namespace gametest {
namespace {

constexpr int kMoveLeft = 4, kHardDrop = 6, kSpinRight = 7;

class TetradCycleTest : public TetradGame {
protected:
    void SetUp() override
    {
        ControllerGame::SetUp();
        gameAssets = true;  // the board draws the game's sprites
        // The test sets the verb states itself.
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
        Place(obj::game_obj);
        Place(obj::board_obj);
        Place(AddObject("tetradcycle_setup"));
        g_cycleCalls = &calls;
    }
};

TEST_F(TetradCycleTest, MoveSpinAndHardDropUpToTheLineCheck)
{
    std::vector<int> states;
    std::string board, blocks;
    double turnScored = -1;
    std::vector<double> stats;
    Run(60, [&](ksl::Frame& c, int frame) {
        const int state = Game("state").i32();
        if (states.empty() || states.back() != state) states.push_back(state);
        // The verbs of the next frame.
        if (frame == 1) Press(c, {kMoveLeft});
        else if (frame == 2) Press(c, {kSpinRight});
        else if (frame == 3) Press(c, {kHardDrop});
        else Press(c, {});
        if (state == 10 && board.empty()) {
            board = ReadBoard(c);
            blocks = Blocks();
            turnScored = Game("turn_scored").real();
            const Value counters = Game("game_stats");
            for (int i = 0; i < 8; ++i) stats.push_back(Value(counters[i]).real());
            // Nothing more of the turn here: the end-of-game state does nothing.
            SetGame("state", 12);
        }
    });
    EXPECT_EQ(states, (std::vector<int>{7, 8, 9, 10, 12})) << "from 6 in the first frame";
    // The spin turned the colours 1 2 3 4 of blocks 0 to 3 into 3 1 4 2; the tetrad landed
    // with its bottom block on row 1, and settling let the blocks slide into the bottom corner.
    EXPECT_EQ(board, Board(R"(
        ###.####
        ###..###
        ##...###
        ##....##
        #.....##
        #......#
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        ........
        .......#
        #......#
        #.....##
        ##....##
        ##.2.###
        ###14###
        ###3####
    )"));
    EXPECT_EQ(blocks, "(3, 0) (3, 1) (4, 1) (3, 2)");
    EXPECT_EQ(turnScored, 13) << "12 cells dropped and the pass that locked";
    EXPECT_EQ(stats, (std::vector<double>{0, 0, 0, 0, 0, 0, 1, 0})) << "one landing";
    EXPECT_EQ(Events(), std::vector<std::string>{"block_hit"});
    EXPECT_EQ(Count("play_drop_audio"), 1u);
}

}  // namespace
}  // namespace gametest
