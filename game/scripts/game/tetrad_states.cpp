// The tetrad states: new tetrad, falling tetrad, block hit and block settling. Empty until the
// tetrad cycle is built.
#include "game/scripts/game/game.h"

KSL_SCRIPT_DECLARED(game_state_new_tetrad) { return {}; }
KSL_SCRIPT_DECLARED(game_state_falling_tetrad) { return {}; }
KSL_SCRIPT_DECLARED(game_state_block_hit) { return {}; }
KSL_SCRIPT_DECLARED(game_state_block_resolve) { return {}; }
