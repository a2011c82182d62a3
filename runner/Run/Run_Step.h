#pragma once
// The frame step: the event phases of the current room in their fixed order, the pending
// changes applied after each, an early end as soon as a room change is pending, then drawing,
// scrolling and one collection.
#include <cstdint>

class CInstance;
class CRoom;

void DoAStep();
// image_index advanced by image_speed, with the Animation End event on a wrap. A sprite that
// a sequence of its own times moves its sequence position instead; a script's write of
// image_index moves that position first.
void Run_AdvanceAnimation(CInstance* instance);
// Moves the instance's sprite-sequence position under the sequence's playback mode and takes
// image_index from the frame keys there; the message keys passed on the way are queued unless
// it is a jump; reaching an end runs Animation End. Nothing for a sprite without frame keys.
void Run_SetSpriteSequencePosition(CInstance* instance, float position, bool jump);

// The current room's speed raised to at least 1 (the room keeps the raised value); 60 without
// a room.
int32_t Run_RoomSpeedAtLeastOne();

// Shutdown: the current room, the rooms' live copies and the room table.
void Run_FreeRooms();
