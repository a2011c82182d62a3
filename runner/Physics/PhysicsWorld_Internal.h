/*
 * These classes let Box2D call back into a physics world while it steps or draws. The listener
 * stacks contacts on its world, the filter decides from the fixtures' own records, and the debug
 * renderer receives the shapes to draw. The listener and the renderer point back at the world that
 * owns them, so neither may outlive it.
 */
#pragma once
// The library callbacks a world installs.
#include <box2d/box2d.h>

class CPhysicsWorld;

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* owner) : world(owner) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // Does not own the world; the world's destructor detaches and frees the listener before its
    // bodies go.
    CPhysicsWorld* world;
};

// Applies the library's filter rule to the 32-bit records the fixtures carry.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* owner) : world(owner) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    // Not an override, so Box2D does not call it through b2Draw; particles must be drawn by a
    // direct call.
    void DrawParticles(const b2Vec2* centres, float radius, const uint8_t (*colours)[4], int32 count);
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

    CPhysicsWorld* world;
};
