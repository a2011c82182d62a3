#pragma once
// Joints between two instances' bodies, known to scripts by ids from one counter for the whole
// run. Each record keeps what the library no longer does: a rope is a library distance joint,
// and springs are kept as frequency and damping ratio.
#include <box2d/box2d.h>

#include <cstdint>

#include "runner/Physics/Physics.h"

class CInstance;
class CPhysicsWorld;
struct PhysicsBody;

enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

struct PhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
};

PhysicsJoint* PhysicsJoint_Find(int32_t id);
// False when the id is absent. Gear joints built on the joint go first, with their records.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
void PhysicsJoint_EnableMotor(PhysicsJoint* record, bool enable);
float PhysicsJoint_GetValue(const PhysicsJoint* record, int32_t code);
void PhysicsJoint_SetValue(PhysicsJoint* record, int32_t code, float value);

// -1 self, -2 other, an object's first instance, or an instance id; null when none.
CInstance* Physics_FindInstance(int32_t value, CInstance* self, CInstance* other);

// Positions and lengths in pixels, angles in degrees; the new id, or -1 when the checking layer
// refused the values (or, for a gear, a joint that is neither revolute nor prismatic).
int32_t PhysicsWorld_CreateDistanceJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float ax, float ay,
                                         float bx, float by, bool collide);
int32_t PhysicsWorld_CreateRopeJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float ax, float ay,
                                     float bx, float by, float maxLength, bool collide);
int32_t PhysicsWorld_CreateRevoluteJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                         float lowerAngle, float upperAngle, bool limit, float maxMotorTorque,
                                         float motorSpeed, bool motor, bool collide);
int32_t PhysicsWorld_CreatePrismaticJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                          float axisX, float axisY, float lower, float upper, bool limit,
                                          float maxMotorForce, float motorSpeed, bool motor, bool collide);
int32_t PhysicsWorld_CreatePulleyJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float groundAX,
                                       float groundAY, float groundBX, float groundBY, float localAX, float localAY,
                                       float localBX, float localBY, float ratio, bool collide);
int32_t PhysicsWorld_CreateWheelJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                      float axisX, float axisY, bool motor, float maxMotorTorque, float motorSpeed,
                                      float frequency, float dampingRatio, bool collide);
int32_t PhysicsWorld_CreateGearJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, PhysicsJoint* joint1,
                                     PhysicsJoint* joint2, float ratio);
int32_t PhysicsWorld_CreateWeldJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                     float referenceAngle, float frequency, float dampingRatio, bool collide);
int32_t PhysicsWorld_CreateFrictionJoint(CPhysicsWorld* world, PhysicsBody* a, PhysicsBody* b, float x, float y,
                                         float maxForce, float maxTorque, bool collide);
