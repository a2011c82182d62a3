#pragma once
// What instances need of the room, the frame step and collisions: the current room's
// instance list, the pending lists of the step, and the collision hooks.
#include <cstdint>

#include "runner/Object/InstanceSource.h"

class CInstance;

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
