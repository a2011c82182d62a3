#pragma once
// A room element playing a sequence, as the sequences read and write it: the room's sequence
// element record (LayerSequenceElement) is one. What else sequences need of the room, its
// layers and the instance commands above them comes through the hooks below.
#include <cstdint>

class CInstance;
class CRoom;
class QBObjectBase;

struct SequencePlacement {
    int32_t sequence = -1;
    int32_t instanceId = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float headPosition = 0.0f;
    uint32_t changeFlags = 0;
};

// The layer an element is on: its id and offset; -1 and (0, 0) for none.
struct SequenceElementLayer {
    int32_t id = -1;
    float x = 0.0f, y = 0.0f;
};

// The ids of the room's sequence elements, in list order.
struct SequenceElementList {
    const int32_t* ids;
    int32_t count;
};
SequenceElementList Room_SequenceElementIds(const CRoom* room);

// What sequences ask of the room's layers (runner/Room) and of the frame loop's instance
// creation (runner/Run), which sit above them. Start-up installs them; until then each raises
// "not implemented: <name>" and answers nothing.
struct SequenceRoomHooks {
    // The room's sequence element of that id, or null (missing, or another kind).
    SequencePlacement* (*findElement)(CRoom* room, int32_t id);
    SequenceElementLayer (*elementLayer)(const SequencePlacement* element);
    // The id of the room's sequence element the instance plays in: the cached id while it
    // still names such an element, else the first in layer order; -1 for none or a null room.
    int32_t (*elementPlaying)(CRoom* room, int32_t cachedId, int32_t instanceId);
    // A spawned instance in the current room, at a depth or on the layer of the id; null when
    // it cannot be made (the creation reports why).
    CInstance* (*createInstanceDepth)(int32_t objectIndex, float x, float y, int32_t depth, QBObjectBase* sequence);
    CInstance* (*createInstanceLayer)(int32_t objectIndex, float x, float y, int32_t layerId, QBObjectBase* sequence);
};
extern SequenceRoomHooks g_SequenceRoomHooks;
