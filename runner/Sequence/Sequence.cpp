/*
 * Creates, finds, marks and destroys sequences and their instances, which are registered in two
 * slot tables and looked up there by number. A sequence holds two keyframe stores and a doubly
 * linked list of tracks, which scripts replace as a whole through an array that is checked before
 * the old list is dropped. An instance refers to its sequence by number, so marking goes through
 * the table to reach it. Sequence_MakeTables sets up the track table, Sequence_FreeAll releases
 * the objects, and Sequence_ReleaseTables clears the tables themselves.
 */
#include "runner/Sequence/Sequence.h"

#include <cstring>
#include <iterator>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/Instance.h"
#include "runner/Object/StructSetters.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/SequenceChildren.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "runner/Sequence/TrackPath.h"

EngineSlotTable<CSequence> g_SequenceTable;
EngineSlotTable<CSequenceInstance> g_SequenceInstanceTable;

namespace {
// The position is the event number that Sequence_EventMember takes. The broadcast member must stay
// last, because that lookup leaves out the final entry.
constexpr const char* kEventMembers[] = {"event_create",     "event_destroy",     "event_clean_up",
                                         "event_step",       "event_step_begin",  "event_step_end",
                                         "event_async_system", "event_broadcast_message"};

// Tracks the new list takes again survive the drop.
void DropTrackList(CSequence* sequence, const RefDynamicArrayOfRValue* keep = nullptr)
{
    SequenceChildren_DropUnkeptList(sequence->firstTrack, keep);
    // Sequence_SetTracks sets lastTrack only while it is null, so both ends must be cleared before
    // the list is refilled.
    sequence->firstTrack = sequence->lastTrack = nullptr;
}

}  // namespace

CSequence::CSequence() : messageEvents(new CKeyFrameStore()), moments(new CKeyFrameStore())
{
    kind = OBJECT_KIND_SEQUENCE;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_SEQUENCE);
    GC_WriteBarrier(this, messageEvents);
    GC_WriteBarrier(this, moments);
    for (const char* member : kEventMembers) Struct_SetReal(this, member, -1, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}

// Leaves the table first, so that no lookup by number or name can return a sequence whose stores
// and tracks are already being torn down.
CSequence::~CSequence()
{
    g_SequenceTable.Remove(this);
    SequenceObject_DestroyChild(messageEvents);
    SequenceObject_DestroyChild(moments);
    DropTrackList(this);
    MEM_FREE(name);
}

// When the base class answers false, the children are not pushed. Tracks are reached by walking
// the list here, so a track unlinked from it is no longer kept alive by the sequence.
bool CSequence::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    GC_MarkStackPush(messageEvents, false);
    GC_MarkStackPush(moments, false);
    for (CSequenceBaseTrack* track = firstTrack; track; track = track->next) GC_MarkStackPush(track, false);
    return true;
}

CSequenceInstance::CSequenceInstance()
{
    kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequenceClass_Init(this, SEQUENCE_PROTOTYPE_INSTANCE);
}

CSequenceInstance::~CSequenceInstance()
{
    // While the collector manages engine objects the evaluation tree is left to it (Mark pushes
    // the tree); deleting it here as well would free it twice.
    if (!GC_ManagesEngineObjects()) TrackEvalNode_DeleteTree(activeTracks);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    // The sequence is held only by its number, so it is looked up anew on each mark.
    GC_MarkStackPush(Sequence_Get(sequenceId), false);
    GC_MarkStackPush(activeTracks, false);
    // Spawned instances are held by id too: negative ids are passed over, and the lookup waits on
    // the instance map existing.
    for (auto& element : spawnedInstances)
        if (element.value.instanceId >= 0 && g_InstanceMap)
            GC_MarkStackPush(g_InstanceMap->Find(element.value.instanceId), false);
    return true;
}

void CSequenceInstance::ClearWeakRefs()
{
    SequenceInstance_ReleaseSounds(this);
    CSequenceBaseClass::ClearWeakRefs();
}

CSequence* Sequence_Create() { return SequenceObject_CreateIn(g_SequenceTable, &CSequence::index); }

CSequenceInstance* SequenceInstance_Create()
{
    return SequenceObject_CreateIn(g_SequenceInstanceTable, &CSequenceInstance::id);
}

// Only a sequence still in the table is released, so a second call for the same one does nothing.
void Sequence_Destroy(CSequence* sequence)
{
    if (!g_SequenceTable.Remove(sequence)) return;
    SequenceObject_Release(sequence);
}

// Event 0 gives "event_create" and 6 "event_async_system"; 7, the broadcast member, and numbers
// out of range give null.
const char* Sequence_EventMember(int32_t event)
{
    // The broadcast member is filled by message dispatch, never by an event-function entry.
    return event >= 0 && event < int32_t(std::size(kEventMembers)) - 1 ? kEventMembers[event] : nullptr;
}

CSequence* Sequence_Get(int32_t index) { return g_SequenceTable.Get(index); }
CSequenceInstance* Sequence_GetInstance(int32_t index) { return g_SequenceInstanceTable.Get(index); }
bool Sequence_IsInTable(const CSequence* sequence) { return g_SequenceTable.IndexOf(sequence) >= 0; }

// A linear scan with an exact, case-sensitive compare. Free slots and unnamed sequences are
// skipped, and of several with the same name the lowest slot wins.
CSequence* Sequence_FindByName(const char* name)
{
    if (!name) return nullptr;
    for (int32_t i = 0; i < g_SequenceTable.capacity; ++i) {
        CSequence* sequence = g_SequenceTable.items[i];
        if (sequence && sequence->name && std::strcmp(sequence->name, name) == 0) return sequence;
    }
    return nullptr;
}

// Returns the array when it can be used as a track list, else null. A value that is not an array
// is turned down silently; an element index, missing storage or a foreign entry raises a script
// error.
const RefDynamicArrayOfRValue* TrackArray_Check(const RValue* value, int64_t arrayIndex)
{
    if (arrayIndex != ARRAY_NO_INDEX) {
        VM_Error("Can't currently set an individual element of the tracks property");
        return nullptr;
    }
    if (RValue_GetKind(value) != KIND_ARRAY || !value->pArray) return nullptr;
    const RefDynamicArrayOfRValue* array = value->pArray;
    if (array->length > 0 && !array->items) {
        VM_Error("Invalid array passed to tracks property");
        return nullptr;
    }
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue* item = &array->items[i];
        const uint32_t k = RValue_GetKind(item);
        // Null entries, as an object or as a pointer, are accepted here and skipped when the list
        // is built.
        if (k == KIND_OBJECT && !item->pObj) continue;
        if (k == KIND_OBJECT && item->pObj->kind == OBJECT_KIND_TRACK) continue;
        if (k == KIND_PTR && !item->ptr) continue;
        VM_Error("Entry %d in array passed to tracks property is not a track", i);
        return nullptr;
    }
    return array;
}

// Adding at the front reverses the order: the array [A, B, C] becomes the list C, B, A with
// lastTrack at A. A rejected or empty array leaves the current tracks as they are.
void Sequence_SetTracks(CSequence* sequence, const RValue* value, int32_t arrayIndex)
{
    const RefDynamicArrayOfRValue* array = TrackArray_Check(value, arrayIndex);
    if (!array || array->length <= 0) return;
    // Runs only after the whole array has passed the check. Tracks that appear in both lists must
    // outlive the drop, as they are linked again below.
    DropTrackList(sequence, array);
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue* item = &array->items[i];
        if (RValue_GetKind(item) != KIND_OBJECT || !item->pObj) continue;
        auto* track = static_cast<CSequenceBaseTrack*>(item->pObj);
        // A kept track still carries its links from the old list, so both are overwritten.
        track->previous = nullptr;
        track->next = sequence->firstTrack;
        if (sequence->firstTrack) sequence->firstTrack->previous = track;
        sequence->firstTrack = track;
        if (!sequence->lastTrack) sequence->lastTrack = track;
        GC_WriteBarrier(sequence, track);
    }
    sequence->MarkModified();
}

void Sequence_FreeAll()
{
    g_SequenceTable.ReleaseAll(SequenceObject_Release);
    g_SequenceInstanceTable.ReleaseAll(SequenceObject_Release);
    AnimCurve_FreeAll();
}

void Sequence_MakeTables()
{
    // The null test makes repeated calls harmless: an existing table keeps its entries.
    if (!g_TrackTable) g_TrackTable = new RobinHoodMap<int32_t, CSequenceBaseTrack*>(8);
}

void Sequence_ReleaseTables()
{
    g_SequenceTable.Clear();
    g_SequenceInstanceTable.Clear();
    g_AnimCurveTable.Clear();
    delete g_TrackTable;
    // Set back to null so that a later Sequence_MakeTables creates a new table instead of keeping
    // a dangling pointer.
    g_TrackTable = nullptr;
    TrackPath_Free();
}
