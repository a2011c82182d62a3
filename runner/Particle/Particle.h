#pragma once
// Particle types, particle systems and their emitters. Types live in one engine-wide table;
// systems in another, each holding its particles and emitters. Handles are table indices;
// every operation ignores a negative index, one past the table or an empty slot. Main thread
// only.
#include <cstdint>
#include <memory>
#include <vector>

// part_type_shape values; each also names the embedded image that may replace it.
enum ParticleShape : int32_t {
    PT_SHAPE_PIXEL,
    PT_SHAPE_DISK,
    PT_SHAPE_SQUARE,
    PT_SHAPE_LINE,
    PT_SHAPE_STAR,
    PT_SHAPE_CIRCLE,
    PT_SHAPE_RING,
    PT_SHAPE_SPHERE,
    PT_SHAPE_FLARE,
    PT_SHAPE_SPARK,
    PT_SHAPE_EXPLOSION,
    PT_SHAPE_CLOUD,
    PT_SHAPE_SMOKE,
    PT_SHAPE_SNOW,
    PT_SHAPE_COUNT
};

enum ParticleColourMode : int32_t {
    PT_COLOUR_ONE,
    PT_COLOUR_TWO,
    PT_COLOUR_THREE,
    PT_COLOUR_RGB,
    PT_COLOUR_HSV,
    PT_COLOUR_MIX,
};

enum EmitterDistribution : int32_t { PS_DIST_LINEAR, PS_DIST_GAUSSIAN, PS_DIST_INVGAUSSIAN };
enum EmitterShape : int32_t { PS_SHAPE_RECTANGLE, PS_SHAPE_ELLIPSE, PS_SHAPE_DIAMOND, PS_SHAPE_LINE };

// Member initialisers are the defaults a new or cleared type gets.
struct ParticleType {
    int32_t sprite = -1;
    uint8_t animate = 1, stretch = 0, randomStart = 0;
    int32_t shape = PT_SHAPE_PIXEL;
    float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float angleMin = 0, angleMax = 0, angleIncrement = 0, angleWiggle = 0;
    uint8_t angleRelative = 0;
    int32_t colourMode = PT_COLOUR_ONE;
    // Modes 0-2 and 5: the first three are colours; 3: RGB bounds; 4: HSV bounds.
    int32_t colours[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha[3] = {1, 1, 1};
    uint8_t additive = 0;
};

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// Null for a bad index.
ParticleType* ParticleType_Get(int32_t index);
// Back to the defaults except the additive flag and the fourth to sixth colour words.
void ParticleType_Clear(int32_t index);
// Also tells the built-in effects their types are gone.
void ParticleType_DestroyAll();
int32_t ParticleType_Count();

void ParticleType_SetShape(int32_t index, int32_t shape);
void ParticleType_SetSprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool randomStart);
void ParticleType_SetSize(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t index, float x, float y);
void ParticleType_SetLife(int32_t index, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t index, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t index, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t index, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t index, float amount, float direction);
void ParticleType_SetColour1(int32_t index, int32_t colour);
void ParticleType_SetColour2(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_SetColour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_SetColourMix(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_SetColourRGB(int32_t index, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t index, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetAlpha1(int32_t index, float alpha);
void ParticleType_SetAlpha2(int32_t index, float alpha1, float alpha2);
void ParticleType_SetAlpha3(int32_t index, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t index, bool additive);

struct Particle {
    uint8_t alive = 0;
    int32_t type = 0;
    int32_t age = 0, life = 0;
    // Relative to the system's offset.
    float x = 0, y = 0;
    float speed = 0, direction = 0, angle = 0;
    uint32_t colour = 0;
    float alpha = 0, size = 0;
    int32_t frameOffset = 0;
    // Desynchronises the wiggles of particles made together.
    int32_t phase = 0;
};

struct ParticleEmitter {
    uint8_t alive = 0;
    int32_t streamNumber = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = PS_DIST_LINEAR;
    int32_t shape = PS_SHAPE_RECTANGLE;
    int32_t streamType = 0;
};

struct ParticleSystem {
    // Slots past the count keep their records for the next particles made there.
    std::vector<std::unique_ptr<Particle>> particles;
    int32_t particleCount = 0;
    std::vector<std::unique_ptr<ParticleEmitter>> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true, automaticDraw = true;
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

// Layer id or -1 (a depth-managed layer at depth 0); -1 when the layer is not found.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t index);
ParticleSystem* ParticleSystem_Get(int32_t index);
void ParticleSystem_Clear(int32_t index, bool moveToDepthZero);
int32_t ParticleSystem_Count();
// Emitters alive over all systems.
int32_t ParticleEmitter_CountLive();

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew);
// Stored at once; the layer follows after the current phase (ParticleSystem_ApplyPending).
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t index, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t index, bool on);
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t index);
// part_system_destroy: the system goes after the current phase, so none is freed under a
// running update or draw.
void ParticleSystem_QueueDestroy(int32_t index);
// After every phase: queued depth changes, then queued destructions, each in queue order.
void ParticleSystem_ApplyPending();
void ParticleSystem_ApplyDepth(int32_t index);

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour,
                                          int32_t count);
void ParticleSystem_ClearParticles(int32_t index);
int32_t ParticleSystem_CountParticles(int32_t index);

void ParticleSystem_Update(int32_t index);
void ParticleSystem_UpdateAll();

void ParticleSystem_Draw(int32_t index);
// The layer drawing's call: nothing while automatic drawing is off.
void ParticleSystem_DrawElement(int32_t index);
// Rooms without layers draw systems among the instances by depth; -1e9 means none.
float ParticleSystem_MaxDepth();
float ParticleSystem_DepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t count);

// min + a value of [0, max - min) under the distribution; min without drawing when max <= min.
float Particle_RandomRange(float min, float max, int32_t distribution);

// Runner hooks.
void Particle_ResetAll();
void Particle_CreateShapeTextures();
void Particle_FindShapeImages();
void ParticleSystem_RoomStart();
void ParticleSystem_RoomEnd();
void Particle_Shutdown();

// The built-in effects: two engine-owned systems and their 35 types.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_ClearAll();
void Effect_Init();
float Effect_SpeedFactor();
// The systems' indices, -1 before the first effect.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// ParticleType_DestroyAll's call: the next effect makes its types again.
void Effect_ForgetTypes();
// Forgets the systems too (everything was destroyed).
void Effect_Reset();
