#pragma once
// The world's liquid particles: our own system beside the library world, stepped after each of
// its steps. Particles are named by their index in the arrays; a group owns a contiguous index
// range. Deletions are marked and carried out at the next step, so counts and indices change
// only there (and when two groups are joined).
//
// Parameters (ours): radius 1 m, density 1, damping 1, gravity scale 1, maximum count 0
// (unlimited). Particles of a group sit on a lattice of spacing s = 0.75 × diameter; a particle's
// mass is density × s².
//
// Particle flags: only PHYSICS_PARTICLE_WALL (bit 2) is simulated: such a particle stays where
// it is. Every other bit is kept and reported as given. Group flags: PHYSICS_GROUP_RIGID (bit 1)
// moves the group's particles and its transform as one body; other bits are kept only.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t PHYSICS_PARTICLE_WALL = 1u << 2;
constexpr uint32_t PHYSICS_GROUP_RIGID = 1u << 1;

struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    PhysicsParticleColour colour;
    int32_t category = 0;
};

struct PhysicsParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    // Belongs to the world; each shape built-in replaces it.
    std::unique_ptr<b2Shape> shape;
    // Asked for, never acted on: a slot may still name an emptied group, so groups go only
    // when deleted or with the world.
    bool destroyAutomatically = true;
    int32_t category = 0;
};

class PhysicsParticleSystem;

class PhysicsParticleGroup {
public:
    int32_t GetBufferIndex() const { return first; }
    int32_t GetParticleCount() const { return count; }
    uint32_t GetGroupFlags() const { return groupFlags; }
    void SetGroupFlags(uint32_t flags) { groupFlags = flags; }
    float GetMass() const;
    float GetInertia() const;
    b2Vec2 GetCenter() const;
    b2Vec2 GetLinearVelocity() const;
    float GetAngularVelocity() const;
    b2Vec2 GetPosition() const { return transform.p; }
    float GetAngle() const { return transform.q.GetAngle(); }

private:
    friend class PhysicsParticleSystem;
    friend class PhysicsParticleSolver;
    explicit PhysicsParticleGroup(const PhysicsParticleSystem* owner) : system(owner) {}

    const PhysicsParticleSystem* system;
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    b2Transform transform;
    // Deleted: its particles go at the next step, and the group with them.
    bool released = false;
};

class PhysicsParticleSystem {
public:
    PhysicsParticleSystem();
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    // The new index, or -1 past the maximum count or for a position or velocity that is not finite.
    int32_t CreateParticle(const PhysicsParticleDef& def, PhysicsParticleGroup* group = nullptr);
    // Marks the particle; it goes at the next step. Indices outside the arrays are ignored.
    void DestroyParticle(int32_t index);
    // Marks the particles whose centres lie in the shape; answers how many were newly marked.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    // Null when the shape's lattice is too large to hold (a refused value).
    PhysicsParticleGroup* CreateParticleGroup(const PhysicsParticleGroupDef& def);
    // b's particles join a's (their ranges made contiguous) and b is gone.
    void JoinParticleGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    // Marks the group's particles; the group goes with them at the next step.
    void DestroyParticlesInGroup(PhysicsParticleGroup* group);

    // Removes the marked particles, then moves the rest by gravity, each other and the
    // world's fixtures over dt seconds.
    void Step(b2World* world, float dt);

    int32_t GetParticleCount() const { return int32_t(flags.size()); }
    int32_t GetParticleMaxCount() const { return maxCount; }
    void SetParticleMaxCount(int32_t count) { maxCount = count; }
    float GetParticleRadius() const { return radius; }
    // Refuses a radius that is not finite and above 0 (the neighbour grid is sized by it).
    void SetParticleRadius(float r);
    float GetParticleDensity() const { return density; }
    void SetParticleDensity(float d);
    float GetParticleDamping() const { return damping; }
    void SetParticleDamping(float d);
    float GetParticleGravityScale() const { return gravityScale; }
    void SetParticleGravityScale(float g);
    float GetParticleMass() const;
    float GetParticleSpacing() const { return 1.5f * radius; }

    // The particle arrays, indexed alike.
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<PhysicsParticleColour> colours;
    std::vector<int32_t> categories;
    std::vector<PhysicsParticleGroup*> groupOf;

private:
    friend class PhysicsParticleSolver;
    void RemoveMarked();
    // Puts the arrays in the order of `order` (old indices); group ranges follow.
    void Reorder(const std::vector<int32_t>& order);
    void RefreshGroupRanges();

    std::vector<uint8_t> marked;
    int32_t markedCount = 0;
    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups;
    int32_t maxCount = 0;
    float radius = 1.0f;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;
    std::unique_ptr<class PhysicsParticleSolver> solver;
};

class CPhysicsWorld;
class CSprite;
class IBuffer;

// The world's side, in room units (pixels, degrees) where scripts give them.
int32_t PhysicsWorld_CreateParticle(CPhysicsWorld* world, uint32_t flags, float x, float y, float vx, float vy,
                                    int32_t colour, float alpha, int32_t category);
void PhysicsWorld_DeleteParticle(CPhysicsWorld* world, int32_t index);
int32_t PhysicsWorld_DeleteParticlesInCircle(CPhysicsWorld* world, float x, float y, float radius);
int32_t PhysicsWorld_DeleteParticlesInBox(CPhysicsWorld* world, float x, float y, float halfWidth, float halfHeight);
// Points as x, y pairs; at most the first 8 are used.
int32_t PhysicsWorld_DeleteParticlesInPolygon(CPhysicsWorld* world, const float* points, int32_t count);
void PhysicsWorld_SetParticleFlags(CPhysicsWorld* world, int32_t index, uint32_t flags);
void PhysicsWorld_SetParticleFlagsByCategory(CPhysicsWorld* world, int32_t category, uint32_t flags);
void PhysicsWorld_BeginParticleGroup(CPhysicsWorld* world, uint32_t flags, uint32_t groupFlags, float x, float y,
                                     float angle, float vx, float vy, float angularVelocity, int32_t colour,
                                     float alpha, float strength, int32_t category);
void PhysicsWorld_SetParticleGroupCircle(CPhysicsWorld* world, float radius);
void PhysicsWorld_SetParticleGroupBox(CPhysicsWorld* world, float halfWidth, float halfHeight);
void PhysicsWorld_SetParticleGroupPolygon(CPhysicsWorld* world);
void PhysicsWorld_AddParticleGroupPoint(CPhysicsWorld* world, float x, float y);
// The new group id, -1 when the shape was refused.
int32_t PhysicsWorld_EndParticleGroup(CPhysicsWorld* world);
void PhysicsWorld_JoinParticleGroups(CPhysicsWorld* world, int32_t a, int32_t b);
void PhysicsWorld_DeleteParticleGroup(CPhysicsWorld* world, int32_t id);
void PhysicsWorld_SetParticleGroupFlags(CPhysicsWorld* world, int32_t id, uint32_t flags);
// Null for an id outside the slots or a free slot.
PhysicsParticleGroup* PhysicsWorld_GetParticleGroup(CPhysicsWorld* world, int32_t id);

enum PhysicsGroupValue : int32_t {
    PHYSICS_GROUP_MASS,
    PHYSICS_GROUP_INERTIA,
    PHYSICS_GROUP_CENTRE_X,
    PHYSICS_GROUP_CENTRE_Y,
    PHYSICS_GROUP_VEL_X,
    PHYSICS_GROUP_VEL_Y,
    PHYSICS_GROUP_ANG_VEL,
    PHYSICS_GROUP_X,
    PHYSICS_GROUP_Y,
    PHYSICS_GROUP_ANGLE,
    PHYSICS_GROUP_COUNT,
    PHYSICS_GROUP_FLAGS,
};
// 0 for an id outside the slots or a free slot.
double PhysicsWorld_GetParticleGroupValue(CPhysicsWorld* world, int32_t id, PhysicsGroupValue which);

// Field bits of the data written for each particle, in this order.
enum : uint32_t {
    PHYSICS_DATA_FLAGS = 0x01,
    PHYSICS_DATA_POSITION = 0x02,
    PHYSICS_DATA_VELOCITY = 0x04,
    PHYSICS_DATA_COLOUR = 0x08,
    PHYSICS_DATA_CATEGORY = 0x10,
};
// Particles first .. end - 1 written at the buffer's position, which is left where it was.
void PhysicsWorld_WriteParticleData(CPhysicsWorld* world, IBuffer* buffer, uint32_t fields, int32_t first,
                                    int32_t end);

void PhysicsWorld_DrawParticles(CPhysicsWorld* world, uint32_t typeMask, int32_t category, CSprite* sprite,
                                int32_t frame);
void PhysicsWorld_DrawParticlesExt(CPhysicsWorld* world, uint32_t typeMask, int32_t category, CSprite* sprite,
                                   int32_t frame, float xscale, float yscale, float angle, int32_t colour,
                                   float alpha);

// Every group's particles destroyed and the slots emptied (the world is going).
void PhysicsWorld_DestroyParticleGroups(CPhysicsWorld* world);
