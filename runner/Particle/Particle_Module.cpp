// The particle module's start and end.
#include "runner/Particle/Particle_Draw.h"
#include "runner/Particle/Particle_Internal.h"

// Destroys all types and systems; shutdown also zeroes the emitter count and lets go of the shape
// textures and images.
void Particle_ResetAll()
{
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particle_Shutdown()
{
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    g_ParticleEmittersLive = 0;
    Particle_FreeShapeTextures();
    Particle_ForgetShapeImages();
}
