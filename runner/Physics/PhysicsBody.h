#pragma once
// An instance's physics object: its library body, the engine's fixture ids on it, and the
// operations the physics variables and the force built-ins reach.
#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <vector>

#include "runner/Physics/Physics.h"

class CInstance;
class CPhysicsWorld;

// Every library fixture's user data. The library's filter is 16 bits wide; ours is not, and
// the world's contact filter reads this record instead.
struct PhysicsFixtureData {
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
    // The engine fixture this one is part of: itself, or a chain's first edge.
    b2Fixture* head = nullptr;
};

struct PhysicsBody {
    b2Body* body = nullptr;
    // The world holding the body; it is destroyed through no other.
    CPhysicsWorld* world = nullptr;
    float offsetX = 0.0f, offsetY = 0.0f;
    float previousX = 0.0f, previousY = 0.0f;
    int32_t collisionCategory = -1;
    int32_t nextFixtureId = 0;
    // Engine fixture id -> its library fixtures (one, or a chain's edges in order).
    std::map<int32_t, std::vector<b2Fixture*>> fixtures;
};

PhysicsFixtureData* Physics_FixtureData(const b2Fixture* fixture);
CInstance* Physics_BodyInstance(const b2Body* body);
// Creates a library fixture carrying a filter record; `head` null makes it its own head.
b2Fixture* Physics_CreateFixture(b2Body* body, const b2FixtureDef& def, uint32_t categoryBits, uint32_t maskBits,
                                 b2Fixture* head);
void Physics_SetFilter(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex);

int32_t PhysicsObject_AddFixture(PhysicsBody* object, const std::vector<b2Fixture*>& fixtures);
// Destroys the body through its world and forgets the fixtures; the caller deletes the record.
void PhysicsObject_Free(PhysicsBody* object);
void PhysicsWorld_DestroyBody(CPhysicsWorld* world, PhysicsBody* object);

void PhysicsObject_SetPosition(PhysicsBody* object, float x, float y);
void PhysicsObject_SetRotation(PhysicsBody* object, float degrees);
void PhysicsObject_SetLinearVelocity(PhysicsBody* object, float vx, float vy);
void PhysicsObject_SetAngularVelocity(PhysicsBody* object, float degrees);
void PhysicsObject_ApplyForce(PhysicsBody* object, float px, float py, float fx, float fy);
void PhysicsObject_ApplyImpulse(PhysicsBody* object, float px, float py, float fx, float fy);
void PhysicsObject_ApplyLocalForce(PhysicsBody* object, float px, float py, float fx, float fy);
void PhysicsObject_ApplyLocalImpulse(PhysicsBody* object, float px, float py, float fx, float fy);
void PhysicsObject_ApplyTorque(PhysicsBody* object, float torque);
void PhysicsObject_ApplyAngularImpulse(PhysicsBody* object, float impulse);
void PhysicsObject_SetMassProperties(PhysicsBody* object, float mass, float centreX, float centreY, float inertia);
float PhysicsObject_GetFixtureDensity(PhysicsBody* object, int32_t id);
float PhysicsObject_GetFixtureFriction(PhysicsBody* object, int32_t id);
float PhysicsObject_GetFixtureRestitution(PhysicsBody* object, int32_t id);
void PhysicsObject_SetFixtureDensity(PhysicsBody* object, int32_t id, float value);
void PhysicsObject_SetFixtureFriction(PhysicsBody* object, int32_t id, float value);
void PhysicsObject_SetFixtureRestitution(PhysicsBody* object, int32_t id, float value);
bool PhysicsObject_RemoveFixture(PhysicsBody* object, int32_t id);
void PhysicsObject_DrawDebug(PhysicsBody* object, float invScale);

// (x, y) turned by angle radians; unchanged for (0, 0).
b2Vec2 Physics_RotatePoint(float x, float y, float angle);
