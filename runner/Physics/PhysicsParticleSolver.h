#pragma once
// One step of the particle system: aimed at plain behaviour (falling, resting, pushing,
// keeping apart) rather than fluid fidelity. Keeps its scratch arrays between steps.
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class PhysicsParticleSystem;

class PhysicsParticleSolver {
public:
    void Step(PhysicsParticleSystem& system, b2World* world, float dt);

private:
    struct Contact {
        int32_t a, b;
        float weight;  // 1 - distance / diameter
        b2Vec2 normal;  // from a to b
    };
    void BuildGrid(const std::vector<b2Vec2>& at, float cell);
    template <class F>
    void ForEachInCell(int32_t cx, int32_t cy, F&& visit) const;
    void FindContacts(const PhysicsParticleSystem& system, float diameter);
    void Separate(const PhysicsParticleSystem& system, float spacing);
    void CollideFixtures(PhysicsParticleSystem& system, b2World* world, float radius);
    void Damp(PhysicsParticleSystem& system);
    void MoveRigidGroups(PhysicsParticleSystem& system, float dt);

    std::vector<b2Vec2> predicted;
    std::vector<b2Vec2> correction;
    std::vector<b2Vec2> start;
    std::vector<float> inverseMass;  // 0 for wall particles
    std::vector<Contact> contacts;
    // Hashed uniform grid: particles sorted by bucket, each with its cell.
    float invCell = 0.0f;
    uint32_t bucketMask = 0;
    std::vector<int32_t> cellX, cellY;
    std::vector<uint32_t> bucketOf;
    std::vector<int32_t> bucketStart;
    std::vector<int32_t> sorted;
};
