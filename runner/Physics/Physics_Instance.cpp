// Bodies made from an object's physics settings.
#include <cmath>
#include <memory>

#include "runner/Object/Instance_Room.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Physics/Physics.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsFixture_Class.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"

namespace {
constexpr int32_t kShapeCircle = 0;

// The temporary definition goes whatever the bind raises.
struct FixtureGuard {
    CPhysicsFixture* fixture;
    ~FixtureGuard() { PhysicsFixture_Delete(fixture->id); }
};
}  // namespace

// Copies the object's physics settings into a temporary fixture and binds that to the instance in
// the room's world. An instance with no object, physics turned off, no valid sprite or no world is
// skipped silently.
void Physics_CreateInstanceBody(CInstance* inst, CRoom* room)
{
    CPhysicsWorld* world = Room_PhysicsWorld(room);
    const CObject* object = inst->object;
    if (!object || !object->physicsEnabled || !Sprite_Get(inst->spriteIndex) || !world) return;
    const int32_t n = object->physicsPointCount;
    const PhysicsPoint* p = object->physicsPoints;
    if (n <= 0 || !p) {
        g_DebugLog->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    // Declared straight after creation so the error returns below also delete the fixture.
    const FixtureGuard guard{fixture};
    float ox = 0.0f, oy = 0.0f;
    if (object->physicsShape == kShapeCircle) {
        if (n < 2) {
            VM_Error("Corrupt shape data for %s\n", object->name ? object->name : "<undefined>");
            return;
        }
        // One radius cannot describe an ellipse, so both scales must agree, sign included: -1 and
        // 1 differ by 2 and are rejected.
        if (std::fabs(inst->imageXScale - inst->imageYScale) >= 0.0001f) {
            VM_Error("Image scale for physics object using circle collision should not vary across axes: %s\n",
                     object->name ? object->name : "<undefined>");
            return;
        }
        // The radius comes from the second point's x, hence the need for two points. With world
        // scale 0.1, x of 16 and image scale 2 it becomes 3.2.
        fixture->SetCircleShape(world->scale * p[1].x * inst->imageXScale);
        ox = -p[0].x * inst->imageXScale;
        oy = -p[0].y * inst->imageXScale;
    } else {
        fixture->SetPolygonShape();
        // A single negative scale flips the winding of the points, so they are added backwards to
        // restore it: four points go in as 3, 2, 1, 0. Two negative scales amount to a half turn
        // and keep the order.
        const bool mirrored = inst->imageXScale * inst->imageYScale < 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const PhysicsPoint& q = p[mirrored ? n - 1 - i : i];
            fixture->AddPoint(q.x * inst->imageXScale * world->scale, q.y * inst->imageYScale * world->scale);
        }
    }
    fixture->definition.density = object->density;
    fixture->definition.restitution = object->restitution;
    fixture->definition.filter.groupIndex = int16_t(object->collisionGroup);
    fixture->linearDamping = object->linearDamping;
    fixture->angularDamping = object->angularDamping;
    fixture->definition.friction = object->friction;
    fixture->definition.isSensor = object->physicsSensor;
    fixture->awake = object->physicsAwake;
    fixture->kinematic = object->physicsKinematic;
    world->BindFixture(fixture, inst, ox, oy, true);
}

void Physics_MoveInstanceToRoom(CInstance* inst, CRoom* room)
{
    // Release runs first and unconditionally, so it also happens when the object has physics
    // turned off and no new body follows.
    Physics_ReleaseInstanceBody(inst);
    if (inst->object && inst->object->physicsEnabled) Physics_CreateInstanceBody(inst, room);
}
