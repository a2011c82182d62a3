// Sequence instances of room elements: making and destroying them, and the event methods a
// sequence carries.
#include "runner/Sequence/SequenceInstance.h"

#include <deque>
#include <vector>

#include "runner/Code/MethodCall.h"
#include "runner/Code/GC.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance_Internal.h"

namespace {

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
    RValue_CopyConstruct(&held.method, value);
    Method_CallOnSelf(reinterpret_cast<CInstance*>(instance), &held.result, &held.method, 0, nullptr);
}

namespace {
// One buffer per nesting depth of walks; a deque keeps the outer ones in place as it grows.
std::deque<std::vector<int32_t>> s_idBuffers;
size_t s_idDepth = 0;
}  // namespace

SequenceElementIds::SequenceElementIds(const CRoom* room)
{
    if (s_idDepth == s_idBuffers.size()) s_idBuffers.emplace_back();
    m_ids = &s_idBuffers[s_idDepth++];
    const RoomIdList& list = room->sequenceElementIds;
    m_ids->assign(list.items, list.items + list.count);
}

SequenceElementIds::~SequenceElementIds() { s_idDepth -= 1; }

LayerSequenceElement* SequenceEvent_FindElement(CRoom* room, int32_t id, CLayer** layer)
{
    LayerElement* element = Layer_FindElement(room, id, layer);
    return element && element->kind == LAYER_ELEMENT_SEQUENCE ? static_cast<LayerSequenceElement*>(element) : nullptr;
}

CSequenceInstance* SequenceInstance_Create(CRoom* room, LayerSequenceElement* element)
{
    CSequenceInstance* instance = SequenceInstance_Create();
    if (!instance) return nullptr;
    instance->sequenceId = element->sequence;
    instance->headPosition = element->headPosition;
    if (CSequence* sequence = Sequence_Get(element->sequence)) {
        GC_WriteBarrier(instance, sequence);
        instance->speedScale = element->speedScale;
    }
    instance->elementId = element->id;
    Room_AddSequenceElement(room, element->id);
    element->instanceId = instance->id;
    Sequence_PerformInstanceEvent(instance, 0, 0);
    return instance;
}

void Sequence_DestroyInstance(CSequenceInstance* instance)
{
    if (!instance) return;
    SequenceInstance_ReleaseSpawned(instance);
    SequenceInstance_FreeSounds(instance);
    if (!g_SequenceInstanceTable.Remove(instance)) return;
    SequenceObject_Release(instance);
}

void Sequence_PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    if (!instance) return;
    CSequence* sequence = Sequence_Get(instance->sequenceId);
    const char* member = InstanceEventMember(type, subtype);
    if (sequence && member) SequenceEvent_CallMethod(instance, sequence, member);
}

void Sequence_PerformRoomEvent(CRoom* room, int32_t type, int32_t subtype)
{
    const char* member = SequenceEvent_RoomMember(type, subtype);
    if (!room || !member) return;
    // Methods may destroy elements: each id is looked up again.
    for (int32_t id : SequenceElementIds(room)) {
        LayerSequenceElement* element = SequenceEvent_FindElement(room, id, nullptr);
        CSequenceInstance* instance = element ? Sequence_GetInstance(element->instanceId) : nullptr;
        if (!instance || instance->paused || instance->finished) continue;
        if (CSequence* sequence = Sequence_Get(instance->sequenceId))
            SequenceEvent_CallMethod(instance, sequence, member);
    }
}

void SequenceInstance_Resume(CSequenceInstance* instance)
{
    if (!instance || !instance->paused) return;
    instance->paused = 0;
    SequenceInstance_ResumeSounds(instance);
}

void Room_AddSequenceElements(CRoom* room, const int32_t* ids, int32_t count)
{
    if (!room || !ids || count <= 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence");
    Layer_NoteRoomDataId(layer->id);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ids[i];
        if (id < 0 || id >= g_SequenceTable.live || id >= g_SequenceTable.capacity || !Sequence_Get(id)) continue;
        LayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequence = id;
        element->instanceId = -1;
        Layer_AddElement(room, layer, element, false);
    }
}
