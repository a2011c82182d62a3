#pragma once
// Particle system, type and emitter built-ins.

// Registers the group in its fixed order.
void InitParticleFunctions();
