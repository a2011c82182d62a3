#pragma once
// Contacts the library reports during a step, merged per fixture pair, waiting for their
// collision events until the step is over.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t PHYSICS_MAX_MANIFOLDS = 8;

// The world manifold in metres; the separations are not kept.
struct PhysicsWorldManifold {
    b2Vec2 normal;
    b2Vec2 points[2];
};

struct PhysicsContact {
    int32_t manifoldCount = 0;
    // The engine fixtures (a chain's first edge stands for the chain); null once removed.
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[PHYSICS_MAX_MANIFOLDS];
    PhysicsWorldManifold worldManifolds[PHYSICS_MAX_MANIFOLDS];

    void AddManifold(const b2Manifold& manifold, const PhysicsWorldManifold& world);
    int32_t PointCount() const;
};

class CPhysicsContactStack {
public:
    CPhysicsContactStack() { Grow(); }
    void Push(b2Contact* contact);
    // The last entry, valid until the next push; null when empty.
    PhysicsContact* Pop();
    void Forget(b2Fixture* fixture);
    int32_t Count() const { return count; }
    int32_t Capacity() const { return int32_t(blocks.size()) * kBlock; }

private:
    // The storage only grows, by 10 entries at a time, in blocks that never move: a step may
    // stack a thousand contacts, and copying the stack at each growth would cost their square.
    static constexpr int32_t kBlock = 10;
    PhysicsContact& Entry(int32_t i) { return blocks[size_t(i / kBlock)][size_t(i % kBlock)]; }
    const PhysicsContact& Entry(int32_t i) const { return blocks[size_t(i / kBlock)][size_t(i % kBlock)]; }
    void Grow() { blocks.push_back(std::make_unique<PhysicsContact[]>(kBlock)); }

    // Entries past count are spent.
    std::vector<std::unique_ptr<PhysicsContact[]>> blocks;
    int32_t count = 0;
    // Open-addressed index of the entries by fixture pair (-1 free), at most half full: a step
    // pushes every touching pair once per sub-step, and a search of the stack would cost the
    // square of the contacts.
    std::vector<int32_t> slots;
    size_t Slot(const b2Fixture* a, const b2Fixture* b) const;
    void Reindex();
};

// The engine fixture a library fixture belongs to.
b2Fixture* Physics_HeadFixture(b2Fixture* fixture);
