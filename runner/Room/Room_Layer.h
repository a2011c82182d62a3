#pragma once
// Instance layers, least form: a room's layers in ascending depth, each with a name (or none)
// and the instances on it. Games of the newer format put every instance on a layer.
#include <cstdint>

class CInstance;
class CRoom;

struct CLayer {
    int32_t id;
    char* name;
    int32_t depth;
    CInstance** instances;
    int32_t instanceCount;
    int32_t instanceCapacity;
    CLayer* next;
};

// Whether the running game puts instances on layers (the header's major version above 1).
bool Room_UsesLayers();

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByDepth(CRoom* room, int32_t depth);
// Onto the layer: the instance's layer id and on-layer flag follow.
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
// Off its layer; the layer id is kept.
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// Onto the layer its layer id names, else one of its depth (made when missing); nothing for
// games without layers.
void Room_AddInstanceToLayer(CRoom* room, CInstance* instance);
void Layer_FreeAll(CRoom* room);
