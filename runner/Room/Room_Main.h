#pragma once
// The room table (room resources by index, with their names), the room order of the header and
// the run-time additions room_add, room_duplicate and room_assign.
#include <cstddef>
#include <cstdint>

class CRoom;

// The two id counters the header sets; instances and tiles added at run time advance them.
extern uint32_t g_RoomLastInstanceId;
extern uint32_t g_RoomLastTileId;

// Empties the table and names (before the chunks are read).
void Room_InitGlobals();
// The ROOM chunk body within the data file; an offset of 0 leaves an empty slot. False, with a
// message, when a slot or record does not fit the file.
bool Room_LoadChunk(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version);
void Room_SetLastInstanceId(uint32_t id);
void Room_SetLastTileId(uint32_t id);
bool Room_Prepare();

// Null for a negative index, one past the table or an empty slot.
CRoom* Room_Get(int32_t index);
bool Room_Exists(int32_t index);
// "<undefined>" where Room_Get gives null.
const char* Room_GetName(int32_t index);
int32_t Room_GetCount();
// The lowest index whose room has exactly this name; -1 when none.
int32_t Room_FindByName(const char* name);
// The first and last room of the order; -1 for an empty order.
int32_t Room_First();
int32_t Room_Last();
// The room after (before) the first match in the order; -1 with fewer than two entries or
// without a match.
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);

// room_add: the new index, named "__newroom<index>".
int32_t Room_Add();
// room_duplicate: -1 when the source is no room.
int32_t Room_Duplicate(int32_t source);
// room_assign: false when either index names no room.
bool Room_Assign(int32_t index, int32_t source);

// Slots that hold a room.
int32_t Room_CountLive();
// Shutdown: the live copies, the table, the names; no current room; the frame counter 0.
void Room_FreeAll();

// The live copies by room index: the current room, and persistent rooms once visited.
CRoom* Room_GetLive(int32_t index);
void Room_SetLive(int32_t index, CRoom* room);
void Room_FreeLiveRooms();
// The same without clean-up events: a loaded game replaces them.
void Room_DropLiveRooms();
