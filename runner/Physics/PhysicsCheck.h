#pragma once
// Box2D's checks are compiled in and abort the process. Everything scripts can reach passes
// these tests first; a refused value never reaches the library.
#include <box2d/box2d.h>

#include "runner/Physics/Physics.h"

// Back to quiet refusals (a restarted game without debug mode, tests).
void Physics_RemoveAssertHandler();
// The handler itself: nothing when ok.
void Physics_AssertHandler(bool ok, const wchar_t* check);
// Reports a refused value through the handler and answers false, so callers can return it.
bool Physics_Refuse(const wchar_t* check);

bool PhysicsCheck_Finite(float a, float b = 0.0f, float c = 0.0f);
// What b2PolygonShape::Set accepts: after points closer than half the linear slop merge, a hull
// of at least 3 points with edges and area above epsilon.
bool PhysicsCheck_Polygon(const b2Vec2* points, int32_t count);
// A shape with density above 0 on a dynamic body gets its mass computed, which needs an area.
bool PhysicsCheck_ShapeMass(const b2Shape* shape, float density);
// Chains become edges: at least 2 points (3 for a loop), consecutive points apart.
bool PhysicsCheck_Chain(const b2Vec2* points, int32_t count, bool loop);
bool PhysicsCheck_BodyDef(b2BodyDef* def);
// Negative damping becomes 0 (after the handler saw it).
float PhysicsCheck_Damping(float damping);
bool PhysicsCheck_MassData(const b2Body* body, const b2MassData& data);
// The body's mass as b2Body::ResetMassData would compute it, with one more shape (density) and
// without the fixtures `skip` answers true for: its inertia about the centre must stay above 0,
// which a small shape far from the body origin loses to rounding. `type` is the type it will have;
// a null body has no fixtures yet. Fixed rotation (the body's or the one asked for) skips it.
bool PhysicsCheck_ResetMass(const b2Body* body, b2BodyType type, const b2Shape* extra, float extraDensity,
                            bool (*skip)(const b2Fixture*, const void*) = nullptr, const void* context = nullptr,
                            bool fixedRotation = false);
