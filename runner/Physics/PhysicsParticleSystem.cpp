/*
 * Keeps the particles of a physics world in parallel arrays and the groups that own contiguous
 * ranges of them. Group quantities such as centre or spin are not stored but summed from the
 * arrays at each call. Creation appends at the end, while deletion only sets a mark. Step first
 * drops the marked particles and then hands the rest to the solver. Joining and removal both build
 * a list of old indices and pass it to Reorder, which rewrites the arrays and then derives the
 * group ranges from groupOf.
 */
#include <algorithm>
#include <cmath>

#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsParticleSolver.h"
#include "runner/Physics/PhysicsParticles.h"

namespace {
// A lattice this large could not be held; the script asked for something absurd.
constexpr double kMaxLatticePoints = double(1 << 22);

bool Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

float PhysicsParticleGroup::GetMass() const { return float(count) * system->GetParticleMass(); }

b2Vec2 PhysicsParticleGroup::GetCenter() const
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = first; i < first + count; ++i) sum += system->positions[size_t(i)];
    // An empty group answers the zero vector instead of dividing by zero.
    return count > 0 ? (1.0f / float(count)) * sum : sum;
}

b2Vec2 PhysicsParticleGroup::GetLinearVelocity() const
{
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = first; i < first + count; ++i) sum += system->velocities[size_t(i)];
    return count > 0 ? (1.0f / float(count)) * sum : sum;
}

// Each particle counts as a point mass about the group's centre, so a group of one has no inertia.
float PhysicsParticleGroup::GetInertia() const
{
    const b2Vec2 c = GetCenter();
    float sum = 0.0f;
    for (int32_t i = first; i < first + count; ++i) sum += (system->positions[size_t(i)] - c).LengthSquared();
    return sum * system->GetParticleMass();
}

// Angular momentum over inertia about the centre. Particle mass is the same for all and cancels
// out. Two particles at (1, 0) and (-1, 0) from the centre, moving at (0, 2) and (0, -2), give 4 /
// 2 = 2 radians per second.
float PhysicsParticleGroup::GetAngularVelocity() const
{
    const b2Vec2 c = GetCenter(), v = GetLinearVelocity();
    float moment = 0.0f, inertia = 0.0f;
    for (int32_t i = first; i < first + count; ++i) {
        const b2Vec2 r = system->positions[size_t(i)] - c;
        moment += b2Cross(r, system->velocities[size_t(i)] - v);
        inertia += r.LengthSquared();
    }
    // The inertia is 0 for an empty group, a single particle or particles all on one spot; such a
    // group has no spin.
    return inertia > 0.0f ? moment / inertia : 0.0f;
}

PhysicsParticleSystem::PhysicsParticleSystem() : solver(std::make_unique<PhysicsParticleSolver>()) {}
// Defined here because the header only declares the solver class, and unique_ptr needs the full
// type to delete it.
PhysicsParticleSystem::~PhysicsParticleSystem() = default;

// Follows the current radius and density, so changing either changes the mass of existing
// particles too. Radius 1 and density 1 give 1.5 × 1.5 = 2.25.
float PhysicsParticleSystem::GetParticleMass() const
{
    const float s = GetParticleSpacing();
    return density * s * s;
}

void PhysicsParticleSystem::SetParticleRadius(float r)
{
    if (!(std::isfinite(r) && r > 0.0f)) {
        Physics_Refuse(L"radius > 0.0f");
        return;
    }
    radius = r;
}

void PhysicsParticleSystem::SetParticleDensity(float d)
{
    if (PhysicsCheck_Finite(d)) density = d;
}

void PhysicsParticleSystem::SetParticleDamping(float d)
{
    if (PhysicsCheck_Finite(d)) damping = d;
}

void PhysicsParticleSystem::SetParticleGravityScale(float g)
{
    if (PhysicsCheck_Finite(g)) gravityScale = g;
}

// Appends to every array so that they stay equally long. The group's count is not touched here;
// the caller raises it.
int32_t PhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& def, PhysicsParticleGroup* group)
{
    if (!Finite(def.position) || !Finite(def.velocity)) {
        Physics_Refuse(L"b2IsValid(value)");
        return -1;
    }
    const int32_t index = GetParticleCount();
    // Marked particles still take up room until the next step removes them.
    if (maxCount > 0 && index >= maxCount) return -1;
    flags.push_back(def.flags);
    positions.push_back(def.position);
    velocities.push_back(def.flags & PHYSICS_PARTICLE_WALL ? b2Vec2(0.0f, 0.0f) : def.velocity);
    colours.push_back(def.colour);
    categories.push_back(def.category);
    groupOf.push_back(group);
    marked.push_back(0);
    return index;
}

void PhysicsParticleSystem::DestroyParticle(int32_t index)
{
    // A second mark must not be counted, as markedCount has to equal the number of set marks.
    if (index < 0 || index >= GetParticleCount() || marked[size_t(index)]) return;
    marked[size_t(index)] = 1;
    ++markedCount;
}

int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf)
{
    int32_t destroyed = 0;
    for (int32_t i = 0; i < GetParticleCount(); ++i) {
        if (marked[size_t(i)] || !shape.TestPoint(xf, positions[size_t(i)])) continue;
        DestroyParticle(i);
        ++destroyed;
    }
    return destroyed;
}

// Tests lattice points in the shape's own frame, at multiples of the spacing, then turns and moves
// the ones inside into the world.
PhysicsParticleGroup* PhysicsParticleSystem::CreateParticleGroup(const PhysicsParticleGroupDef& def)
{
    const float s = GetParticleSpacing();
    b2AABB box;
    box.lowerBound = box.upperBound = b2Vec2(0.0f, 0.0f);
    if (def.shape) def.shape->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
    // Lattice columns in the box: from -2 to 2 with spacing 1.5 this is 1 - (-1) + 1 = 3, at -1.5,
    // 0 and 1.5.
    const double across = std::floor(double(box.upperBound.x) / s) - std::ceil(double(box.lowerBound.x) / s) + 1;
    const double down = std::floor(double(box.upperBound.y) / s) - std::ceil(double(box.lowerBound.y) / s) + 1;
    if (!Finite(def.position) || !Finite(def.linearVelocity) || !std::isfinite(def.angle) ||
        !std::isfinite(def.angularVelocity)) {
        Physics_Refuse(L"b2IsValid(value)");
        return nullptr;
    }
    // Written as a negated "less than" so that a NaN product is refused as well.
    if (!Finite(box.lowerBound) || !Finite(box.upperBound) || !(across * down < kMaxLatticePoints)) {
        Physics_Refuse(L"particle group lattice too large");
        return nullptr;
    }
    groups.push_back(std::unique_ptr<PhysicsParticleGroup>(new PhysicsParticleGroup(this)));
    // The group lives on the heap, so this pointer and those in groupOf stay valid when the groups
    // vector grows.
    PhysicsParticleGroup* group = groups.back().get();
    group->first = GetParticleCount();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->transform.Set(def.position, def.angle);
    if (!def.shape) return group;

    const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    PhysicsParticleDef particle;
    particle.flags = def.flags;
    particle.colour = def.colour;
    particle.category = def.category;
    for (float y = std::ceil(box.lowerBound.y / s) * s; y <= box.upperBound.y; y += s) {
        for (float x = std::ceil(box.lowerBound.x / s) * s; x <= box.upperBound.x; x += s) {
            const b2Vec2 local(x, y);
            if (!def.shape->TestPoint(identity, local)) continue;
            particle.position = b2Mul(group->transform, local);
            const b2Vec2 r = particle.position - def.position;
            // Velocity of a body turning about the group's position, added to its linear motion.
            particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, r);
            // When a particle is refused, for instance at the maximum count, the group is still
            // returned with those made so far.
            if (CreateParticle(particle, group) < 0) return group;
            ++group->count;
        }
    }
    return group;
}

// Lists b's particles straight after a's last one and leaves the others in their order. With a at
// 0..1, b at 3..4 and six particles, the order is 0, 1, 3, 4, 2, 5.
void PhysicsParticleSystem::JoinParticleGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b)
{
    if (!a || !b || a == b) return;
    const int32_t n = GetParticleCount();
    const int32_t aEnd = a->first + a->count;
    std::vector<int32_t> order;
    order.reserve(size_t(n));
    auto emitB = [&] {
        for (int32_t k = b->first; k < b->first + b->count; ++k) order.push_back(k);
    };
    // Runs one past the last particle because an empty a may have its place at the very end.
    for (int32_t i = 0; i <= n; ++i) {
        if (a->count == 0 && i == a->first) emitB();
        if (i == n) break;
        if (i < b->first || i >= b->first + b->count) order.push_back(i);
        if (a->count > 0 && i == aEnd - 1) emitB();
    }
    // Must come before Reorder, which carries groupOf along and reads the ranges from it; b's
    // pointers would otherwise outlive b.
    for (int32_t k = b->first; k < b->first + b->count; ++k) groupOf[size_t(k)] = a;
    a->count += b->count;
    a->groupFlags |= b->groupFlags;
    groups.erase(std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.get() == b; }));
    Reorder(order);
}

void PhysicsParticleSystem::DestroyParticlesInGroup(PhysicsParticleGroup* group)
{
    if (!group) return;
    if (group->count == 0) {
        // Nothing to wait for.
        std::erase_if(groups, [&](const auto& g) { return g.get() == group; });
        return;
    }
    for (int32_t i = group->first; i < group->first + group->count; ++i) DestroyParticle(i);
    // The group object has to stay until its particles are gone, since groupOf still points to it.
    group->released = true;
}

// Indices left out of the order are dropped. Every per-particle array must be listed here, or it
// falls out of step with the rest.
void PhysicsParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    auto apply = [&](auto& array) {
        std::remove_reference_t<decltype(array)> out;
        out.reserve(order.size());
        for (int32_t i : order) out.push_back(array[size_t(i)]);
        array.swap(out);
    };
    apply(flags);
    apply(positions);
    apply(velocities);
    apply(colours);
    apply(categories);
    apply(groupOf);
    apply(marked);
    RefreshGroupRanges();
}

void PhysicsParticleSystem::RefreshGroupRanges()
{
    // An empty group keeps its place before the particles that followed it.
    for (auto& g : groups) g->count = 0;
    // Going backwards, the last index written to first is the lowest one. This relies on each
    // group's particles being contiguous.
    for (int32_t i = GetParticleCount() - 1; i >= 0; --i)
        if (PhysicsParticleGroup* g = groupOf[size_t(i)]) {
            g->first = i;
            ++g->count;
        }
}

void PhysicsParticleSystem::RemoveMarked()
{
    if (markedCount == 0) return;
    const int32_t n = GetParticleCount();
    // Survivors before each index, so emptied groups keep their place.
    std::vector<int32_t> keptBefore(size_t(n) + 1, 0);
    std::vector<int32_t> order;
    order.reserve(size_t(n - markedCount));
    for (int32_t i = 0; i < n; ++i) {
        // Marks 0, 1, 1, 0 give 0, 1, 1, 1, 2.
        keptBefore[size_t(i) + 1] = keptBefore[size_t(i)] + (marked[size_t(i)] ? 0 : 1);
        if (!marked[size_t(i)]) order.push_back(i);
    }
    for (auto& g : groups) g->first = keptBefore[size_t(std::min(g->first, n))];
    markedCount = 0;
    Reorder(order);
    // Only after Reorder are the counts up to date. Groups emptied without being released stay, as
    // a slot may still name them.
    std::erase_if(groups, [](const auto& g) { return g->released && g->count == 0; });
}

void PhysicsParticleSystem::Step(b2World* world, float dt)
{
    // Removal happens even when dt is 0 and nothing moves.
    RemoveMarked();
    if (GetParticleCount() > 0 && dt > 0.0f) solver->Step(*this, world, dt);
}
