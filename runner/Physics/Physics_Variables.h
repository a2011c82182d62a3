#pragma once
// The phy_* built-in variables: what they read from and write to an instance's body.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;

enum class PhysicsVariable {
    Rotation,
    PositionX,
    PositionY,
    AngularVelocity,
    LinearVelocityX,
    LinearVelocityY,
    SpeedX,
    SpeedY,
    AngularDamping,
    LinearDamping,
    Bullet,
    FixedRotation,
    Active,
    Mass,
    Inertia,
    ComX,
    ComY,
    Speed,
    Dynamic,
    Kinematic,
    Sleeping,
    PositionXPrevious,
    PositionYPrevious,
    CollisionPoints,
    CollisionX,
    CollisionY,
    ColNormalX,
    ColNormalY,
};

// Undefined when the instance has no body (or, for scaled values and contacts, the room no
// world). False after an error was raised.
bool PhysicsVariable_Get(CInstance* instance, PhysicsVariable which, int32_t arrayIndex, RValue* out);
bool PhysicsVariable_Set(CInstance* instance, PhysicsVariable which, double value);
