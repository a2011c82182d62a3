#include "runner/Room/Room_Layer.h"

#include <cstring>

#include "runner/Code/RefString.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"

namespace {
int32_t s_nextLayerId = 1;

void Detach(CLayer* layer, CInstance* instance)
{
    for (int32_t i = 0; i < layer->instanceCount; ++i) {
        if (layer->instances[i] != instance) continue;
        std::memmove(&layer->instances[i], &layer->instances[i + 1],
                     size_t(layer->instanceCount - i - 1) * sizeof(CInstance*));
        layer->instanceCount -= 1;
        return;
    }
}
}  // namespace

bool Room_UsesLayers() { return Game_IsNewFormat(); }

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name)
{
    if (!room) return nullptr;
    auto* layer = static_cast<CLayer*>(MEM_ALLOC(sizeof(CLayer)));
    layer->id = s_nextLayerId++;
    layer->name = String_Duplicate(name);
    layer->depth = depth;
    // Ascending depth; a new layer goes after those of equal depth.
    CLayer** link = &room->layers;
    while (*link && (*link)->depth <= depth) link = &(*link)->next;
    layer->next = *link;
    *link = layer;
    room->layerCount += 1;
    return layer;
}

CLayer* Layer_FindByName(CRoom* room, const char* name)
{
    if (!room || !name) return nullptr;
    for (CLayer* l = room->layers; l; l = l->next)
        if (l->name && std::strcmp(l->name, name) == 0) return l;
    return nullptr;
}

CLayer* Layer_FindById(CRoom* room, int32_t id)
{
    if (!room) return nullptr;
    for (CLayer* l = room->layers; l; l = l->next)
        if (l->id == id) return l;
    return nullptr;
}

CLayer* Layer_FindByDepth(CRoom* room, int32_t depth)
{
    if (!room) return nullptr;
    for (CLayer* l = room->layers; l; l = l->next)
        if (l->depth == depth) return l;
    return nullptr;
}

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (!layer || !instance) return;
    if (instance->instanceFlags & INSTANCE_ON_LAYER) Layer_RemoveInstance(room, instance);
    if (layer->instanceCount == layer->instanceCapacity) {
        const int32_t capacity = layer->instanceCapacity ? layer->instanceCapacity * 2 : 8;
        layer->instances =
            static_cast<CInstance**>(MEM_REALLOC(layer->instances, size_t(capacity) * sizeof(CInstance*)));
        layer->instanceCapacity = capacity;
    }
    layer->instances[layer->instanceCount++] = instance;
    instance->layer = layer->id;
    instance->depth = float(layer->depth);
    instance->instanceFlags |= INSTANCE_ON_LAYER;
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (!instance || !(instance->instanceFlags & INSTANCE_ON_LAYER)) return;
    instance->instanceFlags &= ~INSTANCE_ON_LAYER;
    if (CLayer* layer = Layer_FindById(room, instance->layer)) Detach(layer, instance);
}

void Room_AddInstanceToLayer(CRoom* room, CInstance* instance)
{
    if (!room || !instance || !Room_UsesLayers() || (instance->instanceFlags & INSTANCE_ON_LAYER)) return;
    CLayer* layer = Layer_FindById(room, instance->layer);
    if (!layer) {
        const int32_t depth = int32_t(instance->depth);
        layer = Layer_FindByDepth(room, depth);
        if (!layer) layer = Layer_Create(room, depth, nullptr);
    }
    Layer_AddInstance(room, layer, instance);
}

void Layer_FreeAll(CRoom* room)
{
    CLayer* layer = room->layers;
    while (layer) {
        CLayer* next = layer->next;
        MEM_FREE(layer->name);
        MEM_FREE(layer->instances);
        MEM_FREE(layer);
        layer = next;
    }
    room->layers = nullptr;
    room->layerCount = 0;
}
