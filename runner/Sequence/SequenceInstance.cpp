// Sequence instances of room elements: making and destroying them, and the event methods a
// sequence carries.
#include "runner/Sequence/SequenceInstance.h"

#include <deque>
#include <vector>

#include "runner/Code/MethodCall.h"
#include "runner/Code/GC.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance_Internal.h"
#include "runner/Sequence/SequencePlacement.h"

namespace {

// Type 7 events give null here, so they reach a sequence's methods through
// Sequence_PerformRoomEvent alone.
const char* InstanceEventMember(int32_t type, int32_t subtype)
{
    switch (type) {
    case 0: return "event_create";
    case 1: return "event_destroy";
    case 12: return "event_clean_up";
    case 3: return SequenceEvent_RoomMember(type, subtype);
    default: return nullptr;
    }
}

}  // namespace

// Null means that sequences have no method for the event, and callers then do nothing.
const char* SequenceEvent_RoomMember(int32_t type, int32_t subtype)
{
    if (type == 3) {
        switch (subtype) {
        case 0: return "event_step";
        case 1: return "event_step_begin";
        case 2: return "event_step_end";
        default: return nullptr;
        }
    }
    if (type == 7 && subtype == OTHER_ASYNC_SYSTEM) return "event_async_system";
    if (type == 7 && subtype == OTHER_BROADCAST_MESSAGE) return "event_broadcast_message";
    return nullptr;
}

// The method is looked up on the holder, here the sequence, but runs with the instance as self. A
// member that is absent or is not a method is passed over silently.
void SequenceEvent_CallMethod(CSequenceInstance* instance, QBObjectBase* holder, const char* member)
{
    RValue* value = holder->FindMemberByName(member);
    if (!value || RValue_GetKind(value) != KIND_OBJECT || !value->pObj || value->pObj->kind != OBJECT_KIND_SCRIPTREF)
        return;
    auto* method = static_cast<CScriptRef*>(value->pObj);
    RValue_SetReal(&method->boundValue, 0);
    // A copy keeps the method alive should it replace the member it runs from.
    struct Held {
        RValue method = RValue_Unset();
        RValue result = RValue_Unset();
        ~Held()
        {
            RValue_Free(&method);
            RValue_Free(&result);
        }
    } held;
    // From here on the copy is used, not value, which may no longer be valid once the method has
    // changed its holder. Held frees the copy and the result on leaving the scope.
    RValue_CopyConstruct(&held.method, value);
    Method_CallOnSelf(reinterpret_cast<CInstance*>(instance), &held.result, &held.method, 0, nullptr);
}

namespace {
// One buffer per nesting depth of walks; a deque keeps the outer ones in place as it grows.
std::deque<std::vector<int32_t>> s_idBuffers;
// Counts the SequenceElementIds objects now alive, which is also the index of the next free
// buffer.
size_t s_idDepth = 0;
}  // namespace

// Copies the room's ids, so a walk is not disturbed when a method changes the room's list. A walk
// started inside another takes the next buffer: the outer uses 0, the nested one 1. Buffers remain
// for reuse after the walk.
SequenceElementIds::SequenceElementIds(const CRoom* room)
{
    if (s_idDepth == s_idBuffers.size()) s_idBuffers.emplace_back();
    m_ids = &s_idBuffers[s_idDepth++];
    const SequenceElementList list = Room_SequenceElementIds(room);
    m_ids->assign(list.ids, list.ids + list.count);
}

// Gives back the newest buffer, so these objects must end in the reverse order of their making, as
// scoped ones do.
SequenceElementIds::~SequenceElementIds() { s_idDepth -= 1; }

void Sequence_DestroyInstance(CSequenceInstance* instance)
{
    if (!instance) return;
    // Spawned objects and sounds go while the instance is still whole. If it is not in the table
    // the function stops there, so that it is not released twice. After the release the pointer
    // must not be used, as the object may be deleted.
    SequenceInstance_ReleaseSpawned(instance);
    SequenceInstance_FreeSounds(instance);
    if (!g_SequenceInstanceTable.Remove(instance)) return;
    SequenceObject_Release(instance);
}

// Unlike the room event, this does not look at paused or finished, so a finished instance still
// gets its destroy and clean-up methods.
void Sequence_PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    if (!instance) return;
    CSequence* sequence = Sequence_Get(instance->sequenceId);
    const char* member = InstanceEventMember(type, subtype);
    if (sequence && member) SequenceEvent_CallMethod(instance, sequence, member);
}

// Events without a member return before any ids are copied. The id list is a temporary that lives
// until the loop ends, which keeps its buffer reserved while methods run.
void Sequence_PerformRoomEvent(CRoom* room, int32_t type, int32_t subtype)
{
    const char* member = SequenceEvent_RoomMember(type, subtype);
    if (!room || !member) return;
    // Methods may destroy elements: each id is looked up again.
    for (int32_t id : SequenceElementIds(room)) {
        // An element destroyed by an earlier method is no longer found, and its id is skipped.
        SequencePlacement* element = g_SequenceRoomHooks.findElement(room, id);
        CSequenceInstance* instance = element ? Sequence_GetInstance(element->instanceId) : nullptr;
        if (!instance || instance->paused || instance->finished) continue;
        if (CSequence* sequence = Sequence_Get(instance->sequenceId))
            SequenceEvent_CallMethod(instance, sequence, member);
    }
}

void SequenceInstance_Resume(CSequenceInstance* instance)
{
    // An instance that is not paused is left untouched, its sounds included.
    if (!instance || !instance->paused) return;
    instance->paused = 0;
    SequenceInstance_ResumeSounds(instance);
}
