// The frame's world step: paths, sub-steps at the world's speed, write-back to the instances,
// then the collision events of the contacts the step stacked.
#include <cmath>

#include "runner/Base/Profiler.h"
#include "runner/Object/Instance.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Object/Object_Events.h"
#include "runner/Object/Instance_Room.h"

namespace {
constexpr float kPi = 3.1415927f;

void AdvancePaths(CPhysicsWorld* world)
{
    // Follows the active list of the current room, so instances outside that list do not move
    // along their paths here.
    for (CInstance* inst = CurrentRoom_FirstActive(); inst; inst = inst->roomNext) {
        if (!inst->IsLive() || !inst->pathState) continue;
        if (inst->AdvancePath()) Event_Perform(inst, inst, EVENT_OTHER, OTHER_END_OF_PATH);
        // Read after the event, which may have bound or released a body.
        PhysicsBody* object = inst->physicsObject;
        // Static and kinematic bodies are placed where the path put the instance. A dynamic body
        // is left to the simulation.
        if (object && object->body && object->body->GetType() != b2_dynamicBody)
            PhysicsObject_SetPosition(object, inst->x * world->scale, inst->y * world->scale);
    }
}

void WriteBack(CPhysicsWorld* world)
{
    // Bodies live in metres and instances in pixels.
    const float invScale = 1.0f / world->scale;
    for (b2Body* body = world->world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = Physics_BodyInstance(body);
        if (!inst || !inst->physicsObject) continue;
        const PhysicsBody* object = inst->physicsObject;
        const float a = body->GetAngle();
        // The stored offset is in pixels and turns with the body, so it is rotated by the body's
        // new angle and added after the conversion. This reverses the subtraction made when the
        // body was created.
        const b2Vec2 r = Physics_RotatePoint(object->offsetX, object->offsetY, a);
        const b2Vec2 p = body->GetPosition();
        inst->x = p.x * invScale + r.x;
        inst->y = p.y * invScale + r.y;
        // A body angle of about -1.5708 gives an image angle of 90, the reverse of the conversion
        // in BindFixture.
        inst->SetImageAngle(-a * 180.0f / kPi);
        // The position was written directly, so the cached box and the collision tree must both be
        // told that they are stale.
        inst->instanceFlags |= INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(inst);
    }
}

CInstance* FixtureInstance(const b2Fixture* fixture)
{
    // ForgetFixture leaves null for a removed fixture, and that must read as no instance.
    return fixture ? Physics_BodyInstance(fixture->GetBody()) : nullptr;
}

void RunCollisionEvents(CPhysicsWorld* world)
{
    while (PhysicsContact* contact = world->contacts.Pop()) {
        CInstance* a = FixtureInstance(contact->fixtureA);
        CInstance* b = FixtureInstance(contact->fixtureB);
        // An event of an earlier contact may have destroyed an instance or removed its fixture, so
        // each contact is checked again when its turn comes.
        if (!a || !b || (a->instanceFlags & INSTANCE_DESTROYED) || (b->instanceFlags & INSTANCE_DESTROYED)) continue;
        // Set only around the two events, so the collision point queries find data only while a
        // handler runs.
        world->currentContact = contact;
        Event_Perform(a, b, EVENT_COLLISION, b->objectIndex);
        Event_Perform(b, a, EVENT_COLLISION, a->objectIndex);
        world->currentContact = nullptr;
    }
}

// The current contact when the instance is one of its two; null otherwise.
const PhysicsContact* ContactOf(CPhysicsWorld* world, CInstance* instance)
{
    const PhysicsContact* c = world ? world->currentContact : nullptr;
    if (!c || !instance) return nullptr;
    return FixtureInstance(c->fixtureA) == instance || FixtureInstance(c->fixtureB) == instance ? c : nullptr;
}

// Manifold and point within it of contact point n, counted across the manifolds.
bool FindPoint(const PhysicsContact* c, int32_t n, int32_t* manifold, int32_t* point)
{
    if (n < 0) return false;
    int32_t before = 0;
    for (int32_t i = 0; i < c->manifoldCount; ++i) {
        // With manifolds of 2 and 1 points, n = 2 passes the first (2 > 2 fails) and stops in the
        // second with point 2 - 2 = 0. An n of 3 runs out of manifolds and gives false.
        const int32_t upTo = before + c->manifolds[i].pointCount;
        if (upTo > n) {
            *manifold = i;
            *point = n - before;
            return true;
        }
        before = upTo;
    }
    return false;
}
}  // namespace

void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t fps, bool advancePaths)
{
    const ProfilerScope phase(kProfilePhase, kPhase_PhysicsWorldUpdate);
    // The sub-step count below divides by fps.
    if (fps <= 0) return;
    // Comes before the pause test, so path movement goes on in a paused world.
    if (advancePaths) AdvancePaths(world);
    if (world->paused) return;

    for (b2Body* body = world->world->GetBodyList(); body;) {
        // Fetched first because releasing a body may unlink it from the list.
        b2Body* next = body->GetNext();
        CInstance* inst = Physics_BodyInstance(body);
        if (inst && inst->physicsObject && inst->physicsObject->body == body) {
            // Destroyed instances lose their bodies before the step, so they no longer push others
            // about.
            if (inst->instanceFlags & INSTANCE_DESTROYED) {
                Physics_ReleaseInstanceBody(inst);
            } else {
                // Taken before stepping, so it holds the position, in metres, from which this
                // frame's movement starts.
                inst->physicsObject->previousX = body->GetPosition().x;
                inst->physicsObject->previousY = body->GetPosition().y;
            }
        }
        body = next;
    }

    const float step = 1.0f / float(world->updateSpeed);
    // t counts world steps per frame, and the last one may be partial. Speed 60 at 25 fps gives
    // 2.4: two steps of 1/60 and one of 0.4/60, together 1/25 of a second. Speed 60 at 100 fps
    // gives a single step of 0.6/60.
    for (float t = float(world->updateSpeed) / float(fps); t > 0.0f; t -= 1.0f) {
        const float dt = t > 1.0f ? step : t * step;
        // The one iteration setting serves both the velocity and the position solver.
        world->world->Step(dt, world->iterations, world->iterations);
        world->particles->Step(world->world.get(), dt);
    }
    world->world->ClearForces();

    // Instances are updated before the events, so handlers see positions from after the step.
    WriteBack(world);
    RunCollisionEvents(world);
}

int32_t PhysicsWorld_GetCollisionPointCount(CPhysicsWorld* world, CInstance* instance)
{
    // Outside a collision event, or for an instance that is not part of the contact, the count is
    // 0.
    const PhysicsContact* c = ContactOf(world, instance);
    return c ? c->PointCount() : 0;
}

bool PhysicsWorld_GetCollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y)
{
    const PhysicsContact* c = ContactOf(world, instance);
    int32_t m = 0, p = 0;
    // On failure x and y are left untouched. The normal belongs to the whole manifold, so its
    // points share it, and as a direction it needs no scaling.
    if (!c || !FindPoint(c, index, &m, &p)) return false;
    *x = c->worldManifolds[m].normal.x;
    *y = c->worldManifolds[m].normal.y;
    return true;
}

bool PhysicsWorld_GetCollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y)
{
    const PhysicsContact* c = ContactOf(world, instance);
    int32_t m = 0, p = 0;
    // The index counts across manifolds as in the normal query, but a point is a position and is
    // divided by the scale to give pixels.
    if (!c || !FindPoint(c, index, &m, &p)) return false;
    *x = c->worldManifolds[m].points[p].x / world->scale;
    *y = c->worldManifolds[m].points[p].y / world->scale;
    return true;
}
