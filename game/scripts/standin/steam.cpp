// Stand-in of the platform scripts: the commit hook called after every write of the game's
// files does nothing on this platform.
#include "game/ksl/ksl.h"

KSL_VAR(nintendo_save)

KSL_SCRIPT(standin_nintendo_save) { return {}; }

KSL_GLOBAL_SCRIPT(standin_steam)
{
    c.global()[v::nintendo_save] = c.method(ksl_Script_standin_nintendo_save, c.self().get());
    return {};
}
