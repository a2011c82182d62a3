// Stand-in of the platform scripts: the commit hook called after every write of the game's
// files and the console-account hook, both doing nothing on this platform.
#include "game/scripts/standin/standin.h"

KSL_VAR(nintendo_save)
KSL_VAR(init_nintendo)

KSL_SCRIPT(standin_nintendo_save) { return {}; }
KSL_SCRIPT(standin_init_nintendo) { return {}; }

KSL_GLOBAL_SCRIPT(standin_steam)
{
    c.global()[v::nintendo_save] = c.method(ksl_Script_standin_nintendo_save, c.self().get());
    standin::BindUnlessBound(c, "init_nintendo", v::init_nintendo, ksl_Script_standin_init_nintendo);
    return {};
}
