/*
 * Manages the layers of a room and the elements on them: their order, ids, pooled memory and the
 * tie to instances and sequences. A room's layers run from the lowest depth to the highest, and
 * layerMap finds them by id. Layer_AddElement gives an element its id, links it and may set it up;
 * removal undoes the maps, the set-up and the links and then returns the element to its pool.
 * Lookups pass through lastElement, a cache of one entry, which must be cleared before its element
 * is freed.
 */
#include "runner/Room/Room_Layer.h"

#include <algorithm>
#include <cstring>

#include "runner/Camera/Camera_Class.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Commands.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Layer_GCProxy.h"
#include "runner/Room/Layer_Pool.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Object/Object_Events.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"

uint32_t Tilemap_GlobalMask = 0x7FFFFFFF;

namespace {

// The reserved kind has a pool in the record-keeping sense only: nothing ever takes from it.
struct Pools {
    LayerPool<CLayer> layers{32};
    LayerPool<LayerBackgroundElement> backgrounds{32};
    LayerPool<LayerInstanceElement> instances{256};
    LayerPool<LayerSpriteElement> sprites{64};
    LayerPool<LayerTilemapElement> tilemaps{32};
    LayerPool<LayerParticleElement> particles{32};
    LayerPool<LayerTileElement> tiles{1024};
    LayerPool<LayerSequenceElement> sequences{32};
};

Pools& ThePools()
{
    // Built at the first call, so use during static initialisation of other code does not depend
    // on order.
    static Pools pools;
    return pools;
}

// The next unused element id, counted across all rooms.
int32_t s_nextElementId = 0;
// The last layer id given out, while s_roomDataMaxId is the highest one taken by room data.
int32_t s_layerCounter = 0;
int32_t s_roomDataMaxId = 0;
// -1 means that layer functions work on the current room.
int32_t s_targetRoomIndex = -1;
CInstance* s_scriptInstance = nullptr;

int32_t NextLayerId()
{
    // Steps over ids in the room data. With the counter at 5 and a highest data id of 40, the next
    // ids are 41 and 42.
    s_layerCounter = std::max(s_layerCounter, s_roomDataMaxId) + 1;
    return s_layerCounter;
}

bool IsLiveInstanceElement(const LayerElement* e)
{
    if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    // An element that has not been set up has no instance yet and does not count as live.
    const CInstance* i = static_cast<const LayerInstanceElement*>(e)->instance;
    return i && !(i->instanceFlags & INSTANCE_DEACTIVATED);
}

void Unlink(CRoom* room, CLayer* layer)
{
    // layerMap is left alone: Layer_SetDepth relinks the same layer, and callers that free it
    // remove the entry themselves.
    if (layer->prev) layer->prev->next = layer->next;
    else if (room->layers == layer) room->layers = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    else if (room->lastLayer == layer) room->lastLayer = layer->prev;
    layer->next = layer->prev = nullptr;
    room->layerCount -= 1;
}

// Before `before`, or at the end of the list when it is null.
void LinkBefore(CRoom* room, CLayer* layer, CLayer* before)
{
    layer->next = before;
    layer->prev = before ? before->prev : room->lastLayer;
    if (layer->prev) layer->prev->next = layer;
    else room->layers = layer;
    if (before) before->prev = layer;
    else room->lastLayer = layer;
    room->layerCount += 1;
}

CLayer* MakeLayer(CRoom* room, int32_t depth, bool managed)
{
    CLayer* layer = Layer_NewRecord();
    layer->id = NextLayerId();
    layer->depth = depth;
    layer->managed = managed ? 1 : 0;
    // Without a room the layer stays unlinked and the caller has to insert it.
    if (room) Layer_InsertIntoRoom(room, layer);
    return layer;
}

void ForgetElement(CRoom* room, LayerElement* element)
{
    // instanceElementMap is not touched here; the callers decide whether that entry goes or passes
    // to another element.
    room->elementMap.Remove(element->id);
    // Otherwise Layer_FindElement would go on answering this id with a freed element.
    if (room->lastElement == element) room->lastElement = nullptr;
}

// Stores into one of the three fields that may hold objects, with the proxy as write target.
void StoreValue(CLayer* layer, RValue* field, const RValue* value)
{
    // The proxy is made at the first object value; layers that hold only numbers do without one.
    if (RValue_GetKind(value) == KIND_OBJECT && !layer->proxy) layer->proxy = new Layer_GCProxy(layer);
    // The new value is copied before the old one is freed, so storing a field's own value back
    // into it works.
    RValue taken;
    if (layer->proxy) {
        GCWriteTargetScope target(layer->proxy);
        RValue_CopyConstruct(&taken, value);
    } else {
        RValue_CopyConstruct(&taken, value);
    }
    RValue_Free(field);
    *field = taken;
}

bool NamesEqual(const char* a, const char* b)
{
    // Folds the letters A to Z only; other bytes must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
        if (!*a) return true;
    }
}

bool HasScript(const RValue* v)
{
    // An object counts only if it is a script reference; other objects count as no script.
    if (RValue_GetKind(v) == KIND_OBJECT) return v->pObj && v->pObj->kind == OBJECT_KIND_SCRIPTREF;
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        // Numbers from 0 up name a script, so -1 stands for none.
        return RValue_ToInt32(v) >= 0;
    default:
        return false;
    }
}

}  // namespace

bool Room_UsesLayers() { return Game_IsNewFormat(); }

void Layer_InitPools()
{
    // The pools are filled once per process. Later calls only drop the script instance and restore
    // the mask.
    static bool filled = false;
    if (!filled) {
        filled = true;
        Pools& p = ThePools();
        p.layers.Fill();
        p.backgrounds.Fill();
        p.instances.Fill();
        p.sprites.Fill();
        p.tilemaps.Fill();
        p.particles.Fill();
        p.tiles.Fill();
        p.sequences.Fill();
    }
    Layer_FreeScriptInstance();
    Tilemap_GlobalMask = 0x7FFFFFFF;
}

void Layer_ResetModule()
{
    // Numbering starts again from the beginning, so elements and layers from before must be gone,
    // or their ids would be given out twice.
    s_nextElementId = 0;
    s_layerCounter = 0;
    s_roomDataMaxId = 0;
    s_targetRoomIndex = -1;
    Layer_InitPools();
}

CLayer* Layer_NewRecord() { return ThePools().layers.Take(); }

CRoom* Layer_GetTargetRoom()
{
    if (s_targetRoomIndex == -1) return g_CurrentRoom;
    CRoom* room = Room_Get(s_targetRoomIndex);
    // An index that names no room falls back to the current room, like -1.
    return room ? room : g_CurrentRoom;
}

void Layer_SetTargetRoomIndex(int32_t index) { s_targetRoomIndex = index; }
int32_t Layer_GetTargetRoomIndex() { return s_targetRoomIndex; }

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name)
{
    // Made without a room, so that the layer has its name before it can be found there.
    CLayer* layer = MakeLayer(nullptr, depth, false);
    layer->name = String_Duplicate(name);
    // Marks the duplicate for freeing in Layer_Free; a name without this mark belongs to someone
    // else.
    layer->nameOwned = true;
    if (room) Layer_InsertIntoRoom(room, layer);
    return layer;
}

CLayer* Layer_CreateManaged(CRoom* room, int32_t depth) { return MakeLayer(room, depth, true); }

void Layer_InsertIntoRoom(CRoom* room, CLayer* layer)
{
    // Goes behind layers of the same depth: into 0, 100, 100, 200 a new 100 is put just before the
    // 200. The id must be set already, as it is the map key.
    CLayer* before = room->layers;
    while (before && before->depth <= layer->depth) before = before->next;
    LinkBefore(room, layer, before);
    room->layerMap.Insert(layer->id, layer);
}

CLayer* Layer_FindById(CRoom* room, int32_t id)
{
    if (!room) return nullptr;
    CLayer** found = room->layerMap.Find(id);
    return found ? *found : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (!room || !name) return nullptr;
    // Case is ignored, and of several equal names the one with the lowest depth wins.
    for (CLayer* l = room->layers; l; l = l->next)
        if (l->name && NamesEqual(l->name, name)) return l;
    return nullptr;
}

CLayer* Layer_FindManagedAtDepth(CRoom* room, int32_t depth)
{
    if (!room) return nullptr;
    // The order by depth lets the search stop at the first greater one.
    for (CLayer* l = room->layers; l && l->depth <= depth; l = l->next)
        if (l->managed && l->depth == depth) return l;
    return nullptr;
}

void Layer_SetRoomDataMaxId(int32_t id) { s_roomDataMaxId = id; }
int32_t Layer_GetRoomDataMaxId() { return s_roomDataMaxId; }
// Only raises the mark, while Layer_SetRoomDataMaxId can also lower it.
void Layer_NoteRoomDataId(int32_t id) { s_roomDataMaxId = std::max(s_roomDataMaxId, id); }

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->depth == depth) return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    if (depth < old) {
        // Walks back past equal depths too, so a layer moving down lands in front of its equals.
        // In 0, 100, 200, changing the 200 to 100 puts it before the old 100.
        CLayer* after = layer->prev;
        while (after && after->depth >= depth) after = after->prev;
        // Already in the right place: the new depth is enough.
        if (layer->prev == after) return;
        Unlink(room, layer);
        LinkBefore(room, layer, after ? after->next : room->layers);
        return;
    }
    // Moving up, the layer stops before the first greater depth and so behind its equals.
    for (CLayer* l = layer->next; l; l = l->next) {
        if (l->depth > depth) {
            if (layer->next == l) return;
            Unlink(room, layer);
            LinkBefore(room, layer, l);
            return;
        }
        // Two managed layers of one depth become one. Each element moving over needs its layer
        // pointer changed, and its instance the new layer id, since both name the layer about to
        // be freed.
        if (merge && l->depth == depth && l->managed && layer->managed) {
            for (LayerElement* e = layer->first; e; e = e->next) {
                e->layer = l;
                if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
                if (CInstance* i = static_cast<LayerInstanceElement*>(e)->instance) i->layer = l->id;
            }
            if (layer->first) {
                // Joins the chain to the end of the other: a, b and c, d become a, b, c, d, with a
                // count of 4.
                layer->first->prev = l->last;
                if (l->last) l->last->next = layer->first;
                else l->first = layer->first;
                l->last = layer->last;
                l->elementCount += layer->elementCount;
            }
            layer->first = layer->last = nullptr;
            layer->elementCount = 0;
            // Joining may have put live instances behind deactivated ones.
            Layer_MoveDeactivatedToEnd(l);
            Unlink(room, layer);
            room->layerMap.Remove(layer->id);
            // After a merge the caller's layer pointer is no longer valid; the elements are found
            // on the other layer.
            Layer_Free(layer);
            return;
        }
    }
    // No deeper layer follows, so it becomes the last.
    Unlink(room, layer);
    LinkBefore(room, layer, nullptr);
}

void Layer_Destroy(CRoom* room, int32_t layerId)
{
    CLayer* layer = Layer_FindById(room, layerId);
    if (!layer || layer->destroying) return;
    // Removing elements may run Destroy events, and their code may ask for this layer to be
    // destroyed again; the mark makes that call return. For the same reason the loop rereads the
    // first element each time.
    layer->destroying = 1;
    while (LayerElement* e = layer->first) Layer_RemoveElement(room, layer, e, true);
    Unlink(room, layer);
    room->layerMap.Remove(layer->id);
    Layer_Free(layer);
}

void Layer_Free(CLayer* layer)
{
    if (layer->nameOwned) MEM_FREE(layer->name);
    LayerEffectInfo_Free(layer->effectInfo);
    // The proxy may outlast the layer, so it has to let go before the memory returns to the pool.
    if (layer->proxy) layer->proxy->Detach();
    RValue_Free(&layer->beginScript);
    RValue_Free(&layer->endScript);
    RValue_Free(&layer->effect);
    ThePools().layers.Give(layer);
}

void Layer_SetBeginScript(CLayer* layer, const RValue* value)
{
    // The value is validated even when the layer is missing.
    Camera_ValidateScript(value, "layer_script_begin");
    if (layer) StoreValue(layer, &layer->beginScript, value);
}

void Layer_SetEndScript(CLayer* layer, const RValue* value)
{
    Camera_ValidateScript(value, "layer_script_end");
    if (layer) StoreValue(layer, &layer->endScript, value);
}

bool Layer_HasBeginScript(const CLayer* layer) { return layer && HasScript(&layer->beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return layer && HasScript(&layer->endScript); }

void Layer_SetEffect(CLayer* layer, const RValue* value)
{
    if (layer) StoreValue(layer, &layer->effect, value);
}

CInstance* Layer_GetScriptInstance()
{
    // Made on demand with id 0 and not entered in a room, the instance map or the object
    // container.
    if (!s_scriptInstance) s_scriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    return s_scriptInstance;
}

CInstance* Layer_FindScriptInstance() { return s_scriptInstance; }

void Layer_FreeScriptInstance()
{
    CInstance* instance = s_scriptInstance;
    if (!instance) return;
    // Cleared first, so that the next Layer_GetScriptInstance makes a new one.
    s_scriptInstance = nullptr;
    // It is in none of its object's lists, and may outlive the object table.
    instance->object = nullptr;
    // With the garbage collector on, deleting it is left to the collector.
    if (!g_GCEnabled) delete instance;
}

int32_t Layer_NextElementId() { return s_nextElementId++; }

// Each kind has its own pool, and Layer_FreeElement chooses it by kind. An element's kind must
// therefore not change while it is in use.
LayerBackgroundElement* Layer_NewBackgroundElement() { return ThePools().backgrounds.Take(); }
LayerInstanceElement* Layer_NewInstanceElement() { return ThePools().instances.Take(); }
LayerSpriteElement* Layer_NewSpriteElement() { return ThePools().sprites.Take(); }
LayerTilemapElement* Layer_NewTilemapElement() { return ThePools().tilemaps.Take(); }
LayerParticleElement* Layer_NewParticleElement() { return ThePools().particles.Take(); }
LayerTileElement* Layer_NewTileElement() { return ThePools().tiles.Take(); }
LayerSequenceElement* Layer_NewSequenceElement() { return ThePools().sequences.Take(); }

void Layer_FreeElement(LayerElement* element)
{
    Pools& p = ThePools();
    // The element must be unlinked and out of the maps by now; nothing here looks at the room.
    if (element->nameOwned) MEM_FREE(const_cast<char*>(element->name));
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND: {
        auto* e = static_cast<LayerBackgroundElement*>(element);
        // The background belongs to its element.
        delete e->background;
        p.backgrounds.Give(e);
        break;
    }
    case LAYER_ELEMENT_INSTANCE: p.instances.Give(static_cast<LayerInstanceElement*>(element)); break;
    case LAYER_ELEMENT_SPRITE: p.sprites.Give(static_cast<LayerSpriteElement*>(element)); break;
    case LAYER_ELEMENT_TILEMAP: {
        auto* e = static_cast<LayerTilemapElement*>(element);
        // Cells without the mark belong to another holder. Tilemap_CopyCells and Tilemap_Resize
        // set it.
        if (e->cellsOwned) MEM_FREE(e->cells);
        p.tilemaps.Give(e);
        break;
    }
    case LAYER_ELEMENT_PARTICLE: p.particles.Give(static_cast<LayerParticleElement*>(element)); break;
    case LAYER_ELEMENT_TILE: p.tiles.Give(static_cast<LayerTileElement*>(element)); break;
    case LAYER_ELEMENT_SEQUENCE: p.sequences.Give(static_cast<LayerSequenceElement*>(element)); break;
    default: break;
    }
}

LayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer)
{
    if (!room) return nullptr;
    // Repeated calls for the same element skip the map.
    LayerElement* e = room->lastElement;
    if (!e || e->id != elementId) {
        LayerElement** found = room->elementMap.Find(elementId);
        if (!found) return nullptr;
        e = *found;
        room->lastElement = e;
    }
    // Written only on success, so callers give it a start value.
    if (outLayer) *outLayer = e->layer;
    return e;
}

LayerElement* Layer_FindElementOfKind(CRoom* room, int32_t elementId, int32_t kind)
{
    LayerElement* e = Layer_FindElement(room, elementId, nullptr);
    return e && e->kind == kind ? e : nullptr;
}

void Layer_LinkElement(CRoom* room, CLayer* layer, LayerElement* element, bool atEnd)
{
    // A null place means the front, where instances go. Other kinds go behind the leading run of
    // live instances: into I1, I2, S1 a new sprite is put between I2 and S1.
    LayerElement* after = nullptr;
    if (atEnd) {
        after = layer->last;
    } else if (element->kind != LAYER_ELEMENT_INSTANCE) {
        for (LayerElement* e = layer->first; e && IsLiveInstanceElement(e); e = e->next) after = e;
    }
    element->prev = after;
    element->next = after ? after->next : layer->first;
    if (element->next) element->next->prev = element;
    else layer->last = element;
    if (after) after->next = element;
    else layer->first = element;
    layer->elementCount += 1;
    element->layer = layer;
    // The id must be set before linking. Instance elements are also entered under their instance's
    // id, even before that instance is attached.
    room->elementMap.Insert(element->id, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<LayerInstanceElement*>(element);
        room->instanceElementMap.Insert(ie->instanceId, ie);
    }
}

void Layer_UnlinkElement(CLayer* layer, LayerElement* element)
{
    if (element->prev) element->prev->next = element->next;
    else layer->first = element->next;
    if (element->next) element->next->prev = element->prev;
    else layer->last = element->prev;
    // The maps still know the element; ForgetElement takes care of elementMap.
    element->next = element->prev = nullptr;
    layer->elementCount -= 1;
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, LayerElement* element, bool setUp)
{
    if (!room || !layer || !element) return -1;
    element->id = Layer_NextElementId();
    Layer_LinkElement(room, layer, element, false);
    // Without set-up the element is in the room but has no instance until Layer_SetUpElement is
    // called. The id is returned even if the set-up fails.
    if (setUp) Layer_SetUpElement(room, layer, element);
    return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, LayerElement* element, bool setUp, bool managedOnly)
{
    if (!room || !element) return -1;
    CLayer* layer = nullptr;
    for (CLayer* l = room->layers; l && !layer; l = l->next)
        if (l->depth == depth && (!managedOnly || l->managed)) layer = l;
    if (!layer) {
        // The element has not been linked in this case and stays with the caller.
        if (!managedOnly) return -1;
        layer = Layer_CreateManaged(room, depth);
    }
    return Layer_AddElement(room, layer, element, setUp);
}

void Layer_SetUpElement(CRoom* room, CLayer* layer, LayerElement* element)
{
    // The mark makes repeated calls harmless.
    if (!room || !layer || !element || element->setUp) return;
    switch (element->kind) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* ie = static_cast<LayerInstanceElement*>(element);
        CInstance* instance = g_InstanceMap ? g_InstanceMap->Find(ie->instanceId) : nullptr;
        // Returns without the mark, so a later call can try again once the instance exists.
        if (!instance) return;
        if ((instance->instanceFlags & INSTANCE_ON_LAYER) && instance->layer != -1) {
            // The element that holds it elsewhere goes; the instance map entry passes to this one.
            LayerInstanceElement** held = room->instanceElementMap.Find(instance->id);
            if (held && *held != ie && (*held)->layer) {
                LayerInstanceElement* old = *held;
                Layer_UnlinkElement(old->layer, old);
                ForgetElement(room, old);
                Layer_FreeElement(old);
                room->instanceElementMap.Insert(instance->id, ie);
            }
        }
        ie->instance = instance;
        instance->layer = layer->id;
        instance->instanceFlags |= INSTANCE_ON_LAYER;
        break;
    }
    case LAYER_ELEMENT_SEQUENCE:
        if (!SequenceInstance_Create(room, static_cast<LayerSequenceElement*>(element))) {
            g_ReleaseLog->Output("Couldn't create new sequence instance for layer element\n");
            // The element stays on its layer, not marked as set up.
            return;
        }
        break;
    default: break;
    }
    element->setUp = 1;
}

void Layer_TearDownElement(CRoom* room, LayerElement* element)
{
    if (!element || !element->setUp) return;
    // Cleared first: the CleanUp event below may lead back here, and a second call must do
    // nothing.
    element->setUp = 0;
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<LayerInstanceElement*>(element);
        // Looked up by id, so an instance that has already left the map is not touched.
        if (CInstance* i = g_InstanceMap ? g_InstanceMap->Find(ie->instanceId) : nullptr) {
            i->instanceFlags &= ~INSTANCE_ON_LAYER;
            i->layer = -1;
        }
        ie->instance = nullptr;
    } else if (element->kind == LAYER_ELEMENT_SEQUENCE && room) {
        auto* se = static_cast<LayerSequenceElement*>(element);
        Room_RemoveSequenceElement(room, element->id);
        CSequenceInstance* instance = Sequence_GetInstance(se->instanceId);
        // The slot may be taken again: the element forgets the id.
        se->instanceId = -1;
        // The event runs while the sequence instance still exists; only then is it destroyed.
        Sequence_PerformInstanceEvent(instance, EVENT_CLEANUP, 0);
        Sequence_DestroyInstance(instance);
    }
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, LayerElement* element, bool destroyInstance)
{
    if (!room || !layer || !element) return;
    ForgetElement(room, element);
    Layer_TearDownElement(room, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<LayerInstanceElement*>(element);
        LayerInstanceElement** mapped = room->instanceElementMap.Find(ie->instanceId);
        // The entry may have passed to another element during set-up, and then it has to stay.
        if (mapped && *mapped == ie) room->instanceElementMap.Remove(ie->instanceId);
        // Tearing down a set-up element has nulled this, so it serves an element that holds an
        // instance without the mark.
        if (CInstance* i = ie->instance) {
            i->instanceFlags &= ~INSTANCE_ON_LAYER;
            i->layer = -1;
        }
        Layer_UnlinkElement(layer, element);
        // Saved because the element is freed before the instance is looked up.
        const int32_t instanceId = ie->instanceId;
        Layer_FreeElement(element);
        // Its events may touch the layers, so the element is gone first.
        // Looked up by id: an id below the instance range would otherwise name an object.
        CInstance* target = destroyInstance && instanceId != -14 && g_InstanceMap ? g_InstanceMap->Find(instanceId) : nullptr;
        // An instance that is no longer live is not destroyed a second time.
        if (target && target->IsLive()) Command_DestroyInstance(target);
        return;
    }
    Layer_UnlinkElement(layer, element);
    Layer_FreeElement(element);
}

void Layer_DestroyElement(CRoom* room, int32_t elementId, bool destroyEmptyManagedLayer, bool destroyInstance)
{
    CLayer* layer = nullptr;
    LayerElement* element = Layer_FindElement(room, elementId, &layer);
    if (!element || !layer) return;
    Layer_RemoveElement(room, layer, element, destroyInstance);
    // Only managed layers vanish when empty; one made by Layer_Create stays.
    if (destroyEmptyManagedLayer && layer->managed && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

void Tilemap_CopyCells(LayerTilemapElement* tilemap, const uint32_t* cells, size_t count)
{
    // Room for one cell more than asked, so even a count of 0 allocates four bytes. Cells held
    // before are not freed here.
    tilemap->cells = static_cast<uint32_t*>(MEM_ALLOC(count * sizeof(uint32_t) + sizeof(uint32_t)));
    if (cells && count) std::memcpy(tilemap->cells, cells, count * sizeof(uint32_t));
    tilemap->cellsOwned = true;
}

bool Tilemap_Resize(LayerTilemapElement* tilemap, int32_t width, int32_t height)
{
    if (!tilemap || (tilemap->width == width && tilemap->height == height)) return true;
    // Sizes below 1 become 1, so a tilemap has at least one cell.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. A refusal leaves
    // the tilemap unchanged.
    if (int64_t(width) * int64_t(height) > TILEMAP_MAX_CELLS) return false;
    auto* cells = static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * sizeof(uint32_t)));
    std::memset(cells, 0, size_t(width) * size_t(height) * sizeof(uint32_t));
    const int32_t rows = std::min(tilemap->height, height);
    const int32_t columns = std::min(tilemap->width, width);
    // Copied row by row because the row lengths differ. From 4 by 3 to 2 by 5, three rows of two
    // cells are kept and the rest stays zero.
    for (int32_t r = 0; r < rows && tilemap->cells; ++r)
        std::memcpy(cells + size_t(r) * size_t(width), tilemap->cells + size_t(r) * size_t(tilemap->width),
                    size_t(columns) * sizeof(uint32_t));
    // Freed after the copy, which still reads from it.
    if (tilemap->cellsOwned) MEM_FREE(tilemap->cells);
    tilemap->cells = cells;
    tilemap->cellsOwned = true;
    tilemap->width = width;
    tilemap->height = height;
    return true;
}

LayerElement* Layer_FindElementByName(const CLayer* layer, const char* name)
{
    if (!layer || !name) return nullptr;
    // Elements without a name are skipped; of several equal names the first in list order wins.
    for (LayerElement* e = layer->first; e; e = e->next)
        if (e->name && NamesEqual(e->name, name)) return e;
    return nullptr;
}
