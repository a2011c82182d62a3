// The line check state. Empty until clearing and scoring are built.
#include "game/scripts/game/game.h"

KSL_SCRIPT_DECLARED(game_state_check_lines) { return {}; }
