#pragma once
// The spawned-instance map of a sequence instance: per instance key (per nesting that reaches
// it), the object instance the key drives. Found again each frame by the evaluation path.
#include <cstdint>

#include "runner/Object/InstanceLookupMemo.h"
#include "runner/Sequence/TrackPathMap.h"

class CInstanceTrackKey;

// The object that replaces the key's (-1 none), the instance it drives (-1 none), and whether
// the sequence made it (1, destroyed with the sequence) or it was lent (0).
struct SpawnedInstance {
    CInstanceTrackKey* payload = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceId = -1;
    int32_t own = 0;
    // The driver's last look-up of instanceId.
    InstanceLookupMemo found;
};
using SpawnedPathMap = TrackPathMap<SpawnedInstance>;

// All at the current evaluation path. Element pointers last until the next insert or erase; a
// value changed in place through one is followed by the map's MarkChanged.
SpawnedInstance* PathMap_FindSpawned(SpawnedPathMap* map);
SpawnedInstance* PathMap_InsertSpawned(SpawnedPathMap* map, CInstanceTrackKey* payload, int32_t overrideObject,
                                       int32_t instanceId, int32_t own);
void PathMap_EraseSpawned(SpawnedPathMap* map);
void PathMap_SetSpawned(SpawnedInstance* element, CInstanceTrackKey* payload, int32_t overrideObject,
                        int32_t instanceId, int32_t own);
