#include <cmath>

#include "game/scripts/game/board.h"

KSL_VAR(get_neighbor_x)

// (x, y, side): the column of the neighbour of (x, y) on the row above or below, side -1 left
// or 1 right. Even rows sit half a cell to the right of odd ones, so their neighbours are x and
// x + 1, an odd row's x - 1 and x. Not clamped: callers test the column.
KSL_SCRIPT(get_neighbor_x)
{
    const double x = c.arg(0).real(), y = c.arg(1).real(), side = c.arg(2).real();
    const double even = std::fabs(std::fmod(y, 2.0)) <= board::kEpsilon ? 1 : 0;
    return x + even + side - (side > 0 ? 1 : 0);
}

KSL_GLOBAL_SCRIPT(get_neighbor_x)
{
    c.global()[v::get_neighbor_x] = c.method(ksl_Script_get_neighbor_x, c.self().get());
    return {};
}
