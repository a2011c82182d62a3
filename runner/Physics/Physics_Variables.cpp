/*
 * Reads and writes an instance's physics properties through its Box2D body, converting lengths by
 * the scale of the room's world. Reading has two paths: contact values come from the world and
 * need no body, while the rest come from the body. Variables listed in Scaled need a world as
 * well, since its scale converts them. Writing checks room, world and body in that order before it
 * touches the body. Both entry points return false only after raising an error.
 */
#include "runner/Physics/Physics_Variables.h"

#include <cmath>

#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"

namespace {
using V = PhysicsVariable;
constexpr float kPi = 3.1415927f;

CPhysicsWorld* RoomWorld() { return Room_PhysicsWorld(g_CurrentRoom); }

// Turns per-second velocities into per-step speeds and back; the header's major version decides
// whether the timer or the room speed supplies the rate.
float FramesPerSecond()
{
    return g_GameHeader.major > 1 ? float(g_GameTimer.FramesPerSecond()) : float(CurrentRoom_Speed());
}

// True for values that are divided by the world's scale on reading and multiplied by it on
// writing. A variable that uses the factor k in PhysicsVariable_Get has to be listed here, or it
// would come back unscaled when there is no world.
bool Scaled(V which)
{
    switch (which) {
    case V::PositionX: case V::PositionY: case V::LinearVelocityX: case V::LinearVelocityY: case V::SpeedX:
    case V::SpeedY: case V::ComX: case V::ComY: case V::Speed: case V::PositionXPrevious: case V::PositionYPrevious:
        return true;
    default:
        return false;
    }
}

// Relies on the enum order: CollisionPoints and everything after it are contact values, so a
// variable of another kind has to go before it.
bool Contact(V which) { return which >= V::CollisionPoints; }

const char* ContactName(V which)
{
    switch (which) {
    case V::CollisionX: return "phy_collision_x";
    case V::CollisionY: return "phy_collision_y";
    case V::ColNormalX: return "phy_col_normal_x";
    default: return "phy_col_normal_y";
    }
}

// Answer and Undefined both return true because an undefined value is a valid result, not an
// error.
bool Answer(RValue* out, double x)
{
    *out = RValue_Real(x);
    return true;
}

bool Undefined(RValue* out)
{
    *out = RValue_Undefined();
    return true;
}

bool ContactValue(CPhysicsWorld* world, CInstance* instance, V which, int32_t index, RValue* out)
{
    float x = 0.0f, y = 0.0f;
    const bool normal = which == V::ColNormalX || which == V::ColNormalY;
    const bool found = normal ? PhysicsWorld_GetCollisionNormal(world, instance, index, &x, &y)
                              : PhysicsWorld_GetCollisionPoint(world, instance, index, &x, &y);
    if (!found) return Undefined(out);
    return Answer(out, which == V::CollisionX || which == V::ColNormalX ? x : y);
}
}  // namespace

bool PhysicsVariable_Get(CInstance* instance, PhysicsVariable which, int32_t arrayIndex, RValue* out)
{
    // The count, CollisionPoints, takes no index and so is left out of this check.
    if (which >= V::CollisionX && arrayIndex < 0) {
        VM_Error("Invalid index passed to %s %d", ContactName(which), arrayIndex);
        return false;
    }
    CPhysicsWorld* world = RoomWorld();
    if (Contact(which)) {
        if (!world || !instance) return Undefined(out);
        if (which == V::CollisionPoints) return Answer(out, PhysicsWorld_GetCollisionPointCount(world, instance));
        return ContactValue(world, instance, which, arrayIndex, out);
    }
    const PhysicsBody* object = instance ? instance->physicsObject : nullptr;
    if (!object || !object->body) return Undefined(out);
    if (Scaled(which) && !world) return Undefined(out);
    const b2Body* body = object->body;
    // A body at x 5 with a scale of 0.1 reads as 50. Without a world the factor is 1, but the
    // Scaled check has already turned away the variables that use it.
    const float k = world ? 1.0f / world->scale : 1.0f;
    const b2Vec2 v = body->GetLinearVelocity();
    switch (which) {
    case V::Rotation: return Answer(out, body->GetAngle() * 180.0f / kPi);
    case V::PositionX: return Answer(out, body->GetPosition().x * k);
    case V::PositionY: return Answer(out, body->GetPosition().y * k);
    case V::AngularVelocity: return Answer(out, body->GetAngularVelocity() * 180.0f / kPi);
    case V::LinearVelocityX: return Answer(out, v.x * k);
    case V::LinearVelocityY: return Answer(out, v.y * k);
    // With scale 0.1 and 30 frames per second, a velocity of 6 becomes 60 per second, then 2 per
    // step.
    case V::SpeedX: return Answer(out, v.x * k / FramesPerSecond());
    case V::SpeedY: return Answer(out, v.y * k / FramesPerSecond());
    case V::AngularDamping: return Answer(out, body->GetAngularDamping());
    case V::LinearDamping: return Answer(out, body->GetLinearDamping());
    case V::Bullet: return Answer(out, body->IsBullet() ? 1 : 0);
    case V::FixedRotation: return Answer(out, body->IsFixedRotation() ? 1 : 0);
    case V::Active: return Answer(out, body->IsEnabled() ? 1 : 0);
    case V::Mass: return Answer(out, body->GetMass());
    case V::Inertia: return Answer(out, body->GetInertia());
    case V::ComX: return Answer(out, body->GetWorldCenter().x * k);
    case V::ComY: return Answer(out, body->GetWorldCenter().y * k);
    case V::Speed: {
        const float fps = FramesPerSecond();
        const float sx = v.x * k / fps, sy = v.y * k / fps;
        return Answer(out, std::sqrt(sx * sx + sy * sy));
    }
    case V::Dynamic: return Answer(out, body->GetType() == b2_dynamicBody ? 1 : 0);
    case V::Kinematic: return Answer(out, body->GetType() == b2_kinematicBody ? 1 : 0);
    case V::Sleeping: return Answer(out, body->IsAwake() ? 0 : 1);
    case V::PositionXPrevious: return Answer(out, object->previousX * k);
    case V::PositionYPrevious: return Answer(out, object->previousY * k);
    default: return Undefined(out);
    }
}

bool PhysicsVariable_Set(CInstance* instance, PhysicsVariable which, double number)
{
    if (Scaled(which)) {
        // With no current room the write is dropped and reported as success; a room without a
        // world raises an error instead.
        if (!g_CurrentRoom) return true;
        if (!RoomWorld()) {
            VM_Error("Can not set any physics properties as physics has not been in this room.");
            return false;
        }
    }
    PhysicsBody* object = instance ? instance->physicsObject : nullptr;
    if (!object || !object->body) {
        const char* name = instance ? Object_GetName(instance->objectIndex) : nullptr;
        VM_Error("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                 name ? name : "<undefined>");
        return false;
    }
    b2Body* body = object->body;
    const float value = float(number);
    const float scale = RoomWorld() ? RoomWorld()->scale : 1.0f;
    // Position and velocity are set as x and y pairs, so the present values are read to keep the
    // other axis unchanged.
    const b2Vec2 p = body->GetPosition();
    const b2Vec2 v = body->GetLinearVelocity();
    switch (which) {
    case V::Rotation: PhysicsObject_SetRotation(object, value); break;
    case V::PositionX: PhysicsObject_SetPosition(object, value * scale, p.y); break;
    case V::PositionY: PhysicsObject_SetPosition(object, p.x, value * scale); break;
    case V::AngularVelocity: PhysicsObject_SetAngularVelocity(object, value); break;
    case V::LinearVelocityX: PhysicsObject_SetLinearVelocity(object, value * scale, v.y); break;
    case V::LinearVelocityY: PhysicsObject_SetLinearVelocity(object, v.x, value * scale); break;
    // The reverse of the read: 2 per step times scale 0.1 times 30 frames gives a velocity of 6.
    case V::SpeedX: PhysicsObject_SetLinearVelocity(object, value * scale * FramesPerSecond(), v.y); break;
    case V::SpeedY: PhysicsObject_SetLinearVelocity(object, v.x, value * scale * FramesPerSecond()); break;
    case V::AngularDamping: body->SetAngularDamping(PhysicsCheck_Damping(value)); break;
    case V::LinearDamping: body->SetLinearDamping(PhysicsCheck_Damping(value)); break;
    case V::Bullet: body->SetBullet(value > 0.5f); break;
    case V::FixedRotation: {
        const bool fixed = value > 0.5f;
        // Freeing the rotation recomputes the mass, which the library checks.
        if (fixed || PhysicsCheck_ResetMass(body, body->GetType(), nullptr, 0.0f, nullptr, nullptr, false))
            body->SetFixedRotation(fixed);
        // When the mass check refuses, the flag keeps its old value and the call still returns
        // true.
        break;
    }
    case V::Active: body->SetEnabled(value > 0.5f); break;
    // Mass, inertia, centre of mass, Speed, body type, sleeping, previous position and contact
    // values have no case here: the write is ignored and still returns true.
    default: break;
    }
    return true;
}
