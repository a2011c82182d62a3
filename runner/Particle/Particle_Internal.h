#pragma once
// What the particle files share: the system table and the live-emitter count.
#include <memory>
#include <vector>

#include "runner/Particle/Particle.h"

std::vector<std::unique_ptr<ParticleSystem>>& ParticleSystem_Table();
// Emitters made minus emitters destroyed, over every system.
extern int32_t g_ParticleEmittersLive;
// Frees the particles and emitters and resets the settings; the element and the persistent
// flag stay.
void ParticleSystem_Reset(ParticleSystem* system);
void Particle_FreeShapeTextures();
// A new particle's colour under the type's colour mode (random modes draw).
uint32_t Particle_StartColour(const ParticleType& type);
