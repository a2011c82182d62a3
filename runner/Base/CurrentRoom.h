#pragma once
// The room being played, which most areas read. Its class is in runner/Object/Instance_RoomClass.h;
// what instances, collisions, cameras, physics and sprites read of it is in
// runner/Object/Instance_Room.h.
#include <cstdint>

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
