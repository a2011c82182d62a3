#pragma once
// What instances need of the room, the frame step and collisions: the current room's
// instance list, the pending lists of the step, and the collision hooks; and what the areas
// beside and below the room (cameras, physics, sprites) read of the current room.
#include <cstdint>

#include "runner/Base/CurrentRoom.h"
#include "runner/Object/InstanceSource.h"

class CInstance;
class CPhysicsWorld;
class CRoom;

// A room's active instances in ascending depth; an insertion goes after equal depths.
struct RoomInstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};
// The current room's active list; null while no room is current.
extern RoomInstanceList* g_RunRoom;
// Searches from the tail: instances made at rising or equal depths insert at once.
void Room_InsertByDepth(RoomInstanceList* list, CInstance* instance);
// Nothing for an instance that is not linked.
void Room_UnlinkInstance(RoomInstanceList* list, CInstance* instance);

// Pending lists of the frame step.
extern InstanceList g_PendingActivations;
extern InstanceList g_PendingObjectChanges;
extern InstanceList g_PendingDepthChanges;
void PointerList_AddUnique(InstanceList* list, CInstance* instance);
// Removes every occurrence keeping the order; true when found.
bool Run_RemoveFromList(InstanceList* list, CInstance* instance);
void Run_RemovePendingInstance(CInstance* instance);
// Engine start-up: room for 32 in each list. The lists free themselves at exit.
void Run_MakePendingLists();
void Run_ClearPendingLists();

// Collision bookkeeping (the collision tree keeps its own lists of changed instances).
void Collision_MarkDirty(CInstance* instance);
void Collision_RemoveInstance(CInstance* instance);

// Set while the game runs data of the older format (depth follows object changes).
extern bool g_OldFormatGame;

// The instance source over the object table, the map and the room list.
void InstanceSource_InstallReal();
const InstanceSource* InstanceSource_Real();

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
// Out of whichever list holds it (the deactivated list carries the queued-for-deactivation
// flag), staying registered.
void Room_UnlinkFromLists(CRoom* room, CInstance* instance);
// Every instance of the current room (active or deactivated) showing the sprite gets its box
// worked out again; nothing without a current room.
void Room_MarkSpriteInstancesDirty(int32_t sprite);
