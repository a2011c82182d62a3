// Making particles: ranges, start colours, single creations and the emitters' bursts.
#include <cmath>

#include "runner/Base/Common.h"
#include "runner/Graphics/Colour.h"
#include "runner/Particle/Particle_Internal.h"
#include "runner/Platform/Console.h"

namespace {
// Makes particles from the ranges of their type, either at a given point or scattered over an
// emitter's region. Every creation ends in CreateOne, which takes the next slot after
// particleCount and draws the starting values at random. A burst picks a point of the unit square
// by shape and distribution, scales it to the region and creates one particle there. Random
// numbers are drawn in a fixed order, so reordering or adding draws changes the results that
// follow. Destroyed emitters stay in the list as dead records until ParticleEmitter_Create reuses
// their slots.
float Real1() { return float(Random_Real(1.0)); }

}  // namespace

uint32_t Particle_StartColour(const ParticleType& t)
{
    const int32_t* c = t.colours;
    switch (t.colourMode) {
    case PT_COLOUR_RGB: {
        // The bounds lie in pairs, 0 and 1 for red, 2 and 3 for green, 4 and 5 for blue. Bounds
        // 100 and 200 with a draw of 0.999 give 199.9, cut to 199.
        const auto channel = [c](int k) { return uint8_t(int32_t(Particle_RandomRange(float(c[k]), float(c[k + 1]), 0))); };
        // Drawn in separate steps because the order in which call arguments are evaluated is not
        // fixed.
        const uint8_t r = channel(0), g = channel(2), b = channel(4);
        return RGBTriple_ToColour(RGBTriple_Set(r, g, b));
    }
    case PT_COLOUR_HSV: {
        const auto channel = [c](int k) { return float(int32_t(Particle_RandomRange(float(c[k]), float(c[k + 1]), 0))); };
        const float h = channel(0), s = channel(2), v = channel(4);
        return HSVTriple_ToColour(HSVTriple_Set(h, s, v));
    }
    // A single random number is the merge factor for the two colours.
    case PT_COLOUR_MIX: return Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), Real1());
    // The one, two and three colour modes all start from the first colour.
    default: return uint32_t(c[0]);
    }
}

namespace {

// The next slot's record, made fresh; the system and type were checked by the caller.
void CreateOne(ParticleSystem* system, float x, float y, int32_t typeIndex, const ParticleType& t)
{
    // Grows by 100 slots at a time: with 100 of 100 in use the list becomes 200 long. The new
    // slots are null until first used.
    if (int32_t(system->particles.size()) <= system->particleCount)
        system->particles.resize(size_t(system->particleCount) + 100);
    std::unique_ptr<Particle>& slot = system->particles[size_t(system->particleCount++)];
    // A record left by an earlier particle is reset whole, so its age and other values do not
    // carry over, and its memory is reused.
    if (slot) *slot = Particle{};
    else slot = std::make_unique<Particle>();
    Particle& p = *slot;
    p.alive = 1;
    p.type = typeIndex;
    p.x = x, p.y = y;
    p.speed = Particle_RandomRange(t.speedMin, t.speedMax, 0);
    p.direction = Particle_RandomRange(t.directionMin, t.directionMax, 0);
    p.angle = Particle_RandomRange(t.angleMin, t.angleMax, 0);
    // The fraction is dropped: 10 to 20 with a draw of 0.99 gives 19. A life below 1 is possible,
    // and ParticleSystem_Draw passes over such particles.
    p.life = int32_t(Particle_RandomRange(float(t.lifeMin), float(t.lifeMax), 0));
    p.colour = Particle_StartColour(t);
    p.alpha = t.alpha[0];
    p.size = Particle_RandomRange(t.sizeMin, t.sizeMax, 0);
    // Without a random start no number is drawn, so this flag also shifts the random sequence.
    p.frameOffset = t.randomStart ? Random_Int(10000) : 0;
    p.phase = Random_Int(100000);
}

// The system, or null after the creation's message.
ParticleSystem* CreationTarget(int32_t index, int32_t type, const ParticleType** outType)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) {
        Log_Printf("part_particles_create :: particle system does not exist!\n");
        return nullptr;
    }
    *outType = ParticleType_Get(type);
    // The system is tested first, so when both are missing only the system's message is logged.
    if (!*outType) {
        Log_Printf("part_particles_create :: particle type does not exist!\n");
        return nullptr;
    }
    return system;
}

ParticleEmitter* EmitterOf(ParticleSystem* system, int32_t emitter)
{
    // Also returns destroyed emitters whose record is still in the list; LiveEmitter filters those
    // out.
    if (!system || emitter < 0 || size_t(emitter) >= system->emitters.size()) return nullptr;
    return system->emitters[size_t(emitter)].get();
}

ParticleEmitter* LiveEmitter(int32_t system, int32_t emitter)
{
    ParticleEmitter* e = EmitterOf(ParticleSystem_Get(system), emitter);
    return e && e->alive ? e : nullptr;
}

// A point of the unit square under the emitter's distribution and shape.
void EmitterPoint(const ParticleEmitter& e, float* fx, float* fy)
{
    // Points outside the shape are thrown away and drawn again. With the linear distribution the
    // ellipse keeps about 79 percent of them and the diamond half, so few rounds are needed.
    for (;;) {
        *fx = Particle_RandomRange(0, 1, e.distribution);
        *fy = Particle_RandomRange(0, 1, e.distribution);
        // This distribution pushes both coordinates towards 0 or 1, which would crowd the points
        // into the corners. Making one of them uniform spreads the points along the edges. A line
        // has only one free coordinate and is left out.
        if (e.distribution == PS_DIST_INVGAUSSIAN && e.shape != PS_SHAPE_LINE) {
            if (Random_Real(1.0) >= 0.5) *fy = Real1();
            else *fx = Real1();
        }
        const float dx = *fx - 0.5f, dy = *fy - 0.5f;
        // Inside the circle of radius 0.5 about the middle: (0.9, 0.9) gives 0.16 + 0.16 = 0.32,
        // above 0.25, and is drawn again.
        if (e.shape == PS_SHAPE_ELLIPSE && dx * dx + dy * dy > 0.25f) continue;
        if (e.shape == PS_SHAPE_DIAMOND && std::fabs(dx) + std::fabs(dy) > 0.5f) continue;
        // The line runs from (xmin, ymin) to (xmax, ymax); the y already drawn is discarded.
        if (e.shape == PS_SHAPE_LINE) *fy = *fx;
        return;
    }
}
}  // namespace

float Particle_RandomRange(float min, float max, int32_t distribution)
{
    // Equal or reversed bounds give min and use up no random number.
    if (max - min <= 0) return min;
    // An unknown distribution counts as linear.
    if (distribution != PS_DIST_GAUSSIAN && distribution != PS_DIST_INVGAUSSIAN) return min + Real1() * (max - min);
    double x;
    for (;;) {
        // x is uniform from -3 to 3 and is kept with probability exp(-x*x/2): nearly always around
        // 0, about 1 percent of the time at either end.
        x = (Random_Real(1.0) - 0.5) * 6.0;
        const double bell = std::exp(-x * x * 0.5);
        if (bell > Random_Real(1.0)) break;
    }
    // The bell's middle lands in the middle of the range, or split between both ends.
    if (distribution == PS_DIST_GAUSSIAN) x += 3.0;
    else if (x < 0) x += 6.0;
    // Scales 0..6 to the range. For 10 to 20, x = 0 gives 15 under the Gaussian; under the inverse
    // one -0.5 becomes 5.5 and gives about 19.2, while 0.5 gives about 10.8.
    return min + float(x) * 0.16666667f * (max - min);
}

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t count)
{
    const ParticleType* t = nullptr;
    ParticleSystem* system = CreationTarget(index, type, &t);
    if (!system) return;
    // A zero or negative count makes nothing.
    for (int32_t k = 0; k < count; ++k) CreateOne(system, x, y, type, *t);
}

void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour,
                                          int32_t count)
{
    const ParticleType* t = nullptr;
    ParticleSystem* system = CreationTarget(index, type, &t);
    if (!system) return;
    for (int32_t k = 0; k < count; ++k) {
        CreateOne(system, x, y, type, *t);
        // Replaces the start colour only after the type's own was drawn, so the random sequence is
        // the same as without a given colour.
        system->particles[size_t(system->particleCount - 1)]->colour = colour;
    }
}

void ParticleSystem_ClearParticles(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return;
    system->particles.clear();
    system->particles.shrink_to_fit();
    // Must follow the emptied list, because drawing reads every slot below the count. The emitters
    // stay.
    system->particleCount = 0;
}

int32_t ParticleSystem_CountParticles(int32_t index)
{
    const ParticleSystem* system = ParticleSystem_Get(index);
    return system ? system->particleCount : 0;
}

int32_t ParticleEmitter_Create(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return -1;
    size_t slot = 0;
    while (slot < system->emitters.size() && system->emitters[slot] && system->emitters[slot]->alive) ++slot;
    if (slot == system->emitters.size()) system->emitters.emplace_back();
    // A dead slot gets a fresh record, so the new emitter inherits no region or stream, though it
    // takes over the old handle.
    system->emitters[slot] = std::make_unique<ParticleEmitter>();
    system->emitters[slot]->alive = 1;
    ++g_ParticleEmittersLive;
    return int32_t(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    if (ParticleEmitter* e = LiveEmitter(system, emitter)) {
        // Only marked dead, so the other emitters keep their handles. LiveEmitter then hides it,
        // and a second destroy cannot lower the count twice.
        e->alive = 0;
        --g_ParticleEmittersLive;
    }
}

void ParticleEmitter_DestroyAll(int32_t index)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return;
    for (const auto& e : system->emitters)
        if (e && e->alive) --g_ParticleEmittersLive;
    system->emitters.clear();
    system->emitters.shrink_to_fit();
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return LiveEmitter(system, emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    if (ParticleEmitter* e = LiveEmitter(system, emitter)) {
        *e = ParticleEmitter{};
        // The defaults include alive = 0, which would lose the emitter while it is still counted.
        e->alive = 1;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution)
{
    if (ParticleEmitter* e = LiveEmitter(system, emitter)) {
        e->xmin = xmin, e->xmax = xmax, e->ymin = ymin, e->ymax = ymax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_Burst(int32_t index, int32_t emitter, int32_t type, int32_t count)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    const ParticleEmitter* e = LiveEmitter(index, emitter);
    // A live emitter implies that the system exists, so system needs no test of its own.
    if (!e) return;
    if (count < 0) {
        // A negative count is a chance: -5 makes one particle when Random_Int(5) gives 0, and
        // otherwise none.
        if (Random_Int(-count) != 0) return;
        count = 1;
    }
    // Makes room for the whole burst at once: 50 particles in 100 slots plus a burst of 80 resizes
    // the list to 130.
    if (system->particleCount + count >= int32_t(system->particles.size()))
        system->particles.resize(size_t(system->particleCount) + size_t(count));
    // The region is read once: a creation's message cannot change it.
    const ParticleEmitter region = *e;
    for (int32_t k = 0; k < count; ++k) {
        float fx, fy;
        EmitterPoint(region, &fx, &fy);
        ParticleSystem_CreateParticles(index, region.xmin + fx * (region.xmax - region.xmin),
                                       region.ymin + fy * (region.ymax - region.ymin), type, 1);
    }
}

void ParticleEmitter_SetStream(int32_t index, int32_t emitter, int32_t type, int32_t count)
{
    ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) {
        Log_Printf("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    ParticleEmitter* e = EmitterOf(system, emitter);
    if (emitter < 0 || size_t(emitter) >= system->emitters.size()) {
        Log_Printf("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // The index is checked against the table only: a destroyed emitter still takes the stream.
    if (!e) return;
    // Only stored: this call makes no particles and does not check that the type exists.
    e->streamType = type;
    e->streamNumber = count;
}
