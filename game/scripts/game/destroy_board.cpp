#include "game/scripts/game/board.h"

KSL_VAR(destroy_board)

// Ends a game's board: the two particle objects and the board object, where present; their own
// destroy and clean-up events run.
KSL_SCRIPT(destroy_board)
{
    for (const int32_t object : {obj::block_clear_particle_obj, obj::background_particle_obj, obj::board_obj}) {
        if (!ksl::instance_exists(c, object)) continue;
        for (auto _ : ksl::With(c, object)) ksl::instance_destroy(c);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(destroy_board)
{
    c.global()[v::destroy_board] = c.method(ksl_Script_destroy_board, c.self().get());
    return {};
}
