/*
 * Advances a particle system by one step on predicted positions: free motion, pair separation, the
 * resulting shift fed back into velocity, then fixture contacts, pair damping and rigid groups.
 * Step runs these in a fixed order, and the rest depend on the arrays it fills first, namely
 * predictions, inverse masses, grid and contacts. Positions reach the system by a swap near the
 * end, while velocities are edited in place throughout. An inverse mass of zero marks a wall,
 * which pushes others but takes no push itself.
 */
#include "runner/Physics/PhysicsParticleSolver.h"

#include <algorithm>
#include <cmath>

#include "runner/Physics/PhysicsParticles.h"

namespace {
// Passes of the pair separation per step.
constexpr int kSeparationPasses = 8;
// Share of a pair's overlap removed per pass; below 1/2 so crowded particles do not overshoot.
constexpr float kSeparationShare = 0.3f;

// Far positions (and NaN) land in the outermost cells instead of overflowing the conversion.
int32_t CellCoord(float v)
{
    // The negated test is also true for NaN, which a plain less-than would let through. The bounds
    // leave room in int32_t for callers to step to neighbouring cells.
    if (!(v > -1.0e9f)) v = -1.0e9f;
    if (v > 1.0e9f) v = 1.0e9f;
    // Floor, not truncation: -0.5 belongs to cell -1, otherwise the cell at zero would be twice as
    // wide as the rest.
    return int32_t(std::floor(v));
}

// Multiplied as unsigned because wrapping is defined there. Different cells can share a hash, so
// lookups must compare the coordinates too.
uint32_t Hash(int32_t cx, int32_t cy) { return uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u; }

b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b)
{
    const b2Vec2 e = b - a;
    const float len2 = e.LengthSquared();
    // A segment of no length yields a instead of dividing by zero. For a (0,0), b (4,0) and p
    // (5,3), 20/16 is clamped to 1 and the result is b.
    const float t = len2 > 0.0f ? std::clamp(b2Dot(p - a, e) / len2, 0.0f, 1.0f) : 0.0f;
    return a + t * e;
}

// How far a disc of radius r at p (shape coordinates) reaches into the child of the shape, and
// the normal out of the shape; false when they do not touch.
bool Penetration(const b2Shape& shape, int32_t child, b2Vec2 p, float r, b2Vec2* normal, float* depth)
{
    // Treats the shape as a disc of size reach around q: at distance 2 with reach 3 the depth is
    // 1, and exact touching is no contact. The fallback serves when p sits on q and no direction
    // exists.
    auto fromPoint = [&](b2Vec2 q, float reach, b2Vec2 fallback) {
        const b2Vec2 d = p - q;
        const float len = d.Length();
        if (len >= reach) return false;
        *normal = len > b2_epsilon ? (1.0f / len) * d : fallback;
        *depth = reach - len;
        return true;
    };
    switch (shape.GetType()) {
    case b2Shape::e_circle: {
        const auto& c = static_cast<const b2CircleShape&>(shape);
        return fromPoint(c.m_p, c.m_radius + r, b2Vec2(0.0f, -1.0f));
    }
    case b2Shape::e_polygon: {
        const auto& poly = static_cast<const b2PolygonShape&>(shape);
        const float reach = r + poly.m_radius;
        float best = -b2_maxFloat;
        int32_t face = 0;
        for (int32_t i = 0; i < poly.m_count; ++i) {
            // Signed distance to the face's line, negative inside. The largest value marks the
            // face with the shortest way out.
            const float s = b2Dot(poly.m_normals[i], p - poly.m_vertices[i]);
            if (s > best) best = s, face = i;
        }
        // A single face at reach or farther already separates the two, so the edge search is
        // skipped.
        if (poly.m_count < 3 || best >= reach) return false;
        // With the centre inside, the disc leaves through the nearest face: reach 2 and best -0.5
        // give a depth of 2.5.
        if (best <= 0.0f) {
            *normal = poly.m_normals[face];
            *depth = reach - best;
            return true;
        }
        // Outside, face distance is too short near corners. With a corner at (1,1) and p at
        // (1.6,1.8) best is 0.8 but the true distance is 1, so a reach of 0.9 passes the test
        // above and still misses here.
        b2Vec2 closest = poly.m_vertices[0];
        float nearest = b2_maxFloat;
        for (int32_t i = 0; i < poly.m_count; ++i) {
            const b2Vec2 q = ClosestOnSegment(p, poly.m_vertices[i], poly.m_vertices[(i + 1) % poly.m_count]);
            const float d = b2DistanceSquared(p, q);
            if (d < nearest) nearest = d, closest = q;
        }
        return fromPoint(closest, reach, poly.m_normals[face]);
    }
    case b2Shape::e_edge: {
        const auto& e = static_cast<const b2EdgeShape&>(shape);
        // Perpendicular to the edge, used only when the centre lies on it. Otherwise the normal
        // points to the side the centre is on, so edges collide from both sides.
        const b2Vec2 side = b2Cross(e.m_vertex2 - e.m_vertex1, 1.0f);
        const float len = side.Length();
        return fromPoint(ClosestOnSegment(p, e.m_vertex1, e.m_vertex2), r + e.m_radius,
                         len > 0.0f ? (1.0f / len) * side : b2Vec2(0.0f, -1.0f));
    }
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
        return Penetration(edge, 0, p, r, normal, depth);
    }
    default:
        return false;
    }
}

class FixtureCollector : public b2QueryCallback {
public:
    explicit FixtureCollector(std::vector<b2Fixture*>* out) : found(out) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        // Sensors detect overlap without blocking, so particles pass through them. Returning true
        // keeps the query going.
        if (!fixture->IsSensor()) found->push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*>* found;
};
}  // namespace

void PhysicsParticleSolver::BuildGrid(const std::vector<b2Vec2>& at, float cell)
{
    const size_t n = at.size();
    invCell = 1.0f / cell;
    // A power of two, so a mask can replace the modulo: 100 particles get 256 buckets.
    uint32_t buckets = 64;
    while (buckets < 2 * n) buckets <<= 1;
    bucketMask = buckets - 1;
    cellX.resize(n);
    cellY.resize(n);
    bucketOf.resize(n);
    sorted.resize(n);
    bucketStart.assign(buckets + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        cellX[i] = CellCoord(at[i].x * invCell);
        cellY[i] = CellCoord(at[i].y * invCell);
        bucketOf[i] = Hash(cellX[i], cellY[i]) & bucketMask;
        // Counted one slot up so that the running sum below turns counts into starts: counts 2, 0,
        // 3 become 0, 2, 2, 5, and bucket b spans entries b to b + 1.
        ++bucketStart[bucketOf[i] + 1];
    }
    for (uint32_t b = 0; b < buckets; ++b) bucketStart[b + 1] += bucketStart[b];
    // Filled from the back so each bucket lists its particles in index order.
    std::vector<int32_t> next(bucketStart.begin() + 1, bucketStart.end());
    for (size_t i = n; i-- > 0;) sorted[size_t(--next[bucketOf[i]])] = int32_t(i);
}

template <class F>
void PhysicsParticleSolver::ForEachInCell(int32_t cx, int32_t cy, F&& visit) const
{
    const uint32_t b = Hash(cx, cy) & bucketMask;
    for (int32_t k = bucketStart[b]; k < bucketStart[b + 1]; ++k) {
        const int32_t j = sorted[size_t(k)];
        // Drops particles of other cells that fell into the same bucket. Without this a pair could
        // be reported twice.
        if (cellX[size_t(j)] == cx && cellY[size_t(j)] == cy) visit(j);
    }
}

// Relies on a grid whose cells are one diameter wide; with smaller cells, partners could lie
// beyond the adjacent ring.
void PhysicsParticleSolver::FindContacts(const PhysicsParticleSystem& system, float diameter)
{
    contacts.clear();
    const float d2max = diameter * diameter;
    const int32_t n = system.GetParticleCount();
    auto consider = [&](int32_t a, int32_t b) {
        const b2Vec2 d = predicted[size_t(b)] - predicted[size_t(a)];
        const float len2 = d.LengthSquared();
        // Written so that NaN distances (overflowed particles) make no contact.
        if (!(len2 < d2max) || (inverseMass[size_t(a)] == 0.0f && inverseMass[size_t(b)] == 0.0f)) return;
        const float len = std::sqrt(len2);
        // Particles on one spot part sideways.
        const b2Vec2 normal = len > b2_epsilon ? (1.0f / len) * d : b2Vec2(1.0f, 0.0f);
        contacts.push_back({a, b, 1.0f - len / diameter, normal});
    };
    // Each pair once: the own cell with higher indices, then four of the eight neighbours.
    static constexpr int32_t kHalf[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int32_t a = 0; a < n; ++a) {
        const int32_t cx = cellX[size_t(a)], cy = cellY[size_t(a)];
        ForEachInCell(cx, cy, [&](int32_t b) {
            if (b > a) consider(a, b);
        });
        // The opposite four neighbours are covered from the other side: a partner at (-1,0) finds
        // this particle through its own {1,0}.
        for (const auto& o : kHalf) ForEachInCell(cx + o[0], cy + o[1], [&](int32_t b) { consider(a, b); });
    }
}

// Corrections are summed over a whole pass and applied together, so a pass does not favour pairs
// early in the list. The contact list stays as found, so pairs that first come close during the
// passes are not seen.
void PhysicsParticleSolver::Separate(const PhysicsParticleSystem& system, float spacing)
{
    const size_t n = size_t(system.GetParticleCount());
    for (int pass = 0; pass < kSeparationPasses; ++pass) {
        std::fill(correction.begin(), correction.begin() + long(n), b2Vec2(0.0f, 0.0f));
        bool any = false;
        for (const Contact& c : contacts) {
            const b2Vec2 d = predicted[size_t(c.b)] - predicted[size_t(c.a)];
            const float len2 = d.LengthSquared();
            if (!(len2 < spacing * spacing)) continue;
            const float len = std::sqrt(len2);
            const b2Vec2 normal = len > b2_epsilon ? (1.0f / len) * d : c.normal;
            const float wa = inverseMass[size_t(c.a)], wb = inverseMass[size_t(c.b)];
            // The sum is never zero, since wall pairs were left out of the contacts. With spacing
            // 2 and distance 1, two free particles move 0.15 each; against a wall the free one
            // moves the full 0.3.
            const b2Vec2 push = (kSeparationShare * (spacing - len) / (wa + wb)) * normal;
            correction[size_t(c.a)] -= wa * push;
            correction[size_t(c.b)] += wb * push;
            any = true;
        }
        if (!any) return;
        for (size_t i = 0; i < n; ++i) predicted[i] += correction[i];
    }
}

void PhysicsParticleSolver::CollideFixtures(PhysicsParticleSystem& system, b2World* world, float radius)
{
    const int32_t n = system.GetParticleCount();
    b2AABB all;
    // Needs at least one particle, as the box grows from the first prediction.
    all.lowerBound = all.upperBound = predicted[0];
    for (int32_t i = 1; i < n; ++i) {
        all.lowerBound = b2Min(all.lowerBound, predicted[size_t(i)]);
        all.upperBound = b2Max(all.upperBound, predicted[size_t(i)]);
    }
    const b2Vec2 reach(radius, radius);
    all.lowerBound -= reach;
    all.upperBound += reach;
    // Infinite bounds end the pass here, before they reach the library's query.
    if (!all.IsValid()) return;
    std::vector<b2Fixture*> fixtures;
    FixtureCollector collector(&fixtures);
    world->QueryAABB(&collector, all);
    const float mass = system.GetParticleMass();

    auto collide = [&](b2Fixture* fixture, int32_t child, int32_t i) {
        if (inverseMass[size_t(i)] == 0.0f) return;
        b2Body* body = fixture->GetBody();
        const b2Transform& xf = body->GetTransform();
        b2Vec2 normal;
        float depth;
        // Shapes live in body coordinates, so the particle is brought there and the normal is
        // rotated back afterwards.
        if (!Penetration(*fixture->GetShape(), child, b2MulT(xf, predicted[size_t(i)]), radius, &normal, &depth))
            return;
        normal = b2Mul(xf.q, normal);
        b2Vec2& p = predicted[size_t(i)];
        b2Vec2& v = system.velocities[size_t(i)];
        // The position is corrected even if the particle is already leaving. Being a reference, p
        // carries the shift to the fixtures tried next.
        p += depth * normal;
        const b2Vec2 relative = v - body->GetLinearVelocityFromWorldPoint(p);
        const float vn = b2Dot(relative, normal);
        if (!(vn < 0.0f) || !std::isfinite(vn)) return;
        // The normal part stops; the sliding part loses at most friction times as much.
        const b2Vec2 sliding = relative - vn * normal;
        const float slide = sliding.Length();
        // With vn -4 and friction 0.5 at most 2 is taken: a slide of 3 drops to 1, a slide of 1
        // stops.
        const float slowed = std::min(slide, -vn * fixture->GetFriction());
        const b2Vec2 change = -vn * normal - (slide > 0.0f ? slowed / slide : 0.0f) * sliding;
        v += change;
        // The body receives the opposite of the particle's momentum change and is woken. Static
        // and kinematic bodies take none.
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * change, p, true);
    };
    for (b2Fixture* fixture : fixtures) {
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2AABB box = fixture->GetAABB(child);
            // Cropped to the particles' box so that a huge fixture does not scan empty cells.
            box.lowerBound = b2Max(box.lowerBound - reach, all.lowerBound);
            box.upperBound = b2Min(box.upperBound + reach, all.upperBound);
            if (box.lowerBound.x > box.upperBound.x || box.lowerBound.y > box.upperBound.y) continue;
            const int32_t x0 = CellCoord(box.lowerBound.x * invCell), x1 = CellCoord(box.upperBound.x * invCell);
            const int32_t y0 = CellCoord(box.lowerBound.y * invCell), y1 = CellCoord(box.upperBound.y * invCell);
            // Cells were filed before the separation moved the particles, so a neighbour ring
            // more; a range wider than the particles are many is cheaper walked whole.
            if ((double(x1) - x0 + 3) * (double(y1) - y0 + 3) > double(n)) {
                for (int32_t i = 0; i < n; ++i) collide(fixture, child, i);
                continue;
            }
            for (int32_t cy = y0 - 1; cy <= y1 + 1; ++cy)
                for (int32_t cx = x0 - 1; cx <= x1 + 1; ++cx)
                    ForEachInCell(cx, cy, [&](int32_t i) { collide(fixture, child, i); });
        }
    }
}

// Uses the weights and normals found before separation, but current velocities, so each contact
// sees the changes of those before it.
void PhysicsParticleSolver::Damp(PhysicsParticleSystem& system)
{
    const float damping = system.GetParticleDamping();
    if (damping == 0.0f) return;
    std::vector<b2Vec2>& v = system.velocities;
    for (const Contact& c : contacts) {
        const float vn = b2Dot(v[size_t(c.b)] - v[size_t(c.a)], c.normal);
        if (vn >= 0.0f) continue;
        const float wa = inverseMass[size_t(c.a)], wb = inverseMass[size_t(c.b)];
        // Negative, as vn is. The cap at 1 lets a pair lose its approach speed but not bounce.
        // Damping 1, weight 0.5 and vn -4 between free particles change each by 1, leaving vn at
        // -2.
        const float share = std::min(damping * c.weight, 1.0f) * vn / (wa + wb);
        v[size_t(c.a)] += (wa * share) * c.normal;
        v[size_t(c.b)] -= (wb * share) * c.normal;
    }
}

void PhysicsParticleSolver::Step(PhysicsParticleSystem& system, b2World* world, float dt)
{
    const size_t n = size_t(system.GetParticleCount());
    const float radius = system.GetParticleRadius();
    const float diameter = 2.0f * radius;
    const float invDt = 1.0f / dt;
    const b2Vec2 gravity = system.GetParticleGravityScale() * world->GetGravity();
    std::vector<b2Vec2>& v = system.velocities;
    predicted = system.positions;
    start = system.positions;
    correction.assign(n, b2Vec2(0.0f, 0.0f));
    inverseMass.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (system.flags[i] & PHYSICS_PARTICLE_WALL) {
            inverseMass[i] = 0.0f;
            v[i].SetZero();
            continue;
        }
        inverseMass[i] = 1.0f;
        // The mean of the old and new velocity: exact under constant gravity.
        const b2Vec2 before = v[i];
        v[i] += dt * gravity;
        predicted[i] += (0.5f * dt) * (before + v[i]);
    }
    // Kept apart because separation edits the predictions; the difference between the two is the
    // push alone.
    const std::vector<b2Vec2> free = predicted;
    BuildGrid(predicted, diameter);
    FindContacts(system, diameter);
    Separate(system, system.GetParticleSpacing());
    // What the separation moved becomes velocity, up to one diameter per step.
    const float maxSpeed = diameter * invDt;
    for (size_t i = 0; i < n; ++i) {
        v[i] += invDt * (predicted[i] - free[i]);
        const float speed = v[i].Length();
        // Overflowing gravity must not carry infinities into the bodies.
        if (!(speed <= maxSpeed)) v[i] = std::isfinite(speed) ? (maxSpeed / speed) * v[i] : b2Vec2(0.0f, 0.0f);
    }
    // Runs after the conversion to velocity, so being pushed out of a fixture adds no speed by
    // itself.
    CollideFixtures(system, world, radius);
    Damp(system);
    // The group pass below overwrites these positions, so the swap must come first.
    system.positions.swap(predicted);
    MoveRigidGroups(system, dt);
}

// Replaces the members' separate motion with one shared shift and turn from their starting
// positions. Separation and fixture hits thus act on the group only through the velocities they
// changed.
void PhysicsParticleSolver::MoveRigidGroups(PhysicsParticleSystem& system, float dt)
{
    for (const auto& owned : system.groups) {
        PhysicsParticleGroup& g = *owned;
        if (!(g.groupFlags & PHYSICS_GROUP_RIGID) || g.count == 0) continue;
        const int32_t end = g.first + g.count;
        b2Vec2 c0(0.0f, 0.0f);
        for (int32_t i = g.first; i < end; ++i) c0 += start[size_t(i)];
        c0 *= 1.0f / float(g.count);
        const b2Vec2 lv = g.GetLinearVelocity();
        float moment = 0.0f, inertia = 0.0f;
        for (int32_t i = g.first; i < end; ++i) {
            const b2Vec2 r = start[size_t(i)] - c0;
            moment += b2Cross(r, system.velocities[size_t(i)] - lv);
            inertia += r.LengthSquared();
        }
        // Least-squares spin of equal masses about the centre. A lone particle, or all on one
        // spot, has no inertia and does not turn.
        const float w = inertia > 0.0f ? moment / inertia : 0.0f;
        const b2Rot turn(w * dt);
        const b2Vec2 c1 = c0 + dt * lv;
        for (int32_t i = g.first; i < end; ++i) {
            const b2Vec2 r = b2Mul(turn, start[size_t(i)] - c0);
            system.positions[size_t(i)] = c1 + r;
            // Uses the offset after the turn, so velocity matches the new position.
            system.velocities[size_t(i)] = lv + b2Cross(w, r);
        }
        // The group's origin need not be its centre, so it is carried around the centre like a
        // member.
        g.transform.p = c1 + b2Mul(turn, g.transform.p - c0);
        g.transform.q = b2Mul(turn, g.transform.q);
    }
}
