// Stand-in of the board's effects of a moving tetrad: its particle burst, not built yet.
#include "game/scripts/standin/standin.h"

STANDIN_NOT_IMPLEMENTED(movement_particle_burst)

KSL_GLOBAL_SCRIPT(standin_movement_effects)
{
    STANDIN_BIND(movement_particle_burst);
    return {};
}
