// Binding fixture definitions to instances: the body made on first use, one engine fixture per
// bind, and the collision categories that decide what collides.
#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Body.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsFixture_Class.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Code/ScriptError.h"

namespace {
// Shared by the degree-to-radian conversion in BindFixture; WriteBack uses the same value for the
// way back, so the two cancel out.
constexpr float kPi = 3.1415927f;

// A copy of the shape moved by d: the definition itself stays as it was.
std::unique_ptr<b2Shape> Offset(const b2Shape* shape, b2Vec2 d)
{
    // Box2D has no common way to move a shape, so the concrete type is copied and its local
    // coordinates are shifted. Whatever is neither a circle nor an edge is cast to a polygon, so
    // no other type may reach this function.
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        auto copy = std::make_unique<b2CircleShape>(*static_cast<const b2CircleShape*>(shape));
        copy->m_p += d;
        return copy;
    }
    case b2Shape::e_edge: {
        auto copy = std::make_unique<b2EdgeShape>(*static_cast<const b2EdgeShape*>(shape));
        // The outer two vertices are the edge's neighbours, which Box2D uses to smooth collisions
        // along a chain. They have to move with the edge itself or the joins would bend.
        copy->m_vertex0 += d;
        copy->m_vertex1 += d;
        copy->m_vertex2 += d;
        copy->m_vertex3 += d;
        return copy;
    }
    default: {
        auto copy = std::make_unique<b2PolygonShape>(*static_cast<const b2PolygonShape*>(shape));
        for (int32_t i = 0; i < copy->m_count; ++i) copy->m_vertices[i] += d;
        // The centroid is stored rather than worked out on demand, so it must follow the vertices.
        // The normals are directions and stay valid under a pure move.
        copy->m_centroid += d;
        return copy;
    }
    }
}

// The shapes of one bind, moved by d; each passes the mass check for the body type it joins.
bool PrepareShapes(const CPhysicsFixture* fixture, b2Vec2 d, const b2Body* body, b2BodyType type,
                   std::vector<std::unique_ptr<b2Shape>>* out)
{
    const float density = fixture->definition.density;
    for (const b2Shape* shape : fixture->Shapes()) {
        out->push_back(Offset(shape, d));
        // Only a dynamic body takes its mass from its shapes, so other types skip this check. It
        // looks at the moved copy, because the offset changes the inertia about the body's origin.
        if (type == b2_dynamicBody && !PhysicsCheck_ShapeMass(out->back().get(), density)) return false;
    }
    // Runs only for a bind with exactly one shape. A null body means that the body is still to be
    // made, and its rotation then counts as not fixed.
    if (out->size() == 1 && !PhysicsCheck_ResetMass(body, type, out->front().get(), density, nullptr, nullptr,
                                                      body && body->IsFixedRotation())) return false;
    return true;
}

std::vector<b2Fixture*> CreateFixtures(b2Body* body, const CPhysicsFixture* fixture,
                                       const std::vector<std::unique_ptr<b2Shape>>& shapes, uint32_t categoryBits,
                                       uint32_t maskBits)
{
    std::vector<b2Fixture*> made;
    // Working on a copy keeps the shape pointer, which is only valid during this bind, out of the
    // shared definition.
    b2FixtureDef def = fixture->definition;
    for (const auto& shape : shapes) {
        def.shape = shape.get();
        // The first fixture gets null and each later one gets the first as its head. With three
        // shapes, the second and third are both given made[0].
        made.push_back(Physics_CreateFixture(body, def, categoryBits, maskBits, made.empty() ? nullptr : made.front()));
    }
    return made;
}
}  // namespace

// Returns the fixture id or -1. The shape, definition and mass checks all come before a body is
// created or changes type, so a bind that fails them leaves no half-made body behind.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float ox, float oy, bool keepOffset)
{
    if (!fixture->FinishShape(instance)) return -1;
    if (!fixture->HasShape()) {
        const char* name = Object_GetName(instance->objectIndex);
        VM_Error("No fixture shape data present for %s\n", name ? name : "<undefined>");
        return -1;
    }
    const int32_t category = AssignCollisionCategory(instance->objectIndex);
    // Without a category both words are 0 and the mask test in ShouldCollide cannot pass. Such a
    // fixture can then collide only through a shared positive group.
    const uint32_t categoryBits = category >= 0 ? categories[category].categoryBits : 0;
    const uint32_t maskBits = category >= 0 ? categories[category].maskBits : 0;
    // Density wins over the kinematic flag: density 0.5 with the flag set still gives a dynamic
    // body, while density 0 with the flag gives a kinematic one.
    const b2BodyType type = fixture->definition.density > 0.0f ? b2_dynamicBody
                            : fixture->kinematic               ? b2_kinematicBody
                                                               : b2_staticBody;
    // Image angles are in degrees and turn the opposite way to body angles, so 90 becomes about
    // -1.5708. WriteBack undoes this with the same sign change.
    const float angle = -instance->imageAngle * kPi / 180.0f;

    if (PhysicsBody* object = instance->physicsObject) {
        b2Body* body = object->body;
        // A body that already has fixtures keeps its type; only an empty one takes the type this
        // fixture asks for.
        const b2BodyType newType = body->GetFixtureList() ? body->GetType() : type;
        std::vector<std::unique_ptr<b2Shape>> shapes;
        // On an existing body the offset goes into the shapes whatever keepOffset says, because
        // moving the body would also move the fixtures it already has.
        if (!PrepareShapes(fixture, scale * Physics_RotatePoint(ox, oy, angle), body, newType, &shapes)) return -1;
        if (newType != body->GetType()) body->SetType(newType);
        return PhysicsObject_AddFixture(object, CreateFixtures(body, fixture, shapes, categoryBits, maskBits));
    }

    // With keepOffset the body is displaced and the offset is remembered in pixels; otherwise the
    // body sits on the instance and the shapes move. For x 100, offset 10, angle 0 and scale 0.1,
    // the first way puts the body at 9, and WriteBack returns 9 / 0.1 + 10 = 100. The second puts
    // it at 10 and shifts the shapes by 1.
    const b2Vec2 o = keepOffset ? b2Vec2(ox, oy) : b2Vec2(0.0f, 0.0f);
    const b2Vec2 r = Physics_RotatePoint(o.x, o.y, angle);
    b2BodyDef def;
    def.type = type;
    def.position.Set((instance->x - r.x) * scale, (instance->y - r.y) * scale);
    def.angle = angle;
    def.linearDamping = fixture->linearDamping;
    def.angularDamping = fixture->angularDamping;
    def.allowSleep = true;
    def.awake = fixture->awake;
    // A plain pointer that owns nothing: it is how world code gets from a body back to its
    // instance.
    def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    def.gravityScale = 1.0f;
    if (!PhysicsCheck_BodyDef(&def)) return -1;
    const b2Vec2 d = keepOffset ? b2Vec2(0.0f, 0.0f) : scale * Physics_RotatePoint(ox, oy, angle);
    std::vector<std::unique_ptr<b2Shape>> shapes;
    if (!PrepareShapes(fixture, d, nullptr, type, &shapes)) return -1;

    auto object = std::make_unique<PhysicsBody>();
    object->body = world->CreateBody(&def);
    object->world = this;
    object->offsetX = o.x;
    object->offsetY = o.y;
    // Starting at the body's own position, in metres, means that no movement shows before the
    // first update.
    object->previousX = def.position.x;
    object->previousY = def.position.y;
    object->collisionCategory = category;
    const std::vector<b2Fixture*> made = CreateFixtures(object->body, fixture, shapes, categoryBits, maskBits);
    Instance_SetBodyRelease(Physics_ReleaseInstanceBody);
    // From here the instance holds the record through a raw pointer, and the release hook set just
    // above is what gives it up.
    instance->physicsObject = object.release();
    const int32_t id = PhysicsObject_AddFixture(instance->physicsObject, made);
    // Assigning the category may have widened the masks of partners bound earlier, whose fixtures
    // still carry the old bits. This has to follow the physicsObject assignment, since the refresh
    // finds categories through it.
    RefreshFilters();
    return id;
}
