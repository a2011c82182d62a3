// The particle calls of a world: room units to metres, the group definition and the group slots.
#include <algorithm>
#include <climits>
#include <cmath>

#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsParticles.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Support/Support_Buffer.h"

namespace {
constexpr float kPi = 3.1415927f;

// (i32) of a float as the machine converts it: out of range and NaN give INT32_MIN.
int32_t ToInt32(float f)
{
    // Converting a float outside the range is undefined in C++, so it is tested first. The upper
    // bound is exclusive because 2147483648 itself does not fit, and NaN fails both tests.
    return f >= -2147483648.0f && f < 2147483648.0f ? int32_t(f) : INT32_MIN;
}

// Red is in the low byte of the colour, then green and blue. Alpha is cut to a whole number and
// only its low byte is kept: 0.5 gives 127, 1 gives 255.
PhysicsParticleColour ColourBytes(int32_t colour, float alpha)
{
    return {uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
            uint8_t(ToInt32(alpha * 255.0f) & 0xFF)};
}

PhysicsParticleSystem& System(CPhysicsWorld* world) { return *world->particles; }

b2Transform At(float x, float y) { return b2Transform(b2Vec2(x, y), b2Rot(0.0f)); }

// The first free slot, else the array grows by half and the group takes the first new one.
int32_t StoreGroup(CPhysicsWorld* world, PhysicsParticleGroup* group)
{
    std::vector<PhysicsParticleGroup*>& slots = world->particleGroups;
    // Ids are slot indices, so the id of a deleted or joined group is given out again, lowest
    // first.
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) {
            slots[i] = group;
            return int32_t(i);
        }
    const size_t length = slots.size();
    // The lengths go 0, 1, 3, 6, 10. Adding 3 before halving makes even an empty array grow, so
    // the slot at the old length exists.
    slots.resize((length * 3 + 3) / 2, nullptr);
    slots[length] = group;
    return int32_t(length);
}
}  // namespace

int32_t PhysicsWorld_CreateParticle(CPhysicsWorld* world, uint32_t flags, float x, float y, float vx, float vy,
                                    int32_t colour, float alpha, int32_t category)
{
    // The scale is metres per room unit: at 0.1, x = 50 becomes 5 m. Velocities are scaled alike.
    const float s = world->scale;
    PhysicsParticleDef def;
    def.flags = flags;
    def.position.Set(x * s, y * s);
    def.velocity.Set(vx * s, vy * s);
    def.colour = ColourBytes(colour, alpha);
    def.category = category;
    // The particle belongs to no group, and the answer is its index or -1.
    return System(world).CreateParticle(def);
}

void PhysicsWorld_DeleteParticle(CPhysicsWorld* world, int32_t index) { System(world).DestroyParticle(index); }

int32_t PhysicsWorld_DeleteParticlesInCircle(CPhysicsWorld* world, float x, float y, float radius)
{
    const float s = world->scale;
    // The circle's own centre stays at its origin, so the transform alone places it.
    b2CircleShape circle;
    circle.m_radius = radius * s;
    return System(world).DestroyParticlesInShape(circle, At(x * s, y * s));
}

int32_t PhysicsWorld_DeleteParticlesInBox(CPhysicsWorld* world, float x, float y, float halfWidth, float halfHeight)
{
    const float s = world->scale;
    b2PolygonShape box;
    box.SetAsBox(halfWidth * s, halfHeight * s);
    return System(world).DestroyParticlesInShape(box, At(x * s, y * s));
}

int32_t PhysicsWorld_DeleteParticlesInPolygon(CPhysicsWorld* world, const float* points, int32_t count)
{
    const float s = world->scale;
    b2Vec2 vertices[b2_maxPolygonVertices];
    // Box2D polygons hold a fixed number of vertices; points beyond that are ignored.
    const int32_t n = std::min(count, int32_t(b2_maxPolygonVertices));
    for (int32_t i = 0; i < n; ++i) vertices[i].Set(points[2 * i] * s, points[2 * i + 1] * s);
    // Set needs points that form a proper polygon, so others are turned away first and nothing is
    // deleted.
    if (!PhysicsCheck_Polygon(vertices, n)) return 0;
    b2PolygonShape polygon;
    polygon.Set(vertices, n);
    // The points are already world positions, so the transform must not move them.
    return System(world).DestroyParticlesInShape(polygon, At(0.0f, 0.0f));
}

void PhysicsWorld_SetParticleFlags(CPhysicsWorld* world, int32_t index, uint32_t flags)
{
    PhysicsParticleSystem& system = System(world);
    if (index >= 0 && index < system.GetParticleCount()) system.flags[size_t(index)] = flags;
}

void PhysicsWorld_SetParticleFlagsByCategory(CPhysicsWorld* world, int32_t category, uint32_t flags)
{
    PhysicsParticleSystem& system = System(world);
    // Category 0 stands for every particle, as it does when drawing.
    for (int32_t i = 0; i < system.GetParticleCount(); ++i)
        if (category == 0 || system.categories[size_t(i)] == category) system.flags[size_t(i)] = flags;
}

// Fills in the world's single pending definition. A shape call follows, then the points if it is a
// polygon, and PhysicsWorld_EndParticleGroup builds the group. The shape is not cleared here, so
// one set earlier stays until a shape call replaces it.
void PhysicsWorld_BeginParticleGroup(CPhysicsWorld* world, uint32_t flags, uint32_t groupFlags, float x, float y,
                                     float angle, float vx, float vy, float angularVelocity, int32_t colour,
                                     float alpha, float strength, int32_t category)
{
    const float s = world->scale;
    PhysicsParticleGroupDef& def = world->particleGroupDef;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position.Set(x * s, y * s);
    // Degrees to radians with the sign turned round: 90 becomes about -1.5708.
    def.angle = -angle * kPi / 180.0f;
    def.linearVelocity.Set(vx * s, vy * s);
    def.angularVelocity = angularVelocity * kPi / 180.0f;
    def.colour = ColourBytes(colour, alpha);
    def.strength = strength;
    def.category = category;
    def.destroyAutomatically = true;
}

void PhysicsWorld_SetParticleGroupCircle(CPhysicsWorld* world, float radius)
{
    auto circle = std::make_unique<b2CircleShape>();
    // A negative radius counts as its positive size.
    circle->m_radius = std::fabs(radius * world->scale);
    world->particleGroupDef.shape = std::move(circle);
}

void PhysicsWorld_SetParticleGroupBox(CPhysicsWorld* world, float halfWidth, float halfHeight)
{
    const float s = world->scale;
    auto box = std::make_unique<b2PolygonShape>();
    // A half size of 0 is taken as 1 room unit, since a flat box is no valid polygon.
    box->SetAsBox((halfWidth == 0.0f ? 1.0f : halfWidth) * s, (halfHeight == 0.0f ? 1.0f : halfHeight) * s);
    world->particleGroupDef.shape = std::move(box);
}

// Starts an empty polygon that serves as a store for the points added next. It is not a usable
// shape until PhysicsWorld_EndParticleGroup has called Set on it.
void PhysicsWorld_SetParticleGroupPolygon(CPhysicsWorld* world)
{
    auto polygon = std::make_unique<b2PolygonShape>();
    polygon->m_count = 0;
    world->particleGroupDef.shape = std::move(polygon);
}

void PhysicsWorld_AddParticleGroupPoint(CPhysicsWorld* world, float x, float y)
{
    b2Shape* shape = world->particleGroupDef.shape.get();
    // Points are ignored unless the pending shape is a polygon; the type test also makes the cast
    // below valid.
    if (!shape || shape->GetType() != b2Shape::e_polygon) return;
    auto* polygon = static_cast<b2PolygonShape*>(shape);
    // Only the raw vertex and the count are written, and points past Box2D's limit are dropped.
    if (polygon->m_count < b2_maxPolygonVertices)
        polygon->m_vertices[polygon->m_count++].Set(x * world->scale, y * world->scale);
}

// Completes a polygon, builds the group and stores it in a slot. The definition keeps its shape,
// so calling this again without a new shape call builds from the same one.
int32_t PhysicsWorld_EndParticleGroup(CPhysicsWorld* world)
{
    PhysicsParticleGroupDef& def = world->particleGroupDef;
    if (def.shape && def.shape->GetType() == b2Shape::e_polygon) {
        auto* polygon = static_cast<b2PolygonShape*>(def.shape.get());
        b2Vec2 points[b2_maxPolygonVertices];
        const int32_t n = polygon->m_count;
        // Set rewrites the polygon's vertices, so it is given a copy instead of its own array.
        std::copy(polygon->m_vertices, polygon->m_vertices + n, points);
        if (!PhysicsCheck_Polygon(points, n)) return -1;
        // Works out the hull, normals and centroid that the gathered points lack.
        polygon->Set(points, n);
    }
    // Without a shape this still yields a group, an empty one that takes up a slot.
    PhysicsParticleGroup* group = System(world).CreateParticleGroup(def);
    return group ? StoreGroup(world, group) : -1;
}

PhysicsParticleGroup* PhysicsWorld_GetParticleGroup(CPhysicsWorld* world, int32_t id)
{
    // The sign is tested before the cast, which would turn a negative id into a huge index.
    return id >= 0 && size_t(id) < world->particleGroups.size() ? world->particleGroups[size_t(id)] : nullptr;
}

void PhysicsWorld_JoinParticleGroups(CPhysicsWorld* world, int32_t a, int32_t b)
{
    PhysicsParticleGroup* to = PhysicsWorld_GetParticleGroup(world, a);
    PhysicsParticleGroup* from = PhysicsWorld_GetParticleGroup(world, b);
    // Joining a group to itself would free the slot of a group that stays.
    if (!to || !from || to == from) return;
    System(world).JoinParticleGroups(to, from);
    // The system has freed this group, so the slot must not go on naming it.
    world->particleGroups[size_t(b)] = nullptr;
}

void PhysicsWorld_DeleteParticleGroup(CPhysicsWorld* world, int32_t id)
{
    PhysicsParticleGroup* group = PhysicsWorld_GetParticleGroup(world, id);
    if (!group) return;
    System(world).DestroyParticlesInGroup(group);
    // The id is free at once, although the particles stay until the next step. An empty group has
    // already been freed by the call above.
    world->particleGroups[size_t(id)] = nullptr;
}

void PhysicsWorld_SetParticleGroupFlags(CPhysicsWorld* world, int32_t id, uint32_t flags)
{
    if (PhysicsParticleGroup* group = PhysicsWorld_GetParticleGroup(world, id)) group->SetGroupFlags(flags);
}

// Lengths and speeds are turned back into room units and angles into degrees. Mass and inertia
// stay in the units of the physics world.
double PhysicsWorld_GetParticleGroupValue(CPhysicsWorld* world, int32_t id, PhysicsGroupValue which)
{
    const PhysicsParticleGroup* g = PhysicsWorld_GetParticleGroup(world, id);
    if (!g) return 0.0;
    const float inv = 1.0f / world->scale;
    switch (which) {
    case PHYSICS_GROUP_MASS: return g->GetMass();
    case PHYSICS_GROUP_INERTIA: return g->GetInertia();
    case PHYSICS_GROUP_CENTRE_X: return g->GetCenter().x * inv;
    case PHYSICS_GROUP_CENTRE_Y: return g->GetCenter().y * inv;
    case PHYSICS_GROUP_VEL_X: return g->GetLinearVelocity().x * inv;
    case PHYSICS_GROUP_VEL_Y: return g->GetLinearVelocity().y * inv;
    case PHYSICS_GROUP_ANG_VEL: return g->GetAngularVelocity() * 180.0f / kPi;
    case PHYSICS_GROUP_X: return g->GetPosition().x * inv;
    case PHYSICS_GROUP_Y: return g->GetPosition().y * inv;
    case PHYSICS_GROUP_ANGLE: return g->GetAngle() * 180.0f / kPi;
    case PHYSICS_GROUP_COUNT: return g->GetParticleCount();
    case PHYSICS_GROUP_FLAGS: return g->GetGroupFlags();
    }
    // Reached only for a value outside the listed ones.
    return 0.0;
}

void PhysicsWorld_WriteParticleData(CPhysicsWorld* world, IBuffer* buffer, uint32_t fields, int32_t first,
                                    int32_t end)
{
    const PhysicsParticleSystem& system = System(world);
    const int32_t count = system.GetParticleCount();
    // A bad range writes nothing at all instead of being cut to fit. The end may equal the count,
    // and an end equal to first writes no particles.
    if (first < 0 || first >= count || end < first || end > count) return;
    const float inv = 1.0f / world->scale;
    const int32_t position = buffer->Position();
    auto put = [&](int32_t type, double value) {
        // A double holds every 32-bit integer exactly, so flags and colours lose nothing by going
        // through a real.
        const RValue v = RValue_Real(value);
        buffer->WriteValue(type, &v);
    };
    for (int32_t i = first; i < end; ++i) {
        const size_t k = size_t(i);
        if (fields & PHYSICS_DATA_FLAGS) put(BUFFER_U32, system.flags[k]);
        if (fields & PHYSICS_DATA_POSITION) {
            put(BUFFER_F32, system.positions[k].x * inv);
            put(BUFFER_F32, system.positions[k].y * inv);
        }
        if (fields & PHYSICS_DATA_VELOCITY) {
            put(BUFFER_F32, system.velocities[k].x * inv);
            put(BUFFER_F32, system.velocities[k].y * inv);
        }
        if (fields & PHYSICS_DATA_COLOUR) {
            const PhysicsParticleColour& c = system.colours[k];
            // The order here is alpha, red, green, blue from the top byte down, unlike the word
            // used for drawing. Opaque red is 0xFFFF0000.
            put(BUFFER_U32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
        }
        if (fields & PHYSICS_DATA_CATEGORY) put(BUFFER_S32, system.categories[k]);
    }
    buffer->Seek(0, position);
}

void PhysicsWorld_DestroyParticleGroups(CPhysicsWorld* world)
{
    // Taken by reference so that the assignment below empties the slot itself. Particles without a
    // group are not touched.
    for (PhysicsParticleGroup*& group : world->particleGroups) {
        if (group) world->particles->DestroyParticlesInGroup(group);
        group = nullptr;
    }
}
