// One step of a particle system: ageing and spawning, motion, looks, then the emitters' streams.
#include <algorithm>
#include <cmath>

#include "runner/Base/Common.h"
#include "runner/Base/Profiler.h"
#include "runner/Graphics/Colour.h"
#include "runner/Particle/Particle_Internal.h"
#include "runner/Code/ScriptError.h"

namespace {
// Moves particle systems forward by a step. AgeAndSpawn comes first and compacts the particle
// list, so Move and Looks see survivors and newcomers but no dead particles. The emitters' streams
// come last, so what they add keeps its birth state until the next step. Particle types are looked
// up by number at each use, which means a changed type affects particles already in flight.
constexpr float kPi = 3.1415927f;
constexpr float kRadians = kPi / 180.0f;

// A chance of one in n for negative numbers, else the number itself.
int32_t SpawnCount(int32_t number)
{
    if (number >= 0) return number;
    // For -4 the random value is scaled to 0..4 and truncated, so a quarter of the draws give 0
    // and spawn one particle.
    return int32_t(Random_Real(1.0) * double(-number)) == 0 ? 1 : 0;
}

// Rises from 0 to 2 and falls back to 0 as w runs from 0 to 4. Callers subtract 1 to get a swing
// between -1 and 1.
float Triangle(float w) { return w > 2 ? 4 - w : w; }

// Answers whether a particle tried to spawn its own type; that particle spawns nothing.
bool AgeAndSpawn(int32_t index, ParticleSystem* system)
{
    bool selfSpawn = false;
    // The count is read again each time: particles spawned here are aged in the same pass.
    for (int32_t i = 0; i < system->particleCount; ++i) {
        // Fetched by index in each round, because spawning can grow the vector while the loop
        // runs.
        Particle* p = system->particles[size_t(i)].get();
        ++p->age;
        const ParticleType* t = ParticleType_Get(p->type);
        // Death is tested before the step spawn, so a particle in its last step spawns its death
        // type and not its step type.
        if (p->age >= p->life) {
            // Just a mark: the particle keeps its slot until the second loop, so indexes do not
            // shift during this one.
            p->alive = 0;
            if (t && t->deathNumber != 0) {
                const int32_t n = SpawnCount(t->deathNumber);
                if (n > 0) ParticleSystem_CreateParticles(index, p->x, p->y, t->deathType, n);
            }
        } else if (t && t->stepNumber != 0) {
            // New particles join this same pass, so a type that spawned itself could keep the loop
            // from ending.
            if (t->stepType == p->type) {
                selfSpawn = true;
                continue;
            }
            const int32_t n = SpawnCount(t->stepNumber);
            if (n > 0) ParticleSystem_CreateParticles(index, p->x, p->y, t->stepType, n);
        }
    }
    int32_t live = 0;
    for (int32_t i = 0; i < system->particleCount; ++i) {
        Particle* p = system->particles[size_t(i)].get();
        if (!p->alive) continue;
        // Survivors are copied down in order over the dead. With alive, dead, alive, slot 2 is
        // copied to slot 1 and the count becomes 2; the vector itself is not shortened.
        if (i != live) *system->particles[size_t(live)] = *p;
        ++live;
    }
    system->particleCount = live;
    return selfSpawn;
}

void Move(Particle& p, const ParticleType& t)
{
    // Held at zero, so a negative increment brings a particle to rest and does not reverse it.
    p.speed = std::max(0.0f, p.speed + t.speedIncrement);
    p.direction += t.directionIncrement;
    p.angle += t.angleIncrement;
    if (t.gravityAmount != 0) {
        const float g = t.gravityAmount, gd = t.gravityDirection * kRadians, d = p.direction * kRadians;
        // Velocity and gravity are added as vectors. Angles run anticlockwise while y grows
        // downwards, hence the minus signs in v. Speed 3 at direction 0 with gravity 4 at 270
        // gives h = 3, v = 4, so speed 5 and direction about 307.
        const float h = std::cos(d) * p.speed + std::cos(gd) * g;
        const float v = -std::sin(d) * p.speed - std::sin(gd) * g;
        if (h == 0) {
            // Straight up or down; with no motion at all the direction stays.
            if (v > 0) p.direction = 270;
            else if (v < 0) p.direction = 90;
        } else {
            const float a = std::atan2(v, h) * 180.0f / kPi;
            // Turns the downward-positive angle of atan2 back into an anticlockwise one: h = 1, v
            // = 1 gives a = 45 and direction 315.
            p.direction = a > 0 ? 360 - a : -a;
        }
        p.direction -= std::floor(p.direction / 360) * 360;
        p.speed = std::sqrt(h * h + v * v);
    }
    // Wiggle works on copies, so it sways the path without building up in the stored speed and
    // direction.
    float s = p.speed, d = p.direction;
    // One swing takes 24 steps: with phase 0, age 0 gives -1, age 6 gives 0 and age 12 gives +1
    // times the wiggle. The phase shifts particles against each other.
    if (t.directionWiggle != 0) d += (Triangle(float((p.age + 3 * p.phase) % 24) / 6) - 1) * t.directionWiggle;
    if (t.speedWiggle != 0) s += (Triangle(float((p.age + 4 * p.phase) % 20) / 5) - 1) * t.speedWiggle;
    const float r = d * kRadians;
    p.x += std::cos(r) * s;
    p.y -= std::sin(r) * s;
}

void Looks(Particle& p, const ParticleType& t)
{
    p.size = std::max(0.0f, p.size + t.sizeIncrement);
    if (p.age >= 1 && p.life >= 1) {
        const uint32_t c0 = uint32_t(t.colours[0]), c1 = uint32_t(t.colours[1]), c2 = uint32_t(t.colours[2]);
        if (t.colourMode == PT_COLOUR_TWO) {
            p.colour = Colour_Merge(c0, c1, std::min(1.0f, float(p.age) / float(p.life)));
        } else if (t.colourMode == PT_COLOUR_THREE) {
            // Runs from 0 to 2 over the life, with the middle colour at 1. At age 15 of 20 it is
            // 1.5, halfway from the second colour to the third.
            const float m = std::min(2.0f, 2.0f * float(p.age) / float(p.life));
            p.colour = m < 1 ? Colour_Merge(c0, c1, m) : Colour_Merge(c1, c2, m - 1);
        }
    } else {
        p.colour = Particle_StartColour(t);
    }
    const float m = p.life < 1 ? 1.0f : 2.0f * float(p.age) / float(p.life);
    // Two straight ramps that meet at the middle alpha at half life. A life below 1 gives m = 1
    // and so the middle alpha.
    p.alpha = m < 1 ? (1 - m) * t.alpha[0] + m * t.alpha[1] : (m - 1) * t.alpha[2] + (2 - m) * t.alpha[1];
}

void Streams(int32_t index, ParticleSystem* system)
{
    for (size_t k = 0; k < system->emitters.size(); ++k) {
        const ParticleEmitter* e = system->emitters[k].get();
        // Destroyed emitters may leave null slots, and k must stay the emitter's own number. A
        // negative stream number passes this test too.
        if (e && e->alive && e->streamNumber != 0)
            ParticleEmitter_Burst(index, int32_t(k), e->streamType, e->streamNumber);
    }
}
}  // namespace

void ParticleSystem_Update(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return;
    const bool selfSpawn = AgeAndSpawn(index, system);
    for (int32_t i = 0; i < system->particleCount; ++i) {
        Particle& p = *system->particles[size_t(i)];
        // Particles whose type is gone still age and die, but they stay in place and keep their
        // looks.
        if (const ParticleType* t = ParticleType_Get(p.type)) {
            Move(p, *t);
            Looks(p, *t);
        }
    }
    Streams(index, system);
    // Raised once the pass is complete, so that no system is left half updated.
    if (selfSpawn) VM_Error("Error: a particle cannot spawn another of the same type");
}

void ParticleSystem_UpdateAll()
{
    const ProfilerScope phase(kProfilePhase, kPhase_ParticleSystem_UpdateAll);
    auto& table = ParticleSystem_Table();
    for (size_t k = 0; k < table.size(); ++k)
        if (table[k] && table[k]->automaticUpdate) ParticleSystem_Update(int32_t(k));
}
