#pragma once
// What instances need of the room, the frame step, collisions and paths, in the least form
// that lets instances work before those layers exist: the current room's instance list, the
// pending lists of the step, collision hooks that only count their calls, and a path table.
#include <cstdint>

#include "runner/Object/InstanceSource.h"

class CInstance;

// The current room's instances in ascending depth; an insertion goes after equal depths.
struct RoomInstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};
// Null while no room is current.
extern RoomInstanceList* g_RunRoom;
void Room_InsertByDepth(RoomInstanceList* list, CInstance* instance);
void Room_UnlinkInstance(RoomInstanceList* list, CInstance* instance);

// Pending lists of the frame step.
extern InstanceList g_PendingActivations;
extern InstanceList g_PendingObjectChanges;
extern InstanceList g_PendingDepthChanges;
void PointerList_AddUnique(InstanceList* list, CInstance* instance);
// Removes every occurrence keeping the order; true when found.
bool Run_RemoveFromList(InstanceList* list, CInstance* instance);
void Run_RemovePendingInstance(CInstance* instance);
void Run_ClearPendingLists();

// Calls seen by the collision hooks.
struct CollisionCalls {
    int32_t markDirty;
    int32_t removeInstance;
};
extern CollisionCalls g_CollisionCalls;
void Collision_MarkDirty(CInstance* instance);
void Collision_RemoveInstance(CInstance* instance);

// Paths: a straight segment from (x0, y0) to (x1, y1) read at positions 0..1, speed factor 1.
struct PathStub {
    float length;
    float x0, y0, x1, y1;
};
// Null uninstalls; indices count from 0 in the given array.
void Path_SetTable(const PathStub* paths, int32_t count);
const PathStub* Path_Get(int32_t index);
void Path_GetPosition(const PathStub* path, float position, float* x, float* y, float* speedFactor);

// Set while the game runs data of the older format (depth follows object changes).
extern bool g_OldFormatGame;

// The instance source over the object table, the map and the room list.
void InstanceSource_InstallReal();
const InstanceSource* InstanceSource_Real();
