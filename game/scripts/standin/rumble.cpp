// Stand-in of the gamepad rumble of the input verbs, not built yet.
#include "game/scripts/standin/standin.h"

STANDIN_NOT_IMPLEMENTED(set_rumble)

KSL_GLOBAL_SCRIPT(standin_rumble)
{
    STANDIN_BIND(set_rumble);
    return {};
}
