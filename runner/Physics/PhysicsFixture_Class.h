#pragma once
// Fixture definitions: a shape and its material, bound to instances to make their bodies.
// They belong to no room and live until deleted.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Physics/Physics.h"

class CInstance;

enum class PhysicsShapeKind { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t fixtureId);

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    bool AddPoint(float x, float y);
    // Builds a polygon or chain from its points; false when refused (error raised or checked).
    bool FinishShape(CInstance* instance);
    bool HasShape() const;
    // The shapes one bind makes library fixtures from: one, or a chain's edges.
    std::vector<const b2Shape*> Shapes() const;

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    std::vector<b2Vec2> points;
    int32_t pointCapacity = 0;
    bool kinematic = false;
    bool loop = false;
    int32_t id;
    // The library's definition for material and sensor; its shape is set per bind.
    b2FixtureDef definition;
    // The 32-bit filter; its group index is the definition's.
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;
    PhysicsShapeKind kind = PhysicsShapeKind::None;

private:
    void ReplaceShape(PhysicsShapeKind newKind, int32_t capacity);

    std::unique_ptr<b2Shape> shape;
    std::vector<b2EdgeShape> chain;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
