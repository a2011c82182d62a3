// The line check: which groups a pass finds on the staggered board, what removing a block
// does, and how a pass leaves the state.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Support/DS_Direct.h"
#include "tests/game/game/ClearingGame.h"

using ksl::Value;

namespace gametest {
namespace {

using CheckLinesTest = ClearingGame;

// Counts the coloured cells in a text made by Rows. Walls come out as '#' and open cells as '.',
// so only the digits 1 to 4 add to the number.
int BlockCount(const std::string& rows)
{
    int n = 0;
    for (char ch : rows) n += ch >= '1' && ch <= '4';
    return n;
}

// Each row of the table is one pass over an otherwise empty board. A diagonal step goes to the
// neighbour column of the row above or below: from (1, 4), an even row, up-right is (2, 5), and
// from there, an odd row, it is (2, 6). That is why "line up-right" is written with columns 2, 2
// and 1. Cells side by side in a row, or two rows apart in one column, make no line.
TEST_F(CheckLinesTest, FindsLinesAndSquaresAlongTheDiagonals)
{
    const struct {
        const char* what;
        std::initializer_list<const char*> rows;
        int cleared;  // blocks removed; every block of the board when it equals their number
        bool square;
    } cases[] = {
        {"line up-right", {"6:..1", "5:..1", "4:.1"}, 3, false},
        {"line down-right", {"6:.1", "5:..1", "4:..1"}, 3, false},
        {"two of a line", {"5:..1", "4:.1"}, 0, false},
        {"line of mixed colours", {"6:..1", "5:..2", "4:.1"}, 0, false},
        {"three on a row", {"5:..111"}, 0, false},
        {"three stacked in a column", {"8:...1", "6:...1", "4:...1"}, 0, false},
        {"square", {"2:...2", "1:...22", "0:...2"}, 4, true},
        {"the square's four as a line", {"7:...1", "6:..1", "5:..1", "4:.1"}, 4, false},
        {"line of five", {"8:...1", "7:...1", "6:..1", "5:..1", "4:.1"}, 5, false},
        {"two lines sharing a block", {"8:.1", "7:..1", "6:..1", "5:..1", "4:.1"}, 5, false},
        {"bottom cell as the lower end of a line", {"2:....3", "1:....3", "0:...3"}, 3, false},
        {"top cell on a square", {"28:...4", "27:...44", "26:...4"}, 4, true},
        {"top cell at the end of a line", {"28:...4", "27:...4", "26:..4"}, 3, false},
    };
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            // SetBlocks leaves the cells shown as '.' alone, so blocks of one case would stay for
            // the next. The empty playfield is kept here and copied back at the end of the case.
            const Value fresh = ksl::ds_grid_create(c, 8, 29);
            ksl::ds_grid_copy(c, fresh, Get(board(), "grid"));
            SetBlocks(c, k.rows);
            const std::string before = Rows(c);
            // The pass before left the state at 6 or 9 and may have raised both counters.
            // turn_cleared has to start at 0 to be compared with the count of this case alone.
            Set(game(), "state", 10);
            Set(game(), "combo", 0);
            Set(game(), "turn_cleared", 0);
            ClearCalls();
            Pass(c);

            // A block that belongs to two lines counts once: in "two lines sharing a block" both
            // lines hold (2, 6), which gives 5 and not 6.
            EXPECT_EQ(Get(game(), "turn_cleared").real(), k.cleared);
            EXPECT_EQ(int(Calls({"clear_particle_burst"}).size()), k.cleared) << "one burst a removed block";
            const std::string after = Rows(c);
            if (k.cleared == 0) {
                EXPECT_EQ(after, before);
                EXPECT_EQ(Get(game(), "state").real(), 6) << "the turn ends";
            } else {
                EXPECT_EQ(BlockCount(before) - BlockCount(after), k.cleared);
                if (k.cleared == BlockCount(before)) { EXPECT_EQ(BlockCount(after), 0) << after; }
                const std::vector<std::string> clear = Calls({"notify"});
                ASSERT_FALSE(clear.empty());
                // "clear" with the count, the score and the square flag.
                const std::string prefix = "notify(clear, " + std::to_string(k.cleared) + ", ";
                const std::string suffix = k.square ? ", true)" : ", false)";
                // The score between the count and the flag is left out of the comparison;
                // ClearScoringTest checks it.
                EXPECT_EQ(clear[0].substr(0, prefix.size()), prefix) << clear[0];
                EXPECT_EQ(clear[0].substr(clear[0].size() - suffix.size()), suffix) << clear[0];
            }
            // Both grids must agree after the pass, whether it removed blocks or not.
            EXPECT_EQ(Rows(c, "grid_copy"), after);
            // The next case starts from the empty playfield.
            ksl::ds_grid_copy(c, Get(board(), "grid"), fresh);
            // The grid is held by handle and made anew for each case, so each case has to destroy
            // its own.
            ksl::ds_grid_destroy(c, fresh);
        }
    });
}

// Follows three removed blocks through the burst calls and both grids. Prepare puts the board at
// (100, 200), so the centre block (2, 5) bursts at x = 100 + 16 - 0 - 8 = 108 and y = 200 - 20 - 8
// = 172. For (1, 4) the odd column takes one more off: 100 + 8 - 1 - 8 = 99. The order of the
// calls is part of the check.
TEST_F(CheckLinesTest, RemovedBlockIsMarkedBurstAndZeroed)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetBlocks(c, {"6:..3", "5:..3", "4:.3"});
        Pass(c);
        // px = 100 + 8x - (x mod 2) - 8, py = 200 - 4y - 8; (2, 5) is the centre, found first.
        EXPECT_EQ(Calls({"clear_particle_burst"}),
                  (std::vector<std::string>{"clear_particle_burst(108, 172, 3)",
                                            "clear_particle_burst(108, 168, 3)",
                                            "clear_particle_burst(99, 176, 3)"}));
        const int grid = Get(board(), "grid").i32(), automata = Get(board(), "automata_grid").i32();
        // The cells are read straight into a Value so that the kind can be checked too: a removed
        // cell holds a 64-bit integer zero, not just something equal to 0.
        for (const auto& [x, y] : {std::pair{1, 4}, {2, 5}, {2, 6}}) {
            Value cell, mark;
            DsGrid_Get(&cell.v, grid, x, y);
            DsGrid_Get(&mark.v, automata, x, y);
            EXPECT_EQ(cell.kind(), unsigned(KIND_INT64)) << x << ", " << y;
            EXPECT_EQ(cell.real(), 0);
            EXPECT_EQ(mark.real(), 100);
        }
        // (3, 4) is an open cell where no block was removed, so it must not carry the mark of 100.
        Value untouched;
        DsGrid_Get(&untouched.v, automata, 3, 4);
        EXPECT_EQ(untouched.real(), 0);
    });
}

// A pass that removes blocks goes to state 9, the settling state, and sets drop_timer to 2
// whatever it held. The square of four and the line of three have different colours but go in the
// same pass, so turn_cleared is 7 and a single event covers both.
TEST_F(CheckLinesTest, ClearingPassHandsBackToSettling)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Set(game(), "drop_timer", 0.7);
        SetBlocks(c, {"2:...1", "1:...11", "0:...1", "6:..2", "5:..2", "4:.2"});
        Pass(c);
        EXPECT_EQ(Get(game(), "drop_timer").real(), 2);
        EXPECT_EQ(Get(game(), "state").real(), 9);
        EXPECT_EQ(Get(game(), "turn_cleared").real(), 7);
        EXPECT_EQ(Calls({"notify"}).size(), 1u) << "no end of the turn";
        EXPECT_EQ(Calls().back(), "update_timer()");
    });
}

// Two blocks of one colour and a lone one of another make no group. The 7 put into automata_grid
// is there to show a write: a pass that reset that grid would lose it.
TEST_F(CheckLinesTest, EmptyPassWritesNoCellAndEndsTheTurn)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetBlocks(c, {"5:..1", "4:.1", "0:...2"});
        ksl::ds_grid_set(c, Get(board(), "automata_grid"), 2, 5, 7);
        const std::string grid = Rows(c), automata = Rows(c, "automata_grid");
        Pass(c);
        EXPECT_EQ(Rows(c), grid);
        EXPECT_EQ(Rows(c, "grid_copy"), grid);
        EXPECT_EQ(Rows(c, "automata_grid"), automata);
        EXPECT_EQ(Get(game(), "state").real(), 6);
        EXPECT_EQ(Calls().back(), "update_timer()");
    });
}

// The board holds a line that would clear, so the unchanged rows and the state of 10 show that the
// pause stopped the pass before its search.
TEST_F(CheckLinesTest, PausedPassChangesNothing)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        SetBlocks(c, {"6:..1", "5:..1", "4:.1"});
        const std::string before = Rows(c);
        SetPause(true);
        Pass(c);
        EXPECT_EQ(Rows(c), before);
        EXPECT_EQ(Get(game(), "state").real(), 10);
        EXPECT_EQ(Get(game(), "turn_cleared").real(), 0);
        EXPECT_EQ(Calls(), std::vector<std::string>{"pause_gameplay()"}) << "no search, no timer";
    });
}

// The function is kept in the statics of the script. The first pass has to run before it can be
// read, and the second must leave the same one in place.
TEST_F(CheckLinesTest, ClearFunctionIsMadeOnceAndKept)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c);
        Pass(c);
        const Value statics = Value::Object(VM_GetStatics(ksl_code_game_state_check_lines.functionId()));
        const Value first = Get(statics, "_clear_block_from_grid");
        Pass(c);
        EXPECT_TRUE(first == Get(statics, "_clear_block_from_grid"));
        // (x, y): 1 for a block removed from grid_copy, 0 for an empty or wall cell.
        ksl::ds_grid_set(c, Get(board(), "grid_copy"), 3, 0, 2);
        // The first call empties the cell, so the same call again finds nothing to remove and
        // gives 0. Row 0 is open only at column 3, which makes (0, 0) a wall.
        EXPECT_EQ(ksl::call(c, first, 3, 0).real(), 1);
        EXPECT_EQ(ksl::call(c, first, 3, 0).real(), 0);
        EXPECT_EQ(ksl::call(c, first, 0, 0).real(), 0) << "a wall";
    });
}

}  // namespace
}  // namespace gametest
