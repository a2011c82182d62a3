// The flow states: title start, main menu, gameplay start, intro pause, gameplay end and exit,
// pause and end of game. Empty until the game flow is built.
#include "game/scripts/game/game.h"

KSL_SCRIPT_DECLARED(game_state_title_start) { return {}; }
KSL_SCRIPT_DECLARED(game_state_mainmenu) { return {}; }
KSL_SCRIPT_DECLARED(game_state_gameplay_start) { return {}; }
KSL_SCRIPT_DECLARED(game_state_intro_pause) { return {}; }
KSL_SCRIPT_DECLARED(game_state_gameplay_end) { return {}; }
KSL_SCRIPT_DECLARED(game_state_gameplay_exit) { return {}; }
KSL_SCRIPT_DECLARED(game_state_pause) { return {}; }
KSL_SCRIPT_DECLARED(game_state_endgame) { return {}; }
