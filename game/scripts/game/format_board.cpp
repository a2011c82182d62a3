#include <cmath>

#include "game/scripts/game/board.h"

using ksl::Value;

KSL_VAR(format_board)

// With board_obj as self: writes walls into grid around the hexagonal playfield (169 open
// cells, centre column 3). It only ever writes walls, so the caller clears the grid first.
KSL_SCRIPT(format_board)
{
    const int width = c.self()[v::board_width].i32(), height = c.self()[v::board_height].i32();
    const Value grid = c.self()[v::grid];
    constexpr int kCentre = 3;
    for (int i = 0; i < height; ++i) {
        // Even rows sit half a cell right of odd ones: their last column lies outside.
        if (std::fabs(std::fmod(double(i), 2.0)) <= board::kEpsilon)
            ksl::ds_grid_set(c, grid, width - 1, i, board::kWall);
        for (int j = 0; j < width; ++j) {
            const int bottomLeft = kCentre - i / 2, bottomSpan = i + 1;
            if (j < bottomLeft || j >= bottomLeft + bottomSpan) ksl::ds_grid_set(c, grid, j, i, board::kWall);
            const int rightWall = (height - i) / 2 + kCentre;
            c.self()[v::right_wall] = rightWall;
            if (j > rightWall || j <= rightWall - (height - i)) ksl::ds_grid_set(c, grid, j, i, board::kWall);
        }
    }
    return {};
}

KSL_GLOBAL_SCRIPT(format_board)
{
    c.global()[v::format_board] = c.method(ksl_Script_format_board, c.self().get());
    return {};
}
