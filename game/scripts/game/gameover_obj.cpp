// The end-of-game title card, so far only what the game's end needs of it: whether the game
// was won (a finished game or rush) rather than lost.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

KSL_VAR(success)

KSL_OBJECT_EVENT(gameover_obj, Create, 0) { c.self()[v::success] = false; }
