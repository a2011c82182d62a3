/*
 * Builds a room's physics world from its scale, speed and gravity; layered rooms take the speed
 * from the game header instead.
 */
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Base/GameHeader.h"

void Physics_MakeRoomWorld(CRoom* room)
{
    const int32_t speed = Room_UsesLayers() ? int32_t(g_GameHeader.gameSpeed) : room->speed;
    room->physicsWorld.reset(new CPhysicsWorld(room->physicsPixelsToMetres, speed));
    room->physicsWorld->SetGravity(float(room->physicsGravityX), float(room->physicsGravityY));
}
