#pragma once
// The falling tetrad and what its states share: the record of four [column, row] blocks (0
// bottom, 1 left, 2 right, 3 top of the diamond; the colours live in the board's grid at those
// cells), the controller's and the board's variables they use, the input verbs, and the steps
// of one falling frame (spin, sideways move, gravity).
#include <array>

#include "game/data/InputVerbs.h"
#include "game/scripts/game/board.h"
#include "game/scripts/game/game.h"
#include "game/scripts/util/event_bus.h"

KSL_VAR(tetrad)
KSL_VAR(tetrad_copy)
KSL_VAR(drop_timer)
KSL_VAR(dropping)
KSL_VAR(slack)
KSL_VAR(slack_t)
KSL_VAR(slack_count)
KSL_VAR(last_fall_left)
KSL_VAR(impossible_drop_timer)
KSL_VAR(block_deck)
KSL_VAR(block_queue)
KSL_VAR(game_stats)
KSL_VAR(level)
KSL_VAR(turn_scored)
KSL_VAR(fall_spd)
KSL_VAR(move_spd)
KSL_VAR(success)
KSL_VAR(grid_copy)
KSL_VAR(future_grid)
KSL_VAR(moved_grid)
KSL_VAR(automata_grid)
KSL_VAR(board_offset_x)
KSL_VAR(board_offset_y)
KSL_VAR(pressed)
KSL_VAR(hold)
KSL_VAR(mode)
// Other script files' functions, called through their globals.
KSL_VAR(check_for_pause_gameplay)
KSL_VAR(pause_gameplay)
KSL_VAR(update_timer)
KSL_VAR(update_stat)
KSL_VAR(increment_stat)
KSL_VAR(record_score)
KSL_VAR(get_game_mode_name)
KSL_VAR(set_rumble)
KSL_VAR(play_move_audio)
KSL_VAR(play_drop_audio)
KSL_VAR(perform_soundtest)
KSL_VAR(movement_particle_burst)

KSL_DECLARE_SCRIPT(update_future_grid)
KSL_DECLARE_SCRIPT(get_neighbor_x)
KSL_DECLARE_SCRIPT(format_board)

namespace tetrad {

// Plain ints, not enumerations: a script value takes an enumerator as a truth value.
// Game modes.
inline constexpr int kEndless = 1, kRelaxed = 3, kRush = 4, kImpossible = 5;

inline constexpr int kBlocks = 4;
// Lock delay in sixtieths of a second, and the spins that may restart it.
inline constexpr double kSlackTime = 12;
inline constexpr int kSlackCount = 10, kImpossibleSlackCount = 4;

struct Block {
    int x, y;
};
using Blocks = std::array<Block, kBlocks>;

// The record's blocks as numbers.
Blocks Read(const ksl::Value& record);
// The blocks written into self's record in place, as record[i][0] = x and record[i][1] = y
// are: the arrays are the record's own, so the two records never share one.
void Write(ksl::Frame& c, const ksl::Var& record, const Blocks& blocks);

inline double Cell(ksl::Frame& c, const ksl::Value& grid, int x, int y) { return ksl::ds_grid_get(c, grid, x, y).real(); }

// A cell a block may enter: on the board and empty in the grid.
bool Free(ksl::Frame& c, const ksl::Value& grid, int width, int x, int y);

// The pass interval of the impossible mode's level (the absolute level, at most 15).
ksl::Value ImpossibleDropTime(ksl::Frame& c);

// The pause check of the play states: true when the step paused (the caller ends it).
bool Paused(ksl::Frame& c);

// The end of a game after its notifications: records the score, shows the end-of-game card
// (made only when none exists; a new one is marked a success when won), sets the audio object's
// state and enters the gameplay end.
void EndGame(ksl::Frame& c, bool won, int audioState);

// The steps of one falling frame, with the controller as self and grid_copy fresh from grid.
void Spin(ksl::Frame& c);
void SidewaysMove(ksl::Frame& c);
void Gravity(ksl::Frame& c);

}  // namespace tetrad
