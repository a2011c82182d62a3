#pragma once
// The passes of the frame step (steps, alarms, time lines, boundaries) over the per-event object
// lists of Object_Events.h, the pending-change upkeep between phases, and the room transitions
// with game start and end.
#include <cstdint>

#include "runner/Base/CurrentRoom.h"
#include "runner/Object/Object_Events.h"

// The passes of the frame step. Each takes the pass stamp (g_InstanceCreationStamp) and
// increases it; instances made during a pass, destroyed or deactivated ones are skipped.
void HandleStep(int32_t kind);
void HandleAlarm();
void HandleTimeLines();
void HandleOther();
// A time-line moment's code run by the instance (EVENT_TIMELINE_MOMENT).
void Event_PerformTimeLineMoment(CInstance* instance, CInstance* other, int32_t timeLineIndex, int32_t momentIndex);


// Pending changes that events leave, applied after every phase: activations, object changes,
// depth changes.
void UpdateActiveLists();
void Run_ApplyDepthChanges();

// Room transitions, game start and end.
void Run_RoomEnd(bool gameEnding);
void Run_RoomStart(int32_t roomIndex, bool firstRoom);
void Run_GotoRoom(int32_t roomIndex);
void Run_GameStart();
void Run_GameEnd();
// A saved game's load: the live rooms and their instances go without events, then the loaded
// live room of the index becomes current (none when it has no live room).
void Run_DropLiveRooms();
void Run_EnterLoadedRoom(int32_t roomIndex);
// Shutdown: deletes the instances still waiting to be carried into a room.
void Run_FreeCarriedInstances();
