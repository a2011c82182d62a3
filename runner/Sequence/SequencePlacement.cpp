/*
 * Gives sequences their access to a room's element ids and holds the hook table through which they
 * reach layers and instance creation; until start-up fills it, each hook raises a script error and
 * returns null, -1 or an empty layer.
 */
#include "runner/Sequence/SequencePlacement.h"

#include "runner/Code/ScriptError.h"
#include "runner/Object/Instance_RoomClass.h"

SequenceElementList Room_SequenceElementIds(const CRoom* room)
{
    // Points into the room's own array, so the result lasts only while that list is unchanged.
    return {room->sequenceElementIds.items, room->sequenceElementIds.count};
}

namespace {
SequencePlacement* FindElementMissing(CRoom*, int32_t)
{
    VM_Error("not implemented: Room_FindSequenceElement");
    return nullptr;
}

SequenceElementLayer ElementLayerMissing(const SequencePlacement*)
{
    VM_Error("not implemented: SequenceElement_Layer");
    return {};
}

int32_t ElementPlayingMissing(CRoom*, int32_t, int32_t)
{
    VM_Error("not implemented: Room_SequenceElementPlaying");
    return -1;
}

CInstance* CreateDepthMissing(int32_t, float, float, int32_t, QBObjectBase*)
{
    VM_Error("not implemented: Command_CreateInstanceDepth");
    return nullptr;
}

CInstance* CreateLayerMissing(int32_t, float, float, int32_t, QBObjectBase*)
{
    VM_Error("not implemented: Command_CreateInstanceLayer");
    return nullptr;
}
}  // namespace

// Constant initialisation fills the table before constructors of globals run, so a hook called
// early raises its error instead of jumping through null.
constinit SequenceRoomHooks g_SequenceRoomHooks = {FindElementMissing, ElementLayerMissing, ElementPlayingMissing,
                                                   CreateDepthMissing, CreateLayerMissing};
