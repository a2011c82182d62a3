// The landing preview: where the falling tetrad would come to rest if it kept falling straight
// down, with its colours, in the board's future_grid.
#include "game/scripts/game/tetrad.h"

using ksl::Value;

KSL_VAR(update_future_grid)

// With the controller as self and grid_copy equal to grid. Only the bottom block is tested:
// the diamond moves as one, and the hexagon's walls stop the others wherever it stops.
KSL_SCRIPT_DECLARED(update_future_grid)
{
    const Value board = obj::board_obj;
    const Value copy = ksl::at(board, v::grid_copy), future = ksl::at(board, v::future_grid);
    const int width = ksl::at(board, v::board_width).i32(), height = ksl::at(board, v::board_height).i32();
    const tetrad::Blocks blocks = tetrad::Read(c.self()[v::tetrad]);
    tetrad::Blocks preview = blocks;
    ksl::ds_grid_clear(c, future, 0);
    for (int pass = 0; pass < height; ++pass) {
        const tetrad::Block& bottom = preview[0];
        if (!tetrad::Free(c, copy, width, bottom.x, bottom.y - 2)) break;
        for (tetrad::Block& block : preview) block.y -= 2;
    }
    for (int i = 0; i < tetrad::kBlocks; ++i)
        ksl::ds_grid_set(c, future, preview[i].x, preview[i].y, ksl::ds_grid_get(c, copy, blocks[i].x, blocks[i].y));
    return {};
}

KSL_GLOBAL_SCRIPT(update_future_grid)
{
    c.global()[v::update_future_grid] = c.method(ksl_Script_update_future_grid, c.self().get());
    return {};
}
