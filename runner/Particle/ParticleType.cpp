// The engine-wide table of particle types.
#include "runner/Particle/Particle.h"

namespace {
// Keeps particle types in a table whose positions are the numbers the rest of the engine uses. A
// destroyed type leaves a null slot that a later creation fills again. The setters look the type
// up by number and do nothing when it does not exist. Values are stored as given, without range
// checks. Particles hold just the number, so the update reads increments, gravity and fades afresh
// in each step.
std::vector<std::unique_ptr<ParticleType>> s_types;
}  // namespace

int32_t ParticleType_Create()
{
    // Takes the lowest free slot: after creating 0, 1 and 2 and destroying 1, the next type is 1
    // again. Particles that still carry number 1 then follow the new type.
    size_t slot = 0;
    while (slot < s_types.size() && s_types[slot]) ++slot;
    if (slot == s_types.size()) s_types.emplace_back();
    s_types[slot] = std::make_unique<ParticleType>();
    return int32_t(slot);
}

// Null stands for both an index out of range and a destroyed type. The pointer survives growth of
// the table, since the vector holds owning pointers, but not the destruction of its type.
ParticleType* ParticleType_Get(int32_t index)
{
    if (index < 0 || size_t(index) >= s_types.size()) return nullptr;
    return s_types[size_t(index)].get();
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

// The check makes a second call for the same number harmless. Living particles are not touched and
// keep the number.
void ParticleType_Destroy(int32_t index)
{
    if (ParticleType_Exists(index)) s_types[size_t(index)].reset();
}

// Puts the defaults back in place, so the number and pointers to the type stay good. The blend
// flag and the last three colour words survive.
void ParticleType_Clear(int32_t index)
{
    ParticleType* t = ParticleType_Get(index);
    if (!t) return;
    ParticleType fresh;
    fresh.additive = t->additive;
    for (int k = 3; k < 6; ++k) fresh.colours[k] = t->colours[k];
    *t = fresh;
}

void ParticleType_DestroyAll()
{
    s_types.clear();
    s_types.shrink_to_fit();
    // The effects hold numbers into this table. They must forget them here, or they would go on
    // using numbers that are empty or belong to types created later.
    Effect_ForgetTypes();
}

// Counts filled slots, so it can be lower than the highest number in use plus one and is no bound
// for a loop over the types.
int32_t ParticleType_Count()
{
    int32_t n = 0;
    for (const auto& t : s_types) n += t ? 1 : 0;
    return n;
}

void ParticleType_SetShape(int32_t index, int32_t shape)
{
    if (ParticleType* t = ParticleType_Get(index)) {
        t->shape = shape;
        // Setting a shape drops the sprite; ParticleType_SetSprite, in contrast, leaves the stored
        // shape as it was.
        t->sprite = -1;
    }
}

void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool randomStart)
{
    if (ParticleType* t = ParticleType_Get(index)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomStart = randomStart;
    }
}

// The increment is added once per update step, not per second, and the update stops a shrinking
// size at zero.
void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(index)) {
        t->sizeMin = min, t->sizeMax = max, t->sizeIncrement = increment, t->sizeWiggle = wiggle;
    }
}

void ParticleType_SetScale(int32_t index, float x, float y)
{
    if (ParticleType* t = ParticleType_Get(index)) t->xScale = x, t->yScale = y;
}

void ParticleType_SetLife(int32_t index, int32_t min, int32_t max)
{
    if (ParticleType* t = ParticleType_Get(index)) t->lifeMin = min, t->lifeMax = max;
}

// Zero turns step spawning off, and a negative number -n means a chance of one in n per step. A
// type that names itself here makes the update raise an error.
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type)
{
    if (ParticleType* t = ParticleType_Get(index)) t->stepNumber = number, t->stepType = type;
}

// Read like the step number, but drawn once when the life ends. The type's own number is accepted
// here.
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type)
{
    if (ParticleType* t = ParticleType_Get(index)) t->deathNumber = number, t->deathType = type;
}

void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(index)) {
        t->speedMin = min, t->speedMax = max, t->speedIncrement = increment, t->speedWiggle = wiggle;
    }
}

// Degrees, anticlockwise from the right, so 90 is up and 270 is down. The wiggle is the largest
// swing to either side.
void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle)
{
    if (ParticleType* t = ParticleType_Get(index)) {
        t->directionMin = min, t->directionMax = max, t->directionIncrement = increment, t->directionWiggle = wiggle;
    }
}

void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative)
{
    if (ParticleType* t = ParticleType_Get(index)) {
        t->angleMin = min, t->angleMax = max, t->angleIncrement = increment, t->angleWiggle = wiggle;
        t->angleRelative = relative;
    }
}

// The amount is added to the velocity in each step. With amount 0 the update skips gravity
// whatever the direction.
void ParticleType_SetGravity(int32_t index, float amount, float direction)
{
    if (ParticleType* t = ParticleType_Get(index)) t->gravityAmount = amount, t->gravityDirection = direction;
}

namespace {
// Writes as many words as the list holds, six at most, and leaves the rest from earlier calls.
// What the words mean depends on the mode: whole colours, or minimum and maximum pairs for RGB and
// HSV.
void SetColours(int32_t index, int32_t mode, std::initializer_list<int32_t> words)
{
    ParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->colourMode = mode;
    int k = 0;
    for (int32_t w : words) t->colours[k++] = w;
}
}  // namespace

void ParticleType_SetColour1(int32_t index, int32_t colour) { SetColours(index, PT_COLOUR_ONE, {colour}); }
void ParticleType_SetColour2(int32_t index, int32_t colour1, int32_t colour2)
{
    SetColours(index, PT_COLOUR_TWO, {colour1, colour2});
}
void ParticleType_SetColour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3)
{
    SetColours(index, PT_COLOUR_THREE, {colour1, colour2, colour3});
}
void ParticleType_SetColourMix(int32_t index, int32_t colour1, int32_t colour2)
{
    SetColours(index, PT_COLOUR_MIX, {colour1, colour2});
}
void ParticleType_SetColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax)
{
    SetColours(index, PT_COLOUR_RGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax)
{
    SetColours(index, PT_COLOUR_HSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_SetAlpha1(int32_t index, float alpha) { ParticleType_SetAlpha3(index, alpha, alpha, alpha); }
// The mean in the middle turns the two ramps of the update into one straight fade: 0.6 and 0 are
// stored as 0.6, 0.3, 0.
void ParticleType_SetAlpha2(int32_t index, float alpha1, float alpha2)
{
    ParticleType_SetAlpha3(index, alpha1, (alpha1 + alpha2) / 2, alpha2);
}
// The second alpha is reached at half life, the third at its end.
void ParticleType_SetAlpha3(int32_t index, float alpha1, float alpha2, float alpha3)
{
    if (ParticleType* t = ParticleType_Get(index)) t->alpha[0] = alpha1, t->alpha[1] = alpha2, t->alpha[2] = alpha3;
}

void ParticleType_SetBlend(int32_t index, bool additive)
{
    if (ParticleType* t = ParticleType_Get(index)) t->additive = additive;
}
