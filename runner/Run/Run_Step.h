#pragma once
// The frame step: the event phases of the current room in their fixed order, the pending
// changes applied after each, an early end as soon as a room change is pending, then drawing,
// scrolling and one collection.
#include <cstdint>

class CInstance;
class CRoom;

void DoAStep();
// image_index advanced by image_speed, with the Animation End event on a wrap.
void Run_AdvanceAnimation(CInstance* instance);

// The current room's speed raised to at least 1 (the room keeps the raised value); 60 without
// a room.
int32_t Run_RoomSpeedAtLeastOne();

// Shutdown: the current room, the rooms' live copies and the room table.
void Run_FreeRooms();
