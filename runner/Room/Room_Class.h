#pragma once
// A room: the resource read from the data file (never run) and the live copy in which instances
// live. Its settings, eight background and view slots, legacy tiles, the active instances in
// depth order, the deactivated ones, its instance layers and the records it was built from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Base/CurrentRoom.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Physics/Physics.h"
#include "runner/Platform/RobinHoodMap.h"


class CCode;
class CInstance;
class IBuffer;
struct CLayer;
struct LayerElement;
struct LayerInstanceElement;

struct RoomBackground {
    bool visible;
    bool foreground;
    int32_t index;
    float x, y;
    bool tileHorizontally, tileVertically;
    float hspeed, vspeed;
    float xscale, yscale;
    int32_t blend;
    float alpha;
};

struct RoomView {
    bool visible;
    float xview, yview, wview, hview;
    int32_t xport, yport, wport, hport;
    float angle;
    int32_t hborder, vborder;
    int32_t hspeed, vspeed;
    int32_t object;
    int32_t surface;
    int32_t camera;
};

struct RoomTile {
    float x, y;
    int32_t background;
    int32_t sourceX, sourceY;
    int32_t width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    bool visible;
};

// The 48-byte entries of a room record, as they stand in the data file. In an instance entry the
// two code fields hold code-table slots once the room is loaded.
struct RoomInstanceRecord {
    int32_t x, y;
    int32_t object;
    int32_t id;
    int32_t creationCode;
    float xscale, yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(RoomInstanceRecord) == 48);

struct RoomTileRecord {
    int32_t x, y;
    int32_t background;
    int32_t sourceX, sourceY;
    int32_t width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(RoomTileRecord) == 48);

// Entries of a record list. The pointer array belongs to the room; the entries are the data
// file's bytes, the source room's (a live copy) or those of the room's own record.
template <class T>
struct RoomRecordList {
    int32_t count = 0;
    T** items = nullptr;
};

// The entries of a record the room owns: made by room_add, duplicates and assigned copies, or
// copied from the data file's before room_instance_add changes a resource.
struct RoomOwnRecord {
    std::vector<std::unique_ptr<RoomInstanceRecord>> instances;
    std::vector<std::unique_ptr<RoomTileRecord>> tiles;
};

// Deactivated instances, in the order they were deactivated.
struct RoomInactiveList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

// Ids that double their storage from 1; removal moves the last entry into the gap.
struct RoomIdList {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    int32_t lastTileIndex = -1;
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackground* backgrounds[ROOM_SLOT_COUNT] = {};
    bool viewsEnabled = false;
    bool clearViewBackground = false;
    bool clearDisplayBuffer = false;
    RoomView* views[ROOM_SLOT_COUNT] = {};
    char* creationCodeName = nullptr;
    // The code that runs: the room's own, or its source's for a copy, which owns none.
    CCode* creationCode = nullptr;
    std::unique_ptr<CCode> ownCreationCode;
    bool physicsWorldEnabled = false;
    int32_t physicsGravityX = 0, physicsGravityY = 0;
    float physicsPixelsToMetres = 0.0f;
    PhysicsWorldPtr physicsWorld;
    RoomInstanceList activeInstances;
    RoomInactiveList inactiveInstances;
    int32_t* createdIds = nullptr;
    int32_t createdIdCount = 0;
    // Set for resource rooms and run-time rooms; a live copy shares its source's.
    bool hasRecord = false;
    int32_t recordSpeed = 0;
    int32_t tileCount = 0;
    RoomTile* tiles = nullptr;
    int32_t tileCapacity = 0;
    RoomRecordList<RoomTileRecord> tileRecords;
    RoomRecordList<RoomInstanceRecord> instanceRecords;
    char* name = nullptr;
    // Null while the entries are the data file's or the source room's.
    std::unique_ptr<RoomOwnRecord> ownRecord;
    // Layers in ascending depth: first (layers), last and count, and the three id maps.
    CLayer* layers = nullptr;
    CLayer* lastLayer = nullptr;
    int32_t layerCount = 0;
    RobinHoodMap<int32_t, CLayer*> layerMap{128};
    RobinHoodMap<int32_t, LayerElement*> elementMap{128};
    // The last element found by id; cleared whenever that element leaves the map.
    LayerElement* lastElement = nullptr;
    RobinHoodMap<int32_t, LayerInstanceElement*> instanceElementMap{128};
    RoomIdList effectLayerIds;
    RoomIdList sequenceElementIds;
    // The record's sequence list, added as elements once every chunk is read (the sequences
    // may come after the rooms).
    std::vector<int32_t> recordSequenceIds;
};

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
