#pragma once
// The room as the areas beside and below it hold it: the class with its settings, eight
// background and view slots, legacy tiles, the active instances in depth order, the deactivated
// ones, its instance layers and the records it was built from. What the room does with it is
// runner/Room's (Room_Class.h).
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Base/CurrentRoom.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Platform/RobinHoodMap.h"

class CCode;
class CInstance;
class CPhysicsWorld;
struct CLayer;
struct LayerElement;
struct LayerInstanceElement;

// A room's physics world, owned without seeing physics: whoever makes one gives the way to free it.
struct PhysicsWorldDelete {
    void (*free)(CPhysicsWorld* world) = nullptr;
    void operator()(CPhysicsWorld* world) const { free(world); }
};
using PhysicsWorldPtr = std::unique_ptr<CPhysicsWorld, PhysicsWorldDelete>;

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

// Out of a room's deactivated list; nothing for an instance that is not linked.
void Room_UnlinkInactive(RoomInactiveList* list, CInstance* instance);
// The room owns the world given from now on; the one it had is freed.
void Room_SetPhysicsWorld(CRoom* room, PhysicsWorldPtr world);
