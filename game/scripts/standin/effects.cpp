// Stand-ins of the clear effects: the particle bursts of a removed block, of a combo and of a
// moving tetrad, and the background shapes of a clear; not implemented.
#include "game/scripts/standin/standin.h"

STANDIN_NOT_IMPLEMENTED(clear_particle_burst)
STANDIN_NOT_IMPLEMENTED(combo_particle_burst)
STANDIN_NOT_IMPLEMENTED(spawn_background_geometry)
STANDIN_NOT_IMPLEMENTED(movement_particle_burst)

KSL_GLOBAL_SCRIPT(standin_effects)
{
    STANDIN_BIND(clear_particle_burst);
    STANDIN_BIND(combo_particle_burst);
    STANDIN_BIND(spawn_background_geometry);
    STANDIN_BIND(movement_particle_burst);
    return {};
}
