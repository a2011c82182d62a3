#pragma once
// A room's physics world: the library world, its stepping at the world's own speed, contacts
// turned into collision events, the 32 collision categories and debug drawing.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Physics/Physics.h"
#include "runner/Physics/PhysicsContactStack.h"
#include "runner/Physics/PhysicsParticles.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsDebugRender;
class CRunnerContactListener;
class CRunnerContactFilter;
struct PhysicsBody;

constexpr int32_t PHYSICS_CATEGORY_COUNT = 32;

struct PhysicsCollisionCategory {
    int32_t objectIndex = -1;
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // Settings and current gravity only: no bodies, joints, contacts or categories.
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    ~CPhysicsWorld();

    void SetGravity(float x, float y);
    // Slot 0..31, or -1 when the object has no collision partners or no slot is left.
    int32_t AssignCollisionCategory(int32_t objectIndex);
    // Stacked contacts (and the one whose events run) stop naming the fixture.
    void ForgetFixture(b2Fixture* fixture);
    // The new fixture id, -1 when nothing was bound.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool keepOffset);

    CPhysicsContactStack contacts;
    PhysicsContact* currentContact = nullptr;
    std::unique_ptr<b2World> world;
    std::unique_ptr<CPhysicsDebugRender> debugRender;
    std::unique_ptr<CRunnerContactListener> contactListener;
    std::unique_ptr<CRunnerContactFilter> contactFilter;
    int32_t updateSpeed = 0;
    int32_t iterations = 10;
    float scale = 1.0f;
    bool paused = false;
    PhysicsCollisionCategory categories[PHYSICS_CATEGORY_COUNT];
    std::unique_ptr<PhysicsParticleSystem> particles;
    // Filled by the group built-ins and kept between groups.
    PhysicsParticleGroupDef particleGroupDef;
    // Slot index = group id; a null slot is free.
    std::vector<PhysicsParticleGroup*> particleGroups;

private:
    void Init();
    void RefreshFilters();
};

int32_t PhysicsWorld_GetCollisionPointCount(CPhysicsWorld* world, CInstance* instance);
bool PhysicsWorld_GetCollisionNormal(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y);
bool PhysicsWorld_GetCollisionPoint(CPhysicsWorld* world, CInstance* instance, int32_t index, float* x, float* y);
void PhysicsWorld_DrawDebug(CPhysicsWorld* world, uint32_t flags);
bool PhysicsWorld_TestOverlap(CPhysicsWorld* world, CInstance* a, CInstance* b, float x, float y, float angle);

// The joint code's (PhysicsJoint.cpp): joints go with their records, gear joints before the
// joints they are built on.
void PhysicsWorld_DeleteJointRecords(CPhysicsWorld* world);
void PhysicsObject_DeleteJointRecords(PhysicsBody* object);
void PhysicsObject_DrawJoints(PhysicsBody* object, float invScale);
