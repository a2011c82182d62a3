// The line check, state 10. One pass searches the board for lines of three and squares of four
// of one colour along the staggered diagonals and removes every group it finds at once. A pass
// that removed blocks scores them and hands back to settling, so the blocks above fall and the
// board is searched again; the first pass that finds nothing ends the tetrad's turn.
#include <cmath>
#include <vector>

#include "game/data/GameStates.h"
#include "game/data/GameStats.h"
#include "game/ksl/Grids.h"
#include "game/scripts/game/board.h"
#include "game/scripts/game/clearing.h"

using game::CallGlobal;
using ksl::Value;

KSL_VAR(grid_copy)
KSL_VAR(automata_grid)
KSL_VAR(drop_timer)
KSL_VAR(_clear_block_from_grid)
KSL_VAR(check_for_pause_gameplay)
KSL_VAR(pause_gameplay)
KSL_VAR(update_timer)
KSL_VAR(clear_particle_burst)
KSL_DECLARE_SCRIPT(get_neighbor_x)

namespace {
constexpr int kEmpty = 0;
// The settling state lowers it by 8 a second: its first pass waits a quarter of a second.
constexpr double kSettleDelay = 2;
constexpr double kClearedMark = 100;

bool IsBlock(const Value& cell) { return !(cell == Value(kEmpty)) && !(cell == Value(board::kWall)); }

Value Cell(const Value& grid, int x, int y)
{
    Value out;
    DsGrid_Get(&out.v, grid.i32(), x, y);
    return out;
}

void SetCell(const Value& grid, int x, int y, const Value& value) { DsGrid_Set(grid.i32(), x, y, &value.v); }

// The board instance's room position (built-in variables of the instance).
void BoardPosition(Value* x, Value* y)
{
    CInstance* board = Instance_GetFirst(obj::board_obj);
    if (!board) {
        VM_Error("Unable to find any instance for object index '%d'", obj::board_obj);
        return;
    }
    Variable_GetBuiltin(board, Variable_FindBuiltin("x"), ARRAY_NO_INDEX, &x->v);
    Variable_GetBuiltin(board, Variable_FindBuiltin("y"), ARRAY_NO_INDEX, &y->v);
}
}  // namespace

// (x, y): removes the block at (x, y) from grid_copy, marks it on the background animation and
// bursts it; 1 when a block was there, else 0. A block shared by two groups is found empty the
// second time, so it is counted and burst once.
KSL_BOUND_FUNCTION(game_state_check_lines, _clear_block_from_grid,
                   "ksl_Script_anon__clear_block_from_grid_ksl_Script_game_state_check_lines")
{
    const Value board = obj::board_obj;
    const double fx = c.arg(0).real(), fy = c.arg(1).real();
    const int x = int(fx), y = int(fy);
    const Value copy = ksl::at(board, v::grid_copy);
    const Value colour = Cell(copy, x, y);
    if (!IsBlock(colour)) return 0;
    SetCell(ksl::at(board, v::automata_grid), x, y, Value(kClearedMark));
    // Odd rows sit half a cell left of even ones.
    Value boardX, boardY;
    BoardPosition(&boardX, &boardY);
    const Value px = boardX + Value(8 * fx - std::fmod(fx, 2.0) - 8);
    const Value py = boardY - Value(4 * fy + 8);
    CallGlobal(c, v::clear_particle_burst, px, py, colour);
    SetCell(copy, x, y, Value::Int64(0));
    return 1;
}

KSL_SCRIPT_DECLARED(game_state_check_lines)
{
    if (bool(CallGlobal(c, v::check_for_pause_gameplay))) {
        CallGlobal(c, v::pause_gameplay);
        return {};
    }
    // Made on the first pass of the program and kept for its whole run.
    if (!c.statics()[v::_clear_block_from_grid].exists())
        c.statics()[v::_clear_block_from_grid] = c.method(ksl_Script_anon_game_state_check_lines__clear_block_from_grid);
    const Value clear = c.statics()[v::_clear_block_from_grid];

    const Value board = obj::board_obj;
    const Value grid = ksl::at(board, v::grid), copy = ksl::at(board, v::grid_copy);
    const int height = ksl::at(board, v::board_height).i32(), width = ksl::at(board, v::board_width).i32();
    const Value before = Value(c.self()[v::game_stats])[stats::cleared];
    bool nothingFound = true, square = false;
    int cleared = 0;
    ksl::ds_grid_copy(c, copy, grid);

    // The search reads grid as it stood at the start of the pass; removals go to grid_copy.
    std::vector<Value> cells(size_t(width > 0 && height > 0 ? width * height : 0));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) cells[size_t(i + j * width)] = Cell(grid, i, j);
    const auto at = [&](int i, int j) -> const Value& { return cells[size_t(i + j * width)]; };
    const Value wall = board::kWall;
    const auto removeAll = [&](std::initializer_list<std::pair<int, int>> blocks) {
        nothingFound = false;
        for (const auto& [bx, by] : blocks) cleared += ksl::call(c, clear, bx, by).i32();
    };

    for (int j = 0; j + 1 < height; ++j) {
        // The neighbour columns are a row's fixed offsets from the cell's own column.
        const int left = get_neighbor_x(c, 0, j, -1).i32(), right = get_neighbor_x(c, 0, j, 1).i32();
        for (int i = 0; i < width; ++i) {
            const Value& centre = at(i, j);
            if (!IsBlock(centre)) continue;
            const int lx = i + left, rx = i + right;
            const Value& a = lx >= 0 ? at(lx, j + 1) : wall;
            const Value& b = rx < width ? at(rx, j + 1) : wall;
            const Value& t = j + 2 < height ? at(i, j + 2) : wall;
            if (centre == a && a == b && b == t) {
                removeAll({{i, j}, {lx, j + 1}, {rx, j + 1}, {i, j + 2}});
                square = true;
            }
            if (j < 1) continue;
            const Value& d = lx >= 0 ? at(lx, j - 1) : wall;
            const Value& e = rx < width ? at(rx, j - 1) : wall;
            if (centre == a && centre == e) removeAll({{i, j}, {lx, j + 1}, {rx, j - 1}});
            if (centre == b && centre == d) removeAll({{i, j}, {rx, j + 1}, {lx, j - 1}});
        }
    }

    c.self()[v::turn_cleared] += Value(cleared);
    if (cleared > 0) clearing::ScoreClear(c, cleared, square);
    clearing::FollowSong(c, before);
    if (nothingFound) {
        clearing::EndTurn(c);
    } else {
        ksl::ds_grid_copy(c, grid, copy);
        c.self()[v::drop_timer] = kSettleDelay;
        c.self()[v::state] = game_state::block_resolve;
    }
    CallGlobal(c, v::update_timer);
    return {};
}
