#pragma once
// A room: the resource read from the data file (never run) and the live copy in which instances
// live (the class is in Instance_RoomClass.h): making, loading, copying and saving it, and its
// instances, tiles and element lists.
#include <cstddef>
#include <cstdint>

#include "runner/Object/Instance_RoomClass.h"

class CInstance;
class IBuffer;
struct CLayer;

// A fresh room with default settings.
CRoom* Room_Create();
// Every setting back to its default; the instances deleted, tiles, ids and layers emptied.
void Room_Reset(CRoom* room);
// Takes the carried instances out of it, then frees the room. Games with layers run CleanUp on
// its instances first, unless at shutdown.
void Room_Destroy(CRoom* room, bool cleanUpEvents = true);

// The room record at the file offset; every offset and count is checked against the file.
// False, with a message, for a damaged record.
bool Room_LoadFromRecord(CRoom* room, uint8_t* file, size_t fileSize, uint32_t recordOffset, int32_t version);
// room_add: an owned empty record with speed 30.
void Room_NewRecord(CRoom* room);
void Room_CopyFrom(CRoom* room, CRoom* source, bool resetFirst, bool createInstances);

// Instances of the current room (the room's own lists for those given a room).
void Room_InsertActive(CRoom* room, CInstance* instance);
CInstance* Room_AddInstanceAt(CRoom* room, float x, float y, float depth, int32_t objectIndex);
CInstance* Room_AddInstanceOnLayer(CRoom* room, float x, float y, CLayer* layer, int32_t objectIndex);
void Room_AddExistingInstance(CRoom* room, CInstance* instance);
// room_instance_add on a resource: the new id.
int32_t Room_AddInstanceRecord(CRoom* room, float x, float y, int32_t objectIndex);
void Room_UnlinkInstance(CRoom* room, CInstance* instance);
void Room_DeleteInstance(CRoom* room, CInstance* instance, bool removeFromContainer);
void Room_RemoveCarriedInstance(CRoom* room, CInstance* instance);
void Room_DeleteActiveInstances(CRoom* room);
void Room_DeleteInactiveInstances(CRoom* room);
void Room_DeleteDestroyedInstances(CRoom* room);
void Room_ApplyActivation(CRoom* room);
void Room_PerformPersistentCleanUp(CRoom* room);
void Room_PropagateCollisionFlag(CInstance* instance);
void Room_ScrollBackgrounds(CRoom* room);
void Room_SortTiles(CRoom* room);

// More destroyed instances than this (g_RoomDestroyedCount) rebuild the collision tree once
// after the deletion pass; the rebuilds made so are counted.
constexpr int32_t ROOM_TREE_REBUILD_THRESHOLD = 250;
extern int32_t g_RoomTreeRebuilds;

void Room_AddEffectLayer(CRoom* room, int32_t layerId);
void Room_RemoveEffectLayer(CRoom* room, int32_t layerId);
void Room_ClearEffectLayers(CRoom* room);
void Room_AddSequenceElement(CRoom* room, int32_t elementId);
void Room_RemoveSequenceElement(CRoom* room, int32_t elementId);

void InstanceMap_Add(CInstance* instance);
void InstanceMap_Remove(CInstance* instance);

// Saved-game state of the room. Serialise raises "ERROR: game_save unavailable for rooms using
// physics" for a room with a physics world and writes nothing. Deserialise answers false for
// a truncated or damaged stream; with a null room it only reads and checks the saved room.
void Room_Serialise(CRoom* room, IBuffer* buffer);
bool Room_Deserialise(CRoom* room, IBuffer* buffer, bool registerInstances);
