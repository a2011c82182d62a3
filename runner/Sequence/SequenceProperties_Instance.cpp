/*
 * Builds the property tables for a playing sequence instance and for the evaluation nodes of its
 * tracks. Getters and setters take their object from self, refuse an index on scalar properties,
 * and mark the object modified after a successful write. A node holds its transform both as
 * separate fields and as a 16-element matrix: writing a field rebuilds the matrix, while writing
 * the matrix leaves the fields alone and raises value flags instead. Node lists are linked through
 * next and are turned into arrays when read.
 */
#include "runner/Code/GC.h"
#include "runner/Platform/Console.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceProperties_Internal.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Variable/Variable_BuiltinTable.h"

using namespace seqprop;

namespace {

SEQ_GETTER(GetInstanceSequence)
{
    if (!NoIndex(GetIndex(args))) return;
    auto* instance = Self<CSequenceInstance>(self);
    // When the stored id no longer resolves to a sequence, the script gets the bare number instead
    // of an object.
    if (CSequence* sequence = Sequence_Get(instance->sequenceId))
        SetObjectOrNone(result, sequence);
    else
        SetReal(result, instance->sequenceId);
}

// Refusals are logged, not raised.
SEQ_SETTER(SetInstanceSequence)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* instance = Self<CSequenceInstance>(self);
    const RValue* value = args[0];
    int32_t id;
    // An object is checked by its kind and gives its own index; any other value is converted to an
    // id that must resolve. A refused value leaves the instance as it was.
    if (RValue_GetKind(value) == KIND_OBJECT) {
        if (!value->pObj) return g_ReleaseLog->Output("sequence property - invalid sequence specified\n");
        if (value->pObj->kind != OBJECT_KIND_SEQUENCE)
            return g_ReleaseLog->Output("sequence property - specified object is not a sequence\n");
        id = static_cast<CSequence*>(value->pObj)->index;
    } else {
        id = RValue_ToInt32(value);
        if (!Sequence_Get(id)) return g_ReleaseLog->Output("sequence property - specified sequence does not exist\n");
    }
    instance->sequenceId = id;
    instance->MarkModified();
    g_ReleaseLog->Output("setting sequence ID %d!!!\n", id);
}

SEQ_SETTER(SetHeadPosition)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* instance = Self<CSequenceInstance>(self);
    const double value = RValue_ToReal(args[0]);
    // Clamped to 0..length: with a length of 60, 75 becomes 60 and -5 becomes 0. NaN fails the
    // comparison and also gives 0. If the id resolves to no sequence, only the lower bound
    // applies.
    float head = value > 0 ? float(value) : 0.0f;
    if (CSequence* sequence = Sequence_Get(instance->sequenceId))
        if (head > sequence->length) head = sequence->length;
    instance->headPosition = head;
    // Both positions are set to the same value, so the jump leaves no distance between the
    // previous and the current head.
    instance->previousHeadPosition = head;
    instance->MarkModified();
}

SEQ_SETTER(SetHeadDirection)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* instance = Self<CSequenceInstance>(self);
    const double value = RValue_ToReal(args[0]);
    // Only the sign counts: -2.5 stores -1. Zero and NaN change nothing and do not mark the
    // instance modified.
    if (value > 0)
        instance->headDirection = 1;
    else if (value < 0)
        instance->headDirection = -1;
    else
        return;
    instance->MarkModified();
}

SEQ_SETTER(SetInstanceVolume)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* instance = Self<CSequenceInstance>(self);
    const double value = RValue_ToReal(args[0]);
    // Negative values and NaN become 0; there is no upper limit.
    instance->volume = value > 0 ? float(value) : 0.0f;
    instance->MarkModified();
}

constexpr const char* kIndexText = "trying to access index %d from an array with %d elements";

SEQ_GETTER(GetInstanceNodes)
{
    GetList(result, Self<CSequenceInstance>(self)->activeTracks, &TrackEvalNode::next, GetIndex(args), kIndexText);
}

// Kept in the instance for the next look-up.
int32_t FindElementId(CSequenceInstance* instance)
{
    // The last known id is passed in along with the instance's own id, and the answer replaces it.
    return instance->elementId = g_SequenceRoomHooks.elementPlaying(g_CurrentRoom, instance->elementId, instance->id);
}

SEQ_GETTER(GetElementId)
{
    // Reading this property writes to the instance, because FindElementId stores what it finds,
    // but the instance is not marked modified.
    if (NoIndex(GetIndex(args))) SetReal(result, FindElementId(Self<CSequenceInstance>(self)));
}

SEQ_GETTER(GetAsyncLoad)
{
    // The value comes from a global, so it does not depend on which instance is asked.
    if (NoIndex(GetIndex(args))) SetReal(result, async_load);
}

SEQ_GETTER(GetEventData)
{
    if (NoIndex(GetIndex(args))) SetReal(result, g_BuiltinFrame.eventData);
}

// Rows with no setter are read-only. The head position, head direction and volume have their own
// setters because they restrict the value; speedScale is stored as given.
const SequencePropertyRow kInstance[] = {
    {"sequence", GetInstanceSequence, SetInstanceSequence},
    {"headPosition", GetNumber<&CSequenceInstance::headPosition>, SetHeadPosition},
    {"headDirection", GetNumber<&CSequenceInstance::headDirection>, SetHeadDirection},
    Number<&CSequenceInstance::speedScale>("speedScale"),
    {"volume", GetNumber<&CSequenceInstance::volume>, SetInstanceVolume},
    ReadOnlyNumber<&CSequenceInstance::paused>("paused"),
    ReadOnlyNumber<&CSequenceInstance::finished>("finished"),
    {"activeTracks", GetInstanceNodes},
    {"elementID", GetElementId},
    {"async_load", GetAsyncLoad},
    {"event_data", GetEventData},
};

// Composed onto identity, which is the local matrix itself.
void RebuildMatrix(TrackEvalNode* n)
{
    // Builds from the seven transform fields only, so elements written earlier through the matrix
    // property are replaced as soon as one of these fields is set.
    TrackEvalNode_LocalMatrix(n->localTransform, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin,
                              n->yorigin);
}

// A transform field: stored as a float, then the matrix is built again from the fields; the
// origins also mark themselves as set by a script.
template <float TrackEvalNode::*Field, uint8_t Override>
SEQ_SETTER(SetTransformField)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* n = Self<TrackEvalNode>(self);
    n->*Field = float(RValue_ToReal(args[0]));
    // With Override 0 this changes nothing; only the two origin rows pass a flag.
    n->overrideFlags |= Override;
    RebuildMatrix(n);
    n->MarkModified();
}

// For fields that are not inputs of the local matrix: the value and its override flag are stored,
// and no rebuild is needed.
template <float TrackEvalNode::*Field, uint8_t Override>
SEQ_SETTER(SetOverridden)
{
    if (!NoIndex(SetIndex(args))) return;
    auto* n = Self<TrackEvalNode>(self);
    n->*Field = float(RValue_ToReal(args[0]));
    n->overrideFlags |= Override;
    n->MarkModified();
}

// Use this row for a field that RebuildMatrix reads; a plain Number row would store the value and
// leave the matrix stale.
template <float TrackEvalNode::*Field, uint8_t Override = 0>
constexpr SequencePropertyRow Transform(const char* name)
{
    return {name, GetNumber<Field>, SetTransformField<Field, Override>};
}
template <float TrackEvalNode::*Field, uint8_t Override>
constexpr SequencePropertyRow Overridden(const char* name)
{
    return {name, GetNumber<Field>, SetOverridden<Field, Override>};
}

// The kinds of value a matrix write lays claim to, raised together because a matrix holds them
// combined.
constexpr uint32_t kMatrixValueFlags =
    TRACK_VALUE_ROTATION | TRACK_VALUE_POSITION | TRACK_VALUE_SCALE | TRACK_VALUE_IMAGE_ANGLE;

SEQ_GETTER(GetMatrix)
{
    auto* n = Self<TrackEvalNode>(self);
    const int64_t index = GetIndex(args);
    if (Indexed(index)) {
        if (InRange(index, 16, "trying to access index %d from an array with 16 elements"))
            SetReal(result, n->localTransform[index]);
        return;
    }
    // The whole read is a new array, so changing its elements in script does not change the node.
    RefDynamicArrayOfRValue* a = SetNewArray(result, 16);
    if (!a) return;
    for (int i = 0; i < 16; ++i) a->items[i] = RValue_Real(n->localTransform[i]);
}

SEQ_SETTER(SetMatrix)
{
    auto* n = Self<TrackEvalNode>(self);
    const int64_t index = SetIndex(args);
    if (Indexed(index)) {
        if (!InRange(index, 16, "Trying to access index %d from an array with 16 elements")) return;
        n->localTransform[index] = float(RValue_ToReal(args[0]));
    } else {
        const RefDynamicArrayOfRValue* a = RValue_GetKind(args[0]) == KIND_ARRAY ? args[0]->pArray : nullptr;
        // A whole write needs exactly 16 elements and is checked before the first one is stored,
        // so a refused array leaves the matrix untouched.
        if (!a || a->length != 16 || !a->items) return VM_Error("Invalid array passed to matrix property");
        for (int i = 0; i < 16; ++i) n->localTransform[i] = float(RValue_ToReal(&a->items[i]));
    }
    // Reached by both forms of write, so setting a single element raises the same flags as setting
    // all 16.
    n->valueFlags |= kMatrixValueFlags;
    n->MarkModified();
}

// Stored red, green, blue, alpha; the whole array reads alpha first.
constexpr int kWholeToStored[4] = {3, 0, 1, 2};

template <float (TrackEvalNode::*Field)[4]>
SEQ_GETTER(GetNodeColour)
{
    // An index addresses the stored order, so index 0 is red, while element 0 of the whole array
    // is alpha.
    const float* c = Self<TrackEvalNode>(self)->*Field;
    const int64_t index = GetIndex(args);
    if (Indexed(index)) {
        if (InRange(index, 4, "trying to access index %d from an array with 4 elements")) SetReal(result, c[index]);
        return;
    }
    RefDynamicArrayOfRValue* a = SetNewArray(result, 4);
    if (!a) return;
    // Stored {1, 0.5, 0, 0.25} is read as [0.25, 1, 0.5, 0].
    for (int i = 0; i < 4; ++i) a->items[i] = RValue_Real(c[kWholeToStored[i]]);
}

template <float (TrackEvalNode::*Field)[4], uint32_t ValueFlags>
SEQ_SETTER(SetNodeColour)
{
    auto* n = Self<TrackEvalNode>(self);
    float* c = n->*Field;
    const int64_t index = SetIndex(args);
    if (Indexed(index)) {
        if (!InRange(index, 4, "Trying to access index %d from an array with 4 elements")) return;
        c[index] = float(RValue_ToReal(args[0]));
        n->MarkModified();
        return;
    }
    if (RValue_GetKind(args[0]) == KIND_ARRAY) {
        const RefDynamicArrayOfRValue* a = args[0]->pArray;
        if (!a || a->length != 4 || !a->items) {
            // The setter is shared by both colours, and its flags tell at compile time which
            // property the error should name.
            if constexpr (ValueFlags == TRACK_VALUE_COLOUR_ADD)
                return VM_Error("Invalid array passed to colorAdd property");
            else
                return VM_Error("Invalid array passed to colorMultiply property");
        }
        // The inverse of the whole read: element 0 goes to c[3] as alpha, and elements 1 to 3 go
        // to red, green and blue.
        for (int i = 0; i < 4; ++i) c[kWholeToStored[i]] = float(RValue_ToReal(&a->items[i]));
    } else {
        const uint32_t colour = uint32_t(RValue_ToInt64(args[0]));
        // A number is unpacked from the low byte up, red first and alpha last. 0xFF0080FF gives
        // red 1, green 128/255, blue 0 and alpha 1; a colour with an empty top byte gives alpha 0.
        for (int i = 0; i < 4; ++i) c[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
    }
    n->valueFlags |= ValueFlags;
    n->MarkModified();
}

constexpr uint32_t kMultiplyFlags = TRACK_VALUE_COLOUR_MULTIPLY | TRACK_VALUE_IMAGE_BLEND;

// What the node drives, when its track is of the kind; else -1.
template <int32_t TrackEvalNode::*Field, int32_t Type>
SEQ_GETTER(GetDriven)
{
    if (!NoIndex(GetIndex(args))) return;
    auto* n = Self<TrackEvalNode>(self);
    // The same field means different things for different track types: drivenA backs spriteIndex,
    // emitterIndex and instanceID. The type check keeps a script from reading one as another, and
    // a node without a track gives -1.
    SetReal(result, n->track && n->track->type == Type ? n->*Field : -1);
}

SEQ_GETTER(GetNodeSequence)
{
    if (!NoIndex(GetIndex(args))) return;
    auto* n = Self<TrackEvalNode>(self);
    // The nested sequence is handed out only for a sequence track; other nodes, and those without
    // a track, read as -1.
    const bool nested = n->track && n->track->type == SEQUENCE_TRACK_SEQUENCE;
    SetObjectOrNone(result, nested ? n->nestedSequence : nullptr);
}

SEQ_GETTER(GetNodeTrack)
{
    if (NoIndex(GetIndex(args))) SetObjectOrNone(result, Self<TrackEvalNode>(self)->track);
}

SEQ_GETTER(GetNodeParent)
{
    if (NoIndex(GetIndex(args))) SetObjectOrNone(result, Self<TrackEvalNode>(self)->parent);
}

SEQ_GETTER(GetNodeChildren)
{
    // Siblings use the same next link as the instance's list of active tracks, so the walk starts
    // at the first child and ends at null.
    GetList(result, Self<TrackEvalNode>(self)->firstChild, &TrackEvalNode::next, GetIndex(args), kIndexText);
}

// Both spellings of the colour rows share the same routines and storage. Rows that take their
// value from the track or from the node tree have no setter.
const SequencePropertyRow kEvalNode[] = {
    Transform<&TrackEvalNode::posx>("posx"),
    Transform<&TrackEvalNode::posy>("posy"),
    Transform<&TrackEvalNode::rotation>("rotation"),
    Transform<&TrackEvalNode::scalex>("scalex"),
    Transform<&TrackEvalNode::scaley>("scaley"),
    Transform<&TrackEvalNode::xorigin, TRACK_OVERRIDE_XORIGIN>("xorigin"),
    Transform<&TrackEvalNode::yorigin, TRACK_OVERRIDE_YORIGIN>("yorigin"),
    Number<&TrackEvalNode::gain>("gain"),
    Number<&TrackEvalNode::pitch>("pitch"),
    Number<&TrackEvalNode::falloff>("falloff"),
    Overridden<&TrackEvalNode::width, TRACK_OVERRIDE_WIDTH>("width"),
    Overridden<&TrackEvalNode::height, TRACK_OVERRIDE_HEIGHT>("height"),
    Overridden<&TrackEvalNode::imageIndex, TRACK_OVERRIDE_IMAGE_INDEX>("imageindex"),
    Overridden<&TrackEvalNode::imageSpeed, TRACK_OVERRIDE_IMAGE_SPEED>("imagespeed"),
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetNodeColour<&TrackEvalNode::multiply>, SetNodeColour<&TrackEvalNode::multiply, kMultiplyFlags>},
    {"colourmultiply", GetNodeColour<&TrackEvalNode::multiply>, SetNodeColour<&TrackEvalNode::multiply, kMultiplyFlags>},
    {"coloradd", GetNodeColour<&TrackEvalNode::add>, SetNodeColour<&TrackEvalNode::add, TRACK_VALUE_COLOUR_ADD>},
    {"colouradd", GetNodeColour<&TrackEvalNode::add>, SetNodeColour<&TrackEvalNode::add, TRACK_VALUE_COLOUR_ADD>},
    {"spriteIndex", GetDriven<&TrackEvalNode::drivenA, SEQUENCE_TRACK_GRAPHIC>},
    {"emitterIndex", GetDriven<&TrackEvalNode::drivenA, SEQUENCE_TRACK_AUDIO>},
    {"soundIndex", GetDriven<&TrackEvalNode::drivenB, SEQUENCE_TRACK_AUDIO>},
    {"instanceID", GetDriven<&TrackEvalNode::drivenA, SEQUENCE_TRACK_INSTANCE>},
    {"sequenceID", GetDriven<&TrackEvalNode::drivenB, SEQUENCE_TRACK_SEQUENCE>},
    {"sequence", GetNodeSequence},
    {"track", GetNodeTrack},
    {"parent", GetNodeParent},
    {"activeTracks", GetNodeChildren},
};

}  // namespace

// The row count is taken from the array's type, so adding a row needs no other change here.
const SequencePropertyTable g_InstanceProps = SequenceTable(kInstance);
const SequencePropertyTable g_EvalNodeProps = SequenceTable(kEvalNode);
