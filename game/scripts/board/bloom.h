#pragma once
// The bloom's work surfaces, freed by the window adaptation so that they are made again at the
// new size.
#include "game/ksl/ksl.h"

namespace bloom {

// Frees self's (a bloom_obj instance's) surf_ping and surf_pong where they exist.
void FreeWorkSurfaces(ksl::Frame& c);

}  // namespace bloom
