// Instances on layers: an instance not placed on a particular layer sits on a depth-managed
// layer of its own depth, made on demand and destroyed when its last instance leaves.
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"

namespace {

bool OnLayer(const CInstance* instance) { return (instance->instanceFlags & INSTANCE_ON_LAYER) != 0; }

// Null when no element is recorded for the id. A found element may still have no instance bound to
// it.
LayerInstanceElement* ElementOf(CRoom* room, int32_t instanceId)
{
    LayerInstanceElement** found = room->instanceElementMap.Find(instanceId);
    return found ? *found : nullptr;
}

// Unlinked and linked again at the tail for a deactivated instance, else at the head.
void Reposition(CLayer* layer, LayerInstanceElement* element)
{
    // Unlinking comes first: were the element still the tail, layer->last would make it its own
    // predecessor.
    Layer_UnlinkElement(layer, element);
    const bool deactivated = element->instance && (element->instance->instanceFlags & INSTANCE_DEACTIVATED);
    element->prev = deactivated ? layer->last : nullptr;
    element->next = deactivated ? nullptr : layer->first;
    if (element->prev) element->prev->next = element;
    else layer->first = element;
    if (element->next) element->next->prev = element;
    else layer->last = element;
    layer->elementCount += 1;
}

}  // namespace

// Places an instance by its own layer id, or by depth when that id is -1 or names no layer of the
// room. The depth is cut to a whole number, so 100.7 looks for a managed layer at 100.
void Room_AddInstanceToLayer(CRoom* room, CInstance* instance)
{
    if (!Room_UsesLayers() || !room || !instance || OnLayer(instance)) return;
    CLayer* layer = instance->layer != -1 ? Layer_FindById(room, instance->layer) : nullptr;
    if (!layer) {
        const auto depth = int32_t(instance->depth);
        layer = Layer_FindManagedAtDepth(room, depth);
        if (!layer) layer = Layer_CreateManaged(room, depth);
    }
    Layer_AddInstance(room, layer, instance);
}

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!room || !layer || !instance || OnLayer(instance)) return;
    LayerInstanceElement* element = ElementOf(room, instance->id);
    const bool reused = element != nullptr;
    // An element without an instance is a place kept for this id, which is filled below; one with
    // an instance means the id is already placed.
    if (element && element->instance) {
        g_ReleaseLog->Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    if (!element) {
        element = Layer_NewInstanceElement();
        element->id = Layer_NextElementId();
        element->instanceId = instance->id;
    }
    element->instance = instance;
    // A reused element stays on the layer that holds it.
    CLayer* holder = reused && element->layer ? element->layer : layer;
    instance->layer = holder->id;
    instance->instanceFlags |= INSTANCE_ON_LAYER;
    instance->depth = float(holder->depth);
    element->setUp = 1;
    // A reused element is already linked. The reorder call returns early unless the flag and layer
    // id are set, hence their place above.
    if (!reused) {
        Layer_LinkElement(room, holder, element, (instance->instanceFlags & INSTANCE_ACTIVATION_QUEUED) != 0);
    } else if (instance->instanceFlags & INSTANCE_DEACTIVATED) {
        Layer_ReorderInstanceElement(room, instance);
    }
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !OnLayer(instance)) return;
    if (CLayer* layer = Layer_FindById(room, instance->layer)) {
        Layer_RemoveInstanceElement(room, layer, instance);
        return;
    }
    // When the recorded layer no longer exists, just the instance's own marks are cleared.
    instance->instanceFlags &= ~INSTANCE_ON_LAYER;
    instance->layer = -1;
}

void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!room || !layer || !instance || !OnLayer(instance)) return;
    LayerInstanceElement* element = ElementOf(room, instance->id);
    if (!element || !element->layer) return;
    if (element->layer != layer) {
        g_ReleaseLog->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->id,
                             layer->id);
        return;
    }
    // The maps and lastElement let go before the record is freed, or a lookup could return a
    // recycled element. The key is read from the element, so this too must come first.
    room->elementMap.Remove(element->id);
    room->instanceElementMap.Remove(instance->id);
    if (room->lastElement == element) room->lastElement = nullptr;
    Layer_UnlinkElement(layer, element);
    Layer_FreeElement(element);
    instance->instanceFlags &= ~INSTANCE_ON_LAYER;
    instance->layer = -1;
    // The layer may be gone after this, so callers must not use their pointer to it again.
    if (layer->managed && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance)
{
    if (!Room_UsesLayers() || !room || !instance || !OnLayer(instance)) return;
    if (!Layer_FindById(room, instance->layer)) return;
    LayerInstanceElement* element = ElementOf(room, instance->id);
    if (!element || !element->layer) return;
    Reposition(element->layer, element);
}

// With B and D deactivated, A B C D becomes A C D B: D is already last and stays, then B goes
// behind it. Active elements keep their order.
void Layer_MoveDeactivatedToEnd(CLayer* layer)
{
    if (!layer) return;
    // Walking from the tail, each deactivated element is appended: those nearer the head end
    // up later; the walk goes backwards, so it never meets a moved element again.
    for (LayerElement* e = layer->last; e;) {
        // Read before the move, which overwrites e->prev.
        LayerElement* prev = e->prev;
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            CInstance* i = static_cast<LayerInstanceElement*>(e)->instance;
            if (i && (i->instanceFlags & INSTANCE_DEACTIVATED)) {
                if (layer->last != e) {
                    Layer_UnlinkElement(layer, e);
                    e->prev = layer->last;
                    layer->last->next = e;
                    layer->last = e;
                    layer->elementCount += 1;
                }
            }
        }
        e = prev;
    }
}

void Instance_LayerDepthChanged(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !OnLayer(instance)) return;
    CLayer* layer = Layer_FindById(room, instance->layer);
    if (!layer) return;
    const float depth = instance->depth;
    const auto truncated = int32_t(depth);
    // A change within the same whole number moves nothing: 100.9 stays on a layer of depth 100.
    if (truncated == layer->depth) return;
    // A managed layer holding one element can follow its instance: from 100 to 110.7 the layer
    // moves to 110. At 130 the difference is too big, and the instance is placed anew.
    if (double(depth) - double(layer->depth) < 20.0 && layer->managed && layer->elementCount == 1) {
        if (layer->first == ElementOf(room, instance->id)) Layer_SetDepth(room, layer, truncated, true);
        return;
    }
    // Removal may destroy the old layer, so it is not read after this. With the id at -1 the
    // instance is then placed by its depth.
    Layer_RemoveInstance(room, instance);
    instance->layer = -1;
    Room_AddInstanceToLayer(room, instance);
}

// Also answers for a kept element whose instance has not been added yet.
int32_t Room_GetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    if (!room) return -1;
    LayerInstanceElement* element = ElementOf(room, instanceId);
    return element && element->layer ? element->layer->id : -1;
}
