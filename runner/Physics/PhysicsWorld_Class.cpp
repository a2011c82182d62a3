/*
 * Creates, copies and tears down a room's Box2D world and decides which of its fixtures may
 * collide. Both constructors make the b2World and then run Init, which installs the listener, the
 * filter and the debug drawer. AssignCollisionCategory turns the objects' collision pairs into
 * category slots, RefreshFilters copies the slots' bits to fixtures, and ShouldCollide reads those
 * bits during a step. Contacts seen by the listener are pushed on the world's contact stack for
 * later handling. The destructor depends on its order, because bodies, records and callbacks point
 * at one another.
 */
#include "runner/Physics/PhysicsWorld_Class.h"

#include <vector>

#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Body.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Physics/PhysicsBody.h"
#include "runner/Physics/PhysicsCheck.h"
#include "runner/Physics/PhysicsWorld_Internal.h"
#include "runner/Object/Object_Events.h"
#include "runner/Code/ScriptError.h"

namespace {
// The partners of an object in the collision pair table, skipping -1.
std::vector<int32_t> Partners(int32_t objectIndex)
{
    std::vector<int32_t> out;
    for (const auto& [a, b] : Event_CollisionPairs()) {
        // The else keeps a pair of an object with itself from counting twice. A partner listed in
        // two pairs does appear twice, which matters to callers that compare sizes.
        if (a == objectIndex && b != -1) out.push_back(b);
        else if (b == objectIndex && a != -1) out.push_back(a);
    }
    return out;
}
}  // namespace

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    // Box2D never solves a sensor contact, so PostSolve will not report it and it has to be
    // stacked here. Solid contacts are left to PostSolve, which keeps them from being stacked by
    // both.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world->contacts.Push(contact);
}

// Called after a solid contact is solved, so a contact that lasts can be pushed again in each
// sub-step of a frame.
void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { world->contacts.Push(contact); }

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const PhysicsFixtureData* fa = Physics_FixtureData(a);
    const PhysicsFixtureData* fb = Physics_FixtureData(b);
    // A fixture without a record has no bits to test, so it collides with nothing.
    if (!fa || !fb) return false;
    // A shared non-zero group overrides the masks: 2 with 2 always collides, -2 with -2 never
    // does, and 2 with 3 goes on to the mask test.
    if (fa->groupIndex == fb->groupIndex && fa->groupIndex != 0) return fa->groupIndex > 0;
    // Both sides must accept each other, which is why AssignCollisionCategory writes the masks of
    // both partners.
    return (fa->maskBits & fb->categoryBits) != 0 && (fa->categoryBits & fb->maskBits) != 0;
}

CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed) : updateSpeed(speed), scale(worldScale)
{
    // This gravity holds until SetGravity accepts another one; positive y points down the screen.
    world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    Init();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : updateSpeed(source.updateSpeed), iterations(source.iterations), scale(source.scale)
{
    // Gravity is read from the live source world, so later changes to it are carried over as well.
    world = std::make_unique<b2World>(source.world->GetGravity());
    Init();
}

void CPhysicsWorld::Init()
{
    // Instances get bodies from the first world on.
    Instance_SetBodyMaker(Physics_CreateInstanceBody);
    // The pause state is not copied: a copy of a paused world starts out running.
    paused = false;
    currentContact = nullptr;
    contactListener = std::make_unique<CRunnerContactListener>(this);
    // Box2D keeps only raw pointers to the listener, filter and drawer. The unique_ptr members own
    // them and must outlive their use by the library.
    world->SetContactListener(contactListener.get());
    contactFilter = std::make_unique<CRunnerContactFilter>();
    world->SetContactFilter(contactFilter.get());
    // Resets each slot to object index -1, the mark by which AssignCollisionCategory knows a free
    // slot.
    for (PhysicsCollisionCategory& c : categories) c = PhysicsCollisionCategory{};
    particles = std::make_unique<PhysicsParticleSystem>();
    particleGroups.clear();
    debugRender = std::make_unique<CPhysicsDebugRender>(this);
    world->SetDebugDraw(debugRender.get());
}

namespace {
// Passed to the smart pointer as a plain function, so the deletion happens here, where the class
// is fully defined.
void FreeWorld(CPhysicsWorld* world) { delete world; }
}  // namespace

PhysicsWorldPtr Physics_OwnWorld(CPhysicsWorld* world) { return PhysicsWorldPtr(world, PhysicsWorldDelete{FreeWorld}); }

PhysicsWorldPtr Physics_CopyWorld(const CPhysicsWorld& source) { return Physics_OwnWorld(new CPhysicsWorld(source)); }

PhysicsWorldPtr Physics_MakeWorld(float pixelsToMetres, int32_t updateSpeed, float gravityX, float gravityY)
{
    PhysicsWorldPtr world = Physics_OwnWorld(new CPhysicsWorld(pixelsToMetres, updateSpeed));
    world->SetGravity(gravityX, gravityY);
    return world;
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Groups go first, while the particle system and the world still exist.
    PhysicsWorld_DestroyParticleGroups(this);
    // Destroying a touching contact makes Box2D call its listener. Detaching it first means that
    // the teardown below cannot call into a freed object.
    world->SetContactListener(nullptr);
    contactListener.reset();
    // Whatever room is current, the instances whose bodies live here lose them now.
    for (b2Body* body = world->GetBodyList(); body;) {
        // Taken before the release, which may remove this body from the list.
        b2Body* next = body->GetNext();
        CInstance* instance = Physics_BodyInstance(body);
        // The last test makes sure the instance's record is really about this body and not about
        // another one.
        if (instance && instance->physicsObject && instance->physicsObject->body == body)
            Physics_ReleaseInstanceBody(instance);
        body = next;
    }
    PhysicsWorld_DeleteJointRecords(this);
    // Bodies nobody claimed still carry filter records.
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // The record is owned through the fixture's user data and Box2D will not free it. The
            // pointer is cleared so that nothing reads it while the world goes down.
            delete Physics_FixtureData(f);
            f->GetUserData().pointer = 0;
        }
    // The library world goes before the drawer and the filter, since it still holds pointers to
    // both.
    world.reset();
    debugRender.reset();
    contactFilter.reset();
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    if (!PhysicsCheck_Finite(x, y)) return;
    world->SetGravity(b2Vec2(x, y));
    // Without gravity there is nothing to pull a sleeping body, so it may sleep on. Any other
    // value wakes the dynamic ones, which would otherwise hang where they rest.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    const std::vector<int32_t> partners = Partners(objectIndex);
    if (partners.empty()) return -1;
    int32_t owner = objectIndex;
    // Climbs to the highest ancestor whose partner count equals the object's own, so that a family
    // shares one slot. With 2 partners for the child, 2 for its parent and 3 for the grandparent,
    // the parent becomes the owner. Only the counts are compared.
    for (;;) {
        const CObject* object = Object_Get(owner);
        if (!object || object->parentIndex < 0 || !Object_Exists(object->parentIndex)) break;
        if (Partners(object->parentIndex).size() != partners.size()) break;
        owner = object->parentIndex;
    }
    int32_t j = -1;
    // An owner that already has a slot keeps it, so repeated binds do not use up more.
    for (int32_t k = 0; k < PHYSICS_CATEGORY_COUNT && j < 0; ++k)
        if (categories[k].objectIndex == owner) j = k;
    if (j < 0) {
        for (int32_t k = 0; k < PHYSICS_CATEGORY_COUNT && j < 0; ++k)
            if (categories[k].objectIndex == -1) j = k;
        if (j < 0) {
            const char* name = Object_GetName(owner);
            VM_Error("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                     "overheads where possible.",
                     name ? name : "<undefined>");
            return -1;
        }
        // Each slot has a bit of its own, so slot 5 gets 1 << 5 = 32, and 32 slots exactly fill
        // the word. The mask starts empty and grows below.
        categories[j] = {owner, 1u << j, 0};
    }
    // Links both directions, but only with partners that already hold a slot. A partner that gets
    // its slot later makes the link in its own call. Duplicates do no harm because the bits are
    // only or-ed in.
    for (int32_t p : partners)
        for (PhysicsCollisionCategory& k : categories)
            if (k.objectIndex == p) {
                categories[j].maskBits |= k.categoryBits;
                k.maskBits |= categories[j].categoryBits;
            }
    return j;
}

void CPhysicsWorld::ForgetFixture(b2Fixture* fixture)
{
    // Contacts are looked up by the head fixture of a bind, so any fixture is mapped to its head
    // first.
    b2Fixture* head = Physics_HeadFixture(fixture);
    contacts.Forget(head);
    // An event may remove a fixture of the very contact being handled. Nulling that side makes
    // later lookups find no instance instead of a dead fixture.
    if (currentContact) {
        if (currentContact->fixtureA == head) currentContact->fixtureA = nullptr;
        if (currentContact->fixtureB == head) currentContact->fixtureB = nullptr;
    }
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        const CInstance* instance = Physics_BodyInstance(body);
        if (!instance || !instance->physicsObject) continue;
        const int32_t c = instance->physicsObject->collisionCategory;
        if (c < 0) continue;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            const PhysicsFixtureData* data = Physics_FixtureData(f);
            if (!data) continue;
            // Only fixtures whose bits differ are written, which avoids needless refiltering. The
            // group index comes from the fixture's own record and stays as it was.
            if (data->categoryBits != categories[c].categoryBits || data->maskBits != categories[c].maskBits)
                Physics_SetFilter(f, categories[c].categoryBits, categories[c].maskBits, data->groupIndex);
        }
    }
}
