#pragma once
// What the rest of the runner asks of physics. The library's header stays inside this folder:
// outside it a world is only a pointer, handed back here to be copied, stepped and destroyed.
#include <cstdint>

#include "runner/Object/Instance_RoomClass.h"

class CInstance;
class CPhysicsWorld;
class CRoom;

// A world of the scale, step rate and gravity a room's physics settings give.
PhysicsWorldPtr Physics_MakeWorld(float pixelsToMetres, int32_t updateSpeed, float gravityX, float gravityY);
// Settings and current gravity only: no bodies, joints, contacts or categories.
PhysicsWorldPtr Physics_CopyWorld(const CPhysicsWorld& source);
// The world owned from now on by whoever holds the pointer, freed here.
PhysicsWorldPtr Physics_OwnWorld(CPhysicsWorld* world);
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t framesPerSecond, bool advancePaths);
// Frees, deletes and detaches the instance's physics object, if any.
void Physics_ReleaseInstanceBody(CInstance* instance);
// A body from the object's physics settings, when it uses physics, its sprite exists and the room
// has a world (CInstance::CreatePhysicsBody, installed with the first world).
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);
// A persistent instance entering a room: its body is remade in that room's world.
void Physics_MoveInstanceToRoom(CInstance* instance, CRoom* room);

// The fixture table ("physics fixture map"), made at start-up.
void PhysicsFixture_MakeTable();
void PhysicsFixture_ReleaseTable();
void PhysicsJoint_MakeTable();
// Forgets every record (their library joints belong to their worlds) and starts the ids again.
void PhysicsJoint_ReleaseTable();

// Debug mode: a refused call raises "%ls %s" (the check's text and the empty context).
void Physics_SetAssertHandler();

// Registers the physics world, fixture, joint and particle built-ins in their fixed order.
void Physics_RegisterBuiltins();
