// Binds the game-state scripts, each under its final name, run by game_obj's Step with the
// controller as self. The scripts themselves live in the flow, tetrad and line-check files.
#include "game/scripts/game/game.h"

KSL_GLOBAL_SCRIPT(game_states)
{
#define PRISMVALE_BIND_STATE(name, number) c.global()[v::name] = c.method(ksl_Script_##name, c.self().get());
    PRISMVALE_GAME_STATES(PRISMVALE_BIND_STATE)
#undef PRISMVALE_BIND_STATE
    return {};
}
