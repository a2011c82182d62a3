/*
 * Collects a step's contacts into one entry per pair of engine fixtures and hands them back last
 * first. Push looks the pair up in a hash index and either adds a manifold to its entry or starts
 * a new one. Pop only lowers the count, so storage is reused, and the index is wiped when the last
 * entry leaves.
 */
#include "runner/Physics/PhysicsContactStack.h"

#include <algorithm>

#include "runner/Physics/PhysicsBody.h"
#include "runner/Platform/Console.h"

void PhysicsContact::AddManifold(const b2Manifold& manifold, const PhysicsWorldManifold& world)
{
    // A ninth manifold is dropped with a warning; the eight already stored stay.
    if (manifoldCount >= PHYSICS_MAX_MANIFOLDS) {
        g_DebugLog->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    manifolds[manifoldCount] = manifold;
    worldManifolds[manifoldCount] = world;
    ++manifoldCount;
}

int32_t PhysicsContact::PointCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < manifoldCount; ++i) n += manifolds[i].pointCount;
    return n;
}

void CPhysicsContactStack::Push(b2Contact* contact)
{
    const b2Fixture* fa = contact->GetFixtureA();
    const b2Fixture* fb = contact->GetFixtureB();
    b2WorldManifold wm;
    wm.Initialize(contact->GetManifold(), fa->GetBody()->GetTransform(), fa->GetShape()->m_radius,
                  fb->GetBody()->GetTransform(), fb->GetShape()->m_radius);
    const PhysicsWorldManifold world{wm.normal, {wm.points[0], wm.points[1]}};
    // The geometry above needs the library's own fixtures, but the entry is keyed by the engine's,
    // so contacts on several edges of a chain share one entry.
    b2Fixture* a = Physics_HeadFixture(contact->GetFixtureA());
    b2Fixture* b = Physics_HeadFixture(contact->GetFixtureB());
    size_t slot = slots.empty() ? 0 : Slot(a, b);
    // An index at or past count belongs to a popped entry, so its slot may be taken again.
    if (!slots.empty() && slots[slot] >= 0 && slots[slot] < count) {
        Entry(slots[slot]).AddManifold(*contact->GetManifold(), world);
        return;
    }
    if (count == Capacity()) Grow();
    // With 64 slots the 33rd entry asks for 66 and doubles the table. The free half also
    // guarantees that probing ends.
    if (size_t(count + 1) * 2 > slots.size()) {
        slots.assign(std::max<size_t>(64, slots.size() * 2), -1);
        Reindex();
        slot = Slot(a, b);
    }
    slots[slot] = count;
    PhysicsContact& e = Entry(count++);
    // A reused entry still carries its old count.
    e.manifoldCount = 0;
    e.fixtureA = a;
    e.fixtureB = b;
    e.AddManifold(*contact->GetManifold(), world);
}

PhysicsContact* CPhysicsContactStack::Pop()
{
    if (count == 0) return nullptr;
    if (count == 1) std::fill(slots.begin(), slots.end(), -1);
    return &Entry(--count);
}

// The slot holding the pair, in either order, or the free slot where it would go.
size_t CPhysicsContactStack::Slot(const b2Fixture* a, const b2Fixture* b) const
{
    const uintptr_t lo = std::min(uintptr_t(a), uintptr_t(b)), hi = std::max(uintptr_t(a), uintptr_t(b));
    const size_t mask = slots.size() - 1;
    size_t at = size_t((lo * 0x9E3779B97F4A7C15ull) ^ (hi * 0xC2B2AE3D27D4EB4Full)) >> 7 & mask;
    for (;; at = (at + 1) & mask) {
        const int32_t i = slots[at];
        if (i < 0) return at;
        const PhysicsContact& e = Entry(i);
        if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) return at;
    }
}

void CPhysicsContactStack::Reindex()
{
    for (int32_t i = 0; i < count; ++i) slots[Slot(Entry(i).fixtureA, Entry(i).fixtureB)] = i;
}

// The entry keeps its place and its manifolds, so indices stay right, but whoever pops it must
// expect null fixtures.
void CPhysicsContactStack::Forget(b2Fixture* fixture)
{
    for (int32_t i = 0; i < count; ++i) {
        PhysicsContact& e = Entry(i);
        if (e.fixtureA == fixture) e.fixtureA = nullptr;
        if (e.fixtureB == fixture) e.fixtureB = nullptr;
    }
}
