// The game-state scripts, each under its final name, run by game_obj's Step with the controller
// as self. They are empty until the game's start, play and flow states fill them.
#include "game/scripts/game/game.h"

#define PRISMVALE_DEFINE_STATE(name) \
    KSL_SCRIPT_DECLARED(name) { return {}; }
PRISMVALE_GAME_STATES(PRISMVALE_DEFINE_STATE)
#undef PRISMVALE_DEFINE_STATE

KSL_GLOBAL_SCRIPT(game_states)
{
#define PRISMVALE_BIND_STATE(name) c.global()[v::name] = c.method(ksl_Script_##name, c.self().get());
    PRISMVALE_GAME_STATES(PRISMVALE_BIND_STATE)
#undef PRISMVALE_BIND_STATE
    return {};
}
