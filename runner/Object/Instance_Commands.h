#pragma once
// The instance commands that subsystems below the frame loop call (sequences and room layers
// removing their instances, paths testing placements); the frame loop's built-ins use them too.
#include <cstdint>

class CInstance;

// Destroy, then CleanUp, once per instance; "not an instance" for anything else.
void Command_DestroyInstance(CInstance* instance);

// Self placed at (x, y) for the test, then put back. Self must be an instance ("current self
// is not an instance").
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// No solid instance met.
bool Command_PlaceFree(CInstance* self, float x, float y);
