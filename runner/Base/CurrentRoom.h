#pragma once
// The room being played, which most areas read. Areas above the room reach its class through the
// pointer; instances, collisions, cameras, physics and sprites, which sit beside or below the
// room, read what they need of it through the functions below, which runner/Room defines.
#include <cstdint>

class CInstance;
class CPhysicsWorld;
class CRoom;

// Background and view slots of a room.
constexpr int32_t ROOM_SLOT_COUNT = 8;

// The live room being played and its index; null and -1 before the first room and after the
// game ended.
extern CRoom* g_CurrentRoom;
extern int32_t g_CurrentRoomIndex;
// Instances destroyed since the last Room_DeleteDestroyedInstances (Room_Class.h); whoever sets
// an instance's destroyed flag counts it here.
extern int32_t g_RoomDestroyedCount;

// The current room's size and speed; 0 while no room is current.
int32_t CurrentRoom_Width();
int32_t CurrentRoom_Height();
int32_t CurrentRoom_Speed();
// The camera id of a view slot of the current room; -1 for an empty slot or no room.
int32_t CurrentRoom_ViewCamera(int32_t slot);
// The first of the current room's active instances; null while no room is current.
CInstance* CurrentRoom_FirstActive();
// The first deactivated instance of the room being played: null unless the run list is the
// current room's.
CInstance* CurrentRoom_FirstInactive();

// A room's physics world; null for a null room or one without a world.
CPhysicsWorld* Room_PhysicsWorld(const CRoom* room);
// The room owns the world given from now on; the one it had is deleted.
void Room_SetPhysicsWorld(CRoom* room, CPhysicsWorld* world);
// Out of whichever list holds it (the deactivated list carries the queued-for-deactivation
// flag), staying registered.
void Room_UnlinkFromLists(CRoom* room, CInstance* instance);
// Every instance of the current room (active or deactivated) showing the sprite gets its box
// worked out again; nothing without a current room.
void Room_MarkSpriteInstancesDirty(int32_t sprite);
