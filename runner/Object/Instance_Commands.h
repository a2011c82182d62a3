#pragma once
// The instance commands that subsystems below the frame loop call (sequences spawning and
// removing their instances, paths testing placements). runner/Run defines them beside the
// other instance and query commands.
#include <cstdint>

class CInstance;
class QBObjectBase;

// The new instance (PreCreate and Create have run), or null without a current room or for an
// object that does not exist ("Creating instance for non-existing object: <index>").
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth, QBObjectBase* sequence);
// A missing layer id only logs "Specified layer does not exist\n"; a missing name raises
// "instance_create_layer :: specified layer \"<name>\" does not exist". Null then, or for an
// object that does not exist.
CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId, QBObjectBase* sequence);
// Destroy, then CleanUp, once per instance; "not an instance" for anything else.
void Command_DestroyInstance(CInstance* instance);

// Self placed at (x, y) for the test, then put back. Self must be an instance ("current self
// is not an instance").
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// No solid instance met.
bool Command_PlaceFree(CInstance* self, float x, float y);
