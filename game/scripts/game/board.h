#pragma once
// The board grid: 8 columns by 29 rows of staggered cells, row 0 at the bottom. Cell values:
// 0 empty, 1-4 a block colour, 5 wall. The grids are board_obj's.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

KSL_VAR(board_width)
KSL_VAR(board_height)
KSL_VAR(grid)
KSL_VAR(right_wall)

namespace board {
inline constexpr int kWall = 5;
// The engine's comparison tolerance for numbers.
inline constexpr double kEpsilon = 1e-05;
}  // namespace board
