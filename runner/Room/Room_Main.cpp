/*
 * Keeps the table of room resources, in which rooms and names are parallel arrays sharing an
 * index, and a second array of working copies under the same indices. Room_LoadChunk builds the
 * table, and Room_Prepare then finishes the rooms with the sequences their records listed. Rooms
 * added at run time go on the end, so existing indices stay valid, and they are not entered in the
 * header's room order. The table owns its rooms and names; the working copies are freed separately
 * through FreeLive.
 */
#include "runner/Room/Room_Main.h"
#include "runner/Base/DataReader.h"
#include "runner/Room/Room_Roots.h"

#include <cstdio>
#include <cstring>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/GC.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sequence/SequenceInstance.h"

using DataFormat::ReadU32;

uint32_t g_RoomLastInstanceId = 0;
uint32_t g_RoomLastTileId = 0;

namespace {
// A null entry is an empty slot that still counts in s_count.
CRoom** s_rooms = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;

// Working copies by room index.
CRoom** s_live = nullptr;
int32_t s_liveCount = 0;

// A copied resource room keeps the cameras its copy cloned: they are not a running room's.
void KeepViewCameras(CRoom* room)
{
    for (RoomView* view : room->views)
        if (CCamera* camera = Camera_FindById(view->camera)) camera->roomInstance = false;
}

void FreeTable()
{
    for (int32_t i = 0; i < s_count; ++i) {
        Room_Destroy(s_rooms[i], false);
        MEM_FREE(s_names[i]);
    }
    MEM_FREE(s_rooms);
    MEM_FREE(s_names);
    s_rooms = nullptr;
    s_names = nullptr;
    s_count = 0;
}

// Takes over both pointers, which FreeTable later releases. The arrays may move, so no pointer
// into them may be held across a call.
int32_t Append(CRoom* room, char* name)
{
    s_rooms = static_cast<CRoom**>(MEM_REALLOC(s_rooms, size_t(s_count + 1) * sizeof(CRoom*)));
    s_names = static_cast<char**>(MEM_REALLOC(s_names, size_t(s_count + 1) * sizeof(char*)));
    s_rooms[s_count] = room;
    s_names[s_count] = name;
    return s_count++;
}

char* NewRoomName(int32_t index)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "__newroom%d", index);
    return String_Duplicate(buffer);
}

const std::vector<int32_t>& Order() { return g_GameHeader.roomOrder; }

void FreeLive(bool cleanUpEvents);
}  // namespace

void Room_InitGlobals()
{
    Room_FreeAll();
    GC_SetRoomRootsHook(Room_AddRoots);
}

bool Room_LoadChunk(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version)
{
    FreeTable();
    Room_SetLastInstanceId(g_GameHeader.lastInstanceId);
    Room_SetLastTileId(g_GameHeader.lastTileId);
    if (bodySize < 4) {
        g_ReleaseLog->Output("ROOM chunk: too short for its count\n");
        return false;
    }
    const uint32_t count = ReadU32(body);
    // Compared by division so that a huge count cannot overflow: a 20-byte body has space for (20
    // - 4) / 4 = 4 offsets.
    if (count > (bodySize - 4) / 4) {
        g_ReleaseLog->Output("ROOM chunk: %u rooms do not fit in the chunk\n", count);
        return false;
    }
    // The spare element keeps the size above zero for an empty chunk. Skipped slots are not
    // written below, so they rely on this memory starting out as zero.
    s_rooms = static_cast<CRoom**>(MEM_ALLOC(size_t(count) * sizeof(CRoom*) + sizeof(CRoom*)));
    s_names = static_cast<char**>(MEM_ALLOC(size_t(count) * sizeof(char*) + sizeof(char*)));
    s_count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + size_t(i) * 4);
        if (offset == 0) continue;
        CRoom* room = Room_Create();
        if (!Room_LoadFromRecord(room, file, fileSize, offset, version)) {
            g_ReleaseLog->Output("ROOM chunk: room %u is damaged\n", i);
            // The room is not in the table yet, so FreeTable would miss it.
            Room_Destroy(room);
            FreeTable();
            return false;
        }
        s_rooms[i] = room;
        s_names[i] = String_Duplicate(room->name);
    }
    // Waits for the whole loop, because each room's views create their cameras while it loads.
    if (Room_UsesLayers()) CameraManager::MarkRoomCameras();
    return true;
}

void Room_SetLastInstanceId(uint32_t id) { g_RoomLastInstanceId = id; }
void Room_SetLastTileId(uint32_t id) { g_RoomLastTileId = id; }
bool Room_Prepare()
{
    for (int32_t i = 0; i < s_count; ++i) {
        CRoom* room = s_rooms[i];
        if (!room || room->recordSequenceIds.empty()) continue;
        Room_AddSequenceElements(room, room->recordSequenceIds.data(), int32_t(room->recordSequenceIds.size()));
        // Emptied so that a second call does not add the elements twice.
        room->recordSequenceIds.clear();
    }
    return true;
}

CRoom* Room_Get(int32_t index) { return index >= 0 && index < s_count ? s_rooms[index] : nullptr; }
bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

const char* Room_GetName(int32_t index)
{
    if (!Room_Get(index)) return "<undefined>";
    return s_names[index] ? s_names[index] : "";
}

// Counts empty slots too, unlike Room_CountLive.
int32_t Room_GetCount() { return s_count; }

int32_t Room_FindByName(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_rooms[i] && s_names[i] && std::strcmp(s_names[i], name) == 0) return i;
    return -1;
}

int32_t Room_First() { return Order().empty() ? -1 : Order().front(); }
int32_t Room_Last() { return Order().empty() ? -1 : Order().back(); }

int32_t Room_Next(int32_t room)
{
    const auto& order = Order();
    const int32_t n = int32_t(order.size());
    if (n < 2) return -1;
    // Runs backwards, so the match nearest the end counts: in the order 3, 5, 3, 7 the room after
    // 3 is 7. The final entry is not tried, as nothing follows it.
    for (int32_t i = n - 2; i >= 0; --i)
        if (order[size_t(i)] == room) return order[size_t(i) + 1];
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    const auto& order = Order();
    const int32_t n = int32_t(order.size());
    if (n < 2) return -1;
    // Runs forwards from the second entry, so in 3, 5, 3, 7 the room before 3 is 5.
    for (int32_t i = 1; i < n; ++i)
        if (order[size_t(i)] == room) return order[size_t(i) - 1];
    return -1;
}

int32_t Room_Add()
{
    // Taken before Append, which hands out this same number, so name and index agree.
    const int32_t index = s_count;
    CRoom* room = Room_Create();
    Room_NewRecord(room);
    char* name = NewRoomName(index);
    room->name = String_Duplicate(name);
    return Append(room, name);
}

int32_t Room_Duplicate(int32_t source)
{
    CRoom* from = Room_Get(source);
    if (!from) return -1;
    const int32_t index = s_count;
    CRoom* room = Room_Create();
    room->ownRecord = std::make_unique<RoomOwnRecord>();
    Room_CopyFrom(room, from, false, false);
    KeepViewCameras(room);
    char* name = NewRoomName(index);
    room->name = String_Duplicate(name);
    return Append(room, name);
}

bool Room_Assign(int32_t index, int32_t source)
{
    CRoom* target = Room_Get(index);
    CRoom* from = Room_Get(source);
    if (!target || !from) return false;
    if (target == from) return true;
    // Copied records, not instances: a resource is never played, so instances made in it would
    // join the running game's object lists and id map; entering the room makes them.
    CRoom* room = Room_Create();
    room->ownRecord = std::make_unique<RoomOwnRecord>();
    Room_CopyFrom(room, from, false, false);
    KeepViewCameras(room);
    room->name = String_Duplicate(target->name);
    // Destroyed only after the copy is complete. s_names is untouched, so the index keeps its
    // name, but pointers obtained earlier from Room_Get for this index are no longer valid.
    Room_Destroy(target);
    s_rooms[index] = room;
    return true;
}

// Looks at the resource table, not at the working copies in s_live.
int32_t Room_CountLive()
{
    int32_t live = 0;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_rooms[i]) ++live;
    return live;
}

void Room_FreeAll()
{
    g_CurrentRoom = nullptr;
    g_CurrentRoomIndex = -1;
    g_RunRoom = nullptr;
    FreeLive(false);
    FreeTable();
}

CRoom* Room_GetLive(int32_t index) { return index >= 0 && index < s_liveCount ? s_live[index] : nullptr; }

void Room_SetLive(int32_t index, CRoom* room)
{
    if (index < 0) return;
    if (index >= s_liveCount) {
        s_live = static_cast<CRoom**>(MEM_REALLOC(s_live, size_t(index + 1) * sizeof(CRoom*)));
        // Covers the gap as well: with two slots and index 5, entries 2 to 5 become null.
        for (int32_t i = s_liveCount; i <= index; ++i) s_live[i] = nullptr;
        s_liveCount = index + 1;
    }
    // A room already in this slot is not freed; that is up to the caller.
    s_live[index] = room;
}

void Room_FreeLiveRooms() { FreeLive(true); }
void Room_DropLiveRooms() { FreeLive(false); }

namespace {
void FreeLive(bool cleanUpEvents)
{
    for (int32_t i = 0; i < s_liveCount; ++i) {
        if (!s_live[i]) continue;
        // Cleared before the destruction, so code run during it does not reach the dying room
        // through these pointers. g_CurrentRoomIndex is left alone here; Room_FreeAll resets it.
        if (g_CurrentRoom == s_live[i]) {
            g_CurrentRoom = nullptr;
            g_RunRoom = nullptr;
        }
        Room_Destroy(s_live[i], cleanUpEvents);
    }
    MEM_FREE(s_live);
    s_live = nullptr;
    s_liveCount = 0;
}
}  // namespace
