#include "runner/Physics/PhysicsContactStack.h"

#include "runner/Physics/PhysicsBody.h"
#include "runner/Platform/Console.h"

void PhysicsContact::AddManifold(const b2Manifold& manifold, const PhysicsWorldManifold& world)
{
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
    b2Fixture* a = Physics_HeadFixture(contact->GetFixtureA());
    b2Fixture* b = Physics_HeadFixture(contact->GetFixtureB());
    for (int32_t i = 0; i < count; ++i) {
        PhysicsContact& e = entries[i];
        if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) {
            e.AddManifold(*contact->GetManifold(), world);
            return;
        }
    }
    if (count == int32_t(entries.size())) {
        if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + 10);
        entries.emplace_back();
    }
    PhysicsContact& e = entries[count++];
    e.manifoldCount = 0;
    e.fixtureA = a;
    e.fixtureB = b;
    e.AddManifold(*contact->GetManifold(), world);
}

PhysicsContact* CPhysicsContactStack::Pop() { return count > 0 ? &entries[--count] : nullptr; }

void CPhysicsContactStack::Forget(b2Fixture* fixture)
{
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].fixtureA == fixture) entries[i].fixtureA = nullptr;
        if (entries[i].fixtureB == fixture) entries[i].fixtureB = nullptr;
    }
}
