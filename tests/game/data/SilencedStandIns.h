#pragma once
// The neighbours not built yet whose stand-ins raise "not implemented": runs of the whole game
// (the game-core run, the frame benchmark) silence them until their owners land.
namespace gametest {

inline constexpr const char* kSilencedStandIns[] = {"clear_particle_burst", "combo_particle_burst",
                                                     "spawn_background_geometry", "movement_particle_burst",
                                                     "set_rumble"};

}  // namespace gametest
