#pragma once
// What the particle objects and the bursts share: the game's particle types (globals made by
// particle_type_globals) and the emitter objects' variables.
#include "game/scripts/util/controller.h"

KSL_VAR(block_clear_part1)
KSL_VAR(block_clear_part2)
KSL_VAR(tutorial_part)
KSL_VAR(background_part2)
KSL_VAR(background_part3)
KSL_VAR(background_part4)
KSL_VAR(background_part5)
// The emitter objects' own: their system, their emitter, the palette colour last applied.
KSL_VAR(sys)
KSL_VAR(part_emit)
KSL_VAR(part_color)
KSL_VAR(UpdateColor)
// The controller's.
KSL_VAR(color)
KSL_VAR(user_settings)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(foreground_partsys)
KSL_VAR(background_partsys)
