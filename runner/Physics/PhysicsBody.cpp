/*
 * Manages the Box2D body behind an instance: its fixtures, its motion and its teardown. Every
 * fixture made here carries a heap record with the wide filter and its head fixture, which must be
 * freed before the library destroys the fixture. Engine fixture ids map to one or more library
 * fixtures, and the property functions go through that map. Values that reach the body are checked
 * first, and a refused one leaves it unchanged. Teardown runs from joint records to fixture
 * records to the body, and then clears the map.
 */
#include "runner/Physics/PhysicsBody.h"

#include <cmath>

#include "runner/Graphics/Draw.h"
#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsWorld_Class.h"

namespace {
constexpr float kPi = 3.1415927f;

// Null for an unknown id. A list found here has at least one entry, because AddFixture stores no
// empty ones, so callers may use front().
const std::vector<b2Fixture*>* FindFixtures(PhysicsBody* object, int32_t id)
{
    auto it = object->fixtures.find(id);
    return it == object->fixtures.end() ? nullptr : &it->second;
}

void DestroyFixture(b2Body* body, b2Fixture* fixture)
{
    delete Physics_FixtureData(fixture);
    // Cleared before the library call, since destroying a fixture can end contacts and a callback
    // must not meet the freed record.
    fixture->GetUserData().pointer = 0;
    body->DestroyFixture(fixture);
}

// Predicate handed to the mass check to pick out the fixtures about to be removed; the list
// travels as an untyped pointer.
bool InFixtureList(const b2Fixture* fixture, const void* list)
{
    for (const b2Fixture* f : *static_cast<const std::vector<b2Fixture*>*>(list))
        if (f == fixture) return true;
    return false;
}
}  // namespace

PhysicsFixtureData* Physics_FixtureData(const b2Fixture* fixture)
{
    return reinterpret_cast<PhysicsFixtureData*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

// Maps any edge of a chain to the chain's first edge, so the chain can be treated as one fixture.
// Without a record the fixture stands for itself.
b2Fixture* Physics_HeadFixture(b2Fixture* fixture)
{
    const PhysicsFixtureData* data = Physics_FixtureData(fixture);
    return data && data->head ? data->head : fixture;
}

CInstance* Physics_BodyInstance(const b2Body* body)
{
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// The record is owned by the fixture and freed in DestroyFixture or PhysicsWorld_DestroyBody.
b2Fixture* Physics_CreateFixture(b2Body* body, const b2FixtureDef& def, uint32_t categoryBits, uint32_t maskBits,
                                 b2Fixture* head)
{
    auto* data = new PhysicsFixtureData{categoryBits, maskBits, def.filter.groupIndex, head};
    b2FixtureDef copy = def;
    copy.userData.pointer = reinterpret_cast<uintptr_t>(data);
    b2Fixture* fixture = body->CreateFixture(&copy);
    // A fixture that is its own head can only be recorded once it exists.
    if (!data->head) data->head = fixture;
    return fixture;
}

void Physics_SetFilter(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex)
{
    PhysicsFixtureData* data = Physics_FixtureData(fixture);
    if (!data) return;
    data->categoryBits = categoryBits;
    data->maskBits = maskBits;
    data->groupIndex = groupIndex;
    // Makes the library judge existing contacts again under the new record.
    fixture->Refilter();
}

int32_t PhysicsObject_AddFixture(PhysicsBody* object, const std::vector<b2Fixture*>& fixtures)
{
    // The id is used up even when the list is refused. An empty list, or one with a fixture on
    // another body, gets an id that later lookups do not find.
    const int32_t id = object->nextFixtureId++;
    bool onBody = !fixtures.empty();
    for (b2Fixture* f : fixtures) onBody = onBody && f->GetBody() == object->body;
    if (onBody) object->fixtures[id] = fixtures;
    return id;
}

void PhysicsWorld_DestroyBody(CPhysicsWorld* world, PhysicsBody* object)
{
    if (!world || !object->body) return;
    // All records are released while the fixtures still exist, because DestroyBody takes the
    // fixtures with it. The map still holds their pointers afterwards; PhysicsObject_Free clears
    // it.
    for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) {
        world->ForgetFixture(f);
        delete Physics_FixtureData(f);
        f->GetUserData().pointer = 0;
    }
    world->world->DestroyBody(object->body);
    object->body = nullptr;
}

void PhysicsObject_Free(PhysicsBody* object)
{
    if (!object) return;
    if (object->world) {
        // Joint records go first, since the library destroys a body's joints together with the
        // body.
        PhysicsObject_DeleteJointRecords(object);
        PhysicsWorld_DestroyBody(object->world, object);
    }
    object->fixtures.clear();
}

void Physics_ReleaseInstanceBody(CInstance* instance)
{
    PhysicsBody* object = instance->physicsObject;
    if (!object) return;
    // Detached before freeing, so nothing reached during teardown finds a half-destroyed object
    // through the instance.
    instance->physicsObject = nullptr;
    PhysicsObject_Free(object);
    delete object;
}

// A quarter turn takes (2, 0) to (0, 2), up to rounding.
b2Vec2 Physics_RotatePoint(float x, float y, float angle)
{
    if (x == 0.0f && y == 0.0f) return b2Vec2(0.0f, 0.0f);
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(c * x - s * y, s * x + c * y);
}

void PhysicsObject_SetPosition(PhysicsBody* object, float x, float y)
{
    if (!PhysicsCheck_Finite(x, y)) return;
    object->body->SetTransform(b2Vec2(x, y), object->body->GetAngle());
    // Moving the transform does not wake a sleeping body by itself.
    object->body->SetAwake(true);
}

void PhysicsObject_SetRotation(PhysicsBody* object, float degrees)
{
    const float angle = degrees * kPi / 180.0f;
    if (!PhysicsCheck_Finite(angle)) return;
    object->body->SetTransform(object->body->GetPosition(), angle);
    object->body->SetAwake(true);
}

void PhysicsObject_SetLinearVelocity(PhysicsBody* object, float vx, float vy)
{
    if (!PhysicsCheck_Finite(vx, vy)) return;
    b2Body* body = object->body;
    const bool moving = vx * vx + vy * vy > 0.0f;
    // The library ignores velocity on a static body, so a nonzero one turns it kinematic. A zero
    // velocity leaves it static.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (moving) body->SetAwake(true);
        body->SetLinearVelocity(b2Vec2(vx, vy));
    }
    body->SetAwake(true);
}

void PhysicsObject_SetAngularVelocity(PhysicsBody* object, float degrees)
{
    const float radians = degrees * kPi / 180.0f;
    if (!PhysicsCheck_Finite(radians)) return;
    b2Body* body = object->body;
    // Unlike linear velocity, spin does not change the body's type: a static body just keeps
    // still.
    if (body->GetType() != b2_staticBody) {
        if (radians != 0.0f) body->SetAwake(true);
        body->SetAngularVelocity(radians);
    }
    body->SetAwake(true);
}

void PhysicsObject_ApplyForce(PhysicsBody* object, float px, float py, float fx, float fy)
{
    if (!PhysicsCheck_Finite(px, py) || !PhysicsCheck_Finite(fx, fy)) return;
    // The point is in world coordinates; a force off the centre of mass also turns the body.
    object->body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void PhysicsObject_ApplyImpulse(PhysicsBody* object, float px, float py, float fx, float fy)
{
    if (!PhysicsCheck_Finite(px, py) || !PhysicsCheck_Finite(fx, fy)) return;
    object->body->ApplyLinearImpulse(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void PhysicsObject_ApplyLocalForce(PhysicsBody* object, float px, float py, float fx, float fy)
{
    if (!PhysicsCheck_Finite(px, py) || !PhysicsCheck_Finite(fx, fy)) return;
    b2Body* body = object->body;
    // Force and point are both given in the body's frame; the vector is only rotated, the point
    // also translated. For a body at (5, 0) turned 90 degrees, force (1, 0) at (1, 0) acts as (0,
    // 1) at (5, 1).
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void PhysicsObject_ApplyLocalImpulse(PhysicsBody* object, float px, float py, float fx, float fy)
{
    if (!PhysicsCheck_Finite(px, py) || !PhysicsCheck_Finite(fx, fy)) return;
    b2Body* body = object->body;
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void PhysicsObject_ApplyTorque(PhysicsBody* object, float torque)
{
    // Torque acts over the next step, whereas the angular impulse below changes the spin at once.
    if (PhysicsCheck_Finite(torque)) object->body->ApplyTorque(torque, true);
}

void PhysicsObject_ApplyAngularImpulse(PhysicsBody* object, float impulse)
{
    if (PhysicsCheck_Finite(impulse)) object->body->ApplyAngularImpulse(impulse, true);
}

void PhysicsObject_SetMassProperties(PhysicsBody* object, float mass, float centreX, float centreY, float inertia)
{
    b2MassData data;
    data.mass = mass;
    data.center.Set(centreX, centreY);
    // The library takes this inertia about the body's origin, not about the centre given here.
    data.I = inertia;
    if (PhysicsCheck_MassData(object->body, data)) object->body->SetMassData(&data);
}

float PhysicsObject_GetFixtureDensity(PhysicsBody* object, int32_t id)
{
    const auto* list = FindFixtures(object, id);
    // The setters write the same value to every fixture under an id, so the first answers for a
    // whole chain. An unknown id reads as 0.
    return list ? list->front()->GetDensity() : 0.0f;
}

float PhysicsObject_GetFixtureFriction(PhysicsBody* object, int32_t id)
{
    const auto* list = FindFixtures(object, id);
    return list ? list->front()->GetFriction() : 0.0f;
}

float PhysicsObject_GetFixtureRestitution(PhysicsBody* object, int32_t id)
{
    const auto* list = FindFixtures(object, id);
    return list ? list->front()->GetRestitution() : 0.0f;
}

void PhysicsObject_SetFixtureDensity(PhysicsBody* object, int32_t id, float value)
{
    const auto* list = FindFixtures(object, id);
    if (!list) return;
    // The negated comparison also catches NaN, which fails every ordering test.
    if (!(value >= 0.0f) || !std::isfinite(value)) {
        Physics_Refuse(L"b2IsValid(density) && density >= 0.0f");
        return;
    }
    // The new mass must pass the library's check: test it with the fixtures at their new density.
    b2Body* body = object->body;
    // Setting a density does not touch the body's mass until ResetMassData, so putting the old
    // densities back undoes a refused change completely.
    std::vector<float> saved;
    for (b2Fixture* f : *list) {
        saved.push_back(f->GetDensity());
        f->SetDensity(value);
    }
    if (!PhysicsCheck_ResetMass(body, body->GetType(), nullptr, 0.0f, nullptr, nullptr, body->IsFixedRotation())) {
        for (size_t i = 0; i < list->size(); ++i) (*list)[i]->SetDensity(saved[i]);
        return;
    }
    body->ResetMassData();
}

// Friction has no part in the mass, so no recompute follows. Contacts that already exist keep
// their mixed friction.
void PhysicsObject_SetFixtureFriction(PhysicsBody* object, int32_t id, float value)
{
    if (const auto* list = FindFixtures(object, id))
        for (b2Fixture* f : *list) f->SetFriction(value);
}

void PhysicsObject_SetFixtureRestitution(PhysicsBody* object, int32_t id, float value)
{
    if (const auto* list = FindFixtures(object, id))
        for (b2Fixture* f : *list) f->SetRestitution(value);
}

// False means either an unknown id or a refused mass; in both cases nothing has been removed.
bool PhysicsObject_RemoveFixture(PhysicsBody* object, int32_t id)
{
    auto it = object->fixtures.find(id);
    if (it == object->fixtures.end()) return false;
    b2Body* body = object->body;
    // Destroying a fixture recomputes the body's mass from the ones left.
    if (!PhysicsCheck_ResetMass(body, body->GetType(), nullptr, 0.0f, InFixtureList, &it->second,
                                body->IsFixedRotation())) return false;
    for (b2Fixture* f : it->second) {
        // The world has to drop its references while the fixture pointer is still valid.
        if (object->world) object->world->ForgetFixture(f);
        DestroyFixture(body, f);
    }
    // Erased last, because the loop and the mass check read the list through this iterator.
    object->fixtures.erase(it);
    return true;
}

// Outlines circles and polygons only, so a chain's edges are not drawn. Multiplying by invScale
// turns world units into drawing units.
void PhysicsObject_DrawDebug(PhysicsBody* object, float invScale)
{
    const b2Body* body = object->body;
    const b2Vec2 position = body->GetPosition();
    const b2Rot rotation(body->GetAngle());
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            Draw_Ellipse((position.x - r) * invScale, (position.y - r) * invScale, (position.x + r) * invScale,
                         (position.y + r) * invScale, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32_t n = polygon->m_count;
            for (int32_t i = 0; i < n; ++i) {
                const b2Vec2 a = b2Mul(rotation, polygon->m_vertices[i]) + position;
                // The remainder closes the outline: with 4 vertices, the last line joins vertex 3
                // to vertex 0.
                const b2Vec2 b = b2Mul(rotation, polygon->m_vertices[(i + 1) % n]) + position;
                Draw_Line(a.x * invScale, a.y * invScale, b.x * invScale, b.y * invScale);
            }
        }
    }
    PhysicsObject_DrawJoints(object, invScale);
}
