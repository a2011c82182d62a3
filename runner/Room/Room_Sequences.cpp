// The room's sequence elements as the sequences see them, and their set-up.
#include "runner/Code/GC.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"

namespace {
// A null element is allowed, so a failed lookup can be passed straight in. The kind is tested
// before the downcast because other kinds of element have no instanceId to read.
bool PlaysInstance(const LayerElement* element, int32_t instanceId)
{
    return element && element->kind == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const LayerSequenceElement*>(element)->instanceId == instanceId;
}
}  // namespace

// The downcast is unchecked, so the placement must be the base of a LayerSequenceElement, such as
// Room_FindSequenceElement returns. An element on no layer gives a default SequenceElementLayer.
SequenceElementLayer SequenceElement_Layer(const SequencePlacement* element)
{
    const CLayer* layer = static_cast<const LayerSequenceElement*>(element)->layer;
    return layer ? SequenceElementLayer{layer->id, layer->x, layer->y} : SequenceElementLayer{};
}

SequencePlacement* Room_FindSequenceElement(CRoom* room, int32_t id)
{
    LayerElement* element = Layer_FindElement(room, id, nullptr);
    return element && element->kind == LAYER_ELEMENT_SEQUENCE ? static_cast<LayerSequenceElement*>(element) : nullptr;
}

int32_t Room_SequenceElementPlaying(CRoom* room, int32_t cachedId, int32_t instanceId)
{
    if (!room) return -1;
    // The cached id is a shortcut, trusted only while its element still plays this instance. If it
    // is -1, gone or reused, the walk over every layer below decides, and the first match wins.
    if (cachedId != -1 && PlaysInstance(Layer_FindElement(room, cachedId, nullptr), instanceId)) return cachedId;
    for (CLayer* layer = room->layers; layer; layer = layer->next)
        for (LayerElement* element = layer->first; element; element = element->next)
            if (PlaysInstance(element, instanceId)) return element->id;
    return -1;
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
    // Both links, elementId here and instanceId below, are in place before the event runs, so code
    // in the event can already get from the instance to its element and back through
    // Room_SequenceElementPlaying.
    instance->elementId = element->id;
    Room_AddSequenceElement(room, element->id);
    element->instanceId = instance->id;
    Sequence_PerformInstanceEvent(instance, 0, 0);
    return instance;
}


void Room_AddSequenceElements(CRoom* room, const int32_t* ids, int32_t count)
{
    if (!room || !ids || count <= 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence");
    Layer_NoteRoomDataId(layer->id);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ids[i];
        // Ids that are out of range or have no sequence are skipped one by one; the rest of the
        // list still gets its elements.
        if (id < 0 || id >= g_SequenceTable.live || id >= g_SequenceTable.capacity || !Sequence_Get(id)) continue;
        LayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequence = id;
        // -1 means that no instance plays here yet; SequenceInstance_Create fills it in.
        element->instanceId = -1;
        Layer_AddElement(room, layer, element, false);
    }
}
