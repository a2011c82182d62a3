#pragma once
// The room being played, which most areas read.
#include <cstdint>

class CRoom;

// The live room being played and its index; null and -1 before the first room and after the
// game ended.
extern CRoom* g_CurrentRoom;
extern int32_t g_CurrentRoomIndex;
// Instances destroyed since the last Room_DeleteDestroyedInstances (Room_Class.h); whoever sets
// an instance's destroyed flag counts it here.
extern int32_t g_RoomDestroyedCount;
