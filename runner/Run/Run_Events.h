#pragma once
// Event dispatch: the per-event object lists and collision pairs the frame step walks (built
// here, read through Object_Events.h with the single-event entry points defined here), the
// passes of the frame step (steps, alarms, time lines, boundaries), the pending-change upkeep
// between phases, and the room transitions with game start and end.
#include <cstdint>

#include "runner/Base/CurrentRoom.h"
#include "runner/Object/Object_Events.h"

// Builds the per-event object lists and the collision pairs (Object_Events.h).
void Object_BuildEventLists();
void CreateColPairs();
void Object_FreeEventLists();
// Engine start-up: room for 8 pairs. The set frees itself at exit.
void Event_MakeCollisionPairs();

// The passes of the frame step. Each takes the pass stamp (g_InstanceCreationStamp) and
// increases it; instances made during a pass, destroyed or deactivated ones are skipped.
void HandleStep(int32_t kind);
void HandleAlarm();
void HandleTimeLines();
void HandleOther();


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
