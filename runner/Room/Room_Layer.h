#pragma once
// Room layers and their elements: the records, the per-kind pools they come from, the id
// counters, and the routines that make, find, link, set up, tear down, remove and destroy them.
// A room keeps its layers in a list of ascending depth plus three id maps (Room_Class.h).
#include <cstddef>
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Sequence/SequencePlacement.h"

class CInstance;
class CRoom;
class CSequenceInstance;
class Layer_GCProxy;
struct CLayer;

enum LayerElementKind : int32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    // Never made.
    LAYER_ELEMENT_RESERVED = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
};

// Parameter value types: 1 floats, 2 other 32-bit words, 3 bytes, 4 texture names.
enum LayerEffectParamType : int32_t {
    LAYER_PARAM_FLOAT = 1,
    LAYER_PARAM_WORD = 2,
    LAYER_PARAM_BYTE = 3,
    LAYER_PARAM_TEXTURE = 4,
};

struct LayerEffectParam {
    char* name;
    int32_t type;
    int32_t count;
    // count floats or words, count bytes, or count owned texts.
    void* values;
};

struct LayerEffectInfo {
    char* typeName;
    int32_t paramCount;
    LayerEffectParam* params;
    uint8_t affectsSingleLayerOnly;
};

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info);
void LayerEffectInfo_Free(LayerEffectInfo* info);

struct LayerElement {
    int32_t kind;
    int32_t id = -1;
    uint8_t setUp = 0;
    // The layer's name or an asset name in the game data; owned only by a tilemap read from
    // a save.
    const char* name = nullptr;
    bool nameOwned = false;
    CLayer* layer = nullptr;
    LayerElement* next = nullptr;
    LayerElement* prev = nullptr;
};

struct LayerBackground {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t sprite = -1;
    uint8_t htiled = 0;
    uint8_t vtiled = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint8_t stretch = 0;
    uint32_t blend = 0;
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;
};

struct LayerBackgroundElement : LayerElement {
    LayerBackgroundElement() { kind = LAYER_ELEMENT_BACKGROUND; }
    LayerBackground* background = nullptr;
};

struct LayerInstanceElement : LayerElement {
    LayerInstanceElement() { kind = LAYER_ELEMENT_INSTANCE; }
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

struct LayerSpriteElement : LayerElement {
    LayerSpriteElement() { kind = LAYER_ELEMENT_SPRITE; }
    int32_t sprite = -1;
    float headPosition = 0.0f;
    float headDirection = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
};

struct LayerTilemapElement : LayerElement {
    LayerTilemapElement() { kind = LAYER_ELEMENT_TILEMAP; }
    int32_t tileset = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float frame = 0.0f;
    uint32_t* cells = nullptr;
    uint32_t mask = 0x7FFFFFFF;
    // False while cells point into the loaded game data.
    bool cellsOwned = false;
};

struct LayerParticleElement : LayerElement {
    LayerParticleElement() { kind = LAYER_ELEMENT_PARTICLE; }
    int32_t systemId = -1;
};

struct LayerTileElement : LayerElement {
    LayerTileElement() { kind = LAYER_ELEMENT_TILE; }
    uint8_t visible = 0;
    int32_t tileset = -1;
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    // Carried by copies and saves; nothing reads it.
    float reserved = 0.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    int32_t left = 0;
    int32_t top = 0;
};

struct LayerSequenceElement : LayerElement, SequencePlacement {
    LayerSequenceElement() { kind = LAYER_ELEMENT_SEQUENCE; }
};

// The sequences' hooks into the room's elements (SequenceRoomHooks), as start-up installs them.
SequenceElementLayer SequenceElement_Layer(const SequencePlacement* element);
// The room's sequence element of that id, or null (missing, or another kind).
SequencePlacement* Room_FindSequenceElement(CRoom* room, int32_t id);
// The id of the room's sequence element the instance plays in: the cached id while it still
// names such an element, else the first in layer order; -1 for none or a null room.
int32_t Room_SequenceElementPlaying(CRoom* room, int32_t cachedId, int32_t instanceId);

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    uint8_t visible = 1;
    uint8_t destroying = 0;
    uint8_t managed = 0;
    char* name = nullptr;
    // False while the name points into the loaded game data (or is shared with it).
    bool nameOwned = false;
    RValue beginScript = RValue_Real(-1.0);
    RValue endScript = RValue_Real(-1.0);
    uint8_t effectActive = 1;
    uint8_t effectEnabled = 1;
    RValue effect = RValue_Undefined();
    LayerEffectInfo* effectInfo = nullptr;
    int32_t shader = -1;
    LayerElement* first = nullptr;
    LayerElement* last = nullptr;
    int32_t elementCount = 0;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
    Layer_GCProxy* proxy = nullptr;
};

// The global tile mask, AND-ed with every tilemap cell that is drawn or checked.
extern uint32_t Tilemap_GlobalMask;

// Whether the running game keeps its rooms in layers (the header's major version above 1).
bool Room_UsesLayers();

// Fills the pools once; every call re-sets the global tile mask and frees the layer-script
// instance.
void Layer_InitPools();
// A new game run (the game data loads again): the id counters start over, then Layer_InitPools.
void Layer_ResetModule();

// The room the layer built-ins work on: the current room while no target room is set, else the
// room resource of that index (from which the live room is built), else the current room.
CRoom* Layer_GetTargetRoom();
// -1: none.
void Layer_SetTargetRoomIndex(int32_t index);
int32_t Layer_GetTargetRoomIndex();

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateManaged(CRoom* room, int32_t depth);
CLayer* Layer_FindById(CRoom* room, int32_t id);
// The first layer in depth order whose name matches, ignoring the case of ASCII letters.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// The first depth-managed layer of the depth (the walk stops at the first deeper layer).
CLayer* Layer_FindManagedAtDepth(CRoom* room, int32_t depth);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_Destroy(CRoom* room, int32_t layerId);
void Layer_SetRoomDataMaxId(int32_t id);
int32_t Layer_GetRoomDataMaxId();
// The id a room-data layer raises the largest room-data id to.
void Layer_NoteRoomDataId(int32_t id);

void Layer_SetBeginScript(CLayer* layer, const RValue* value);
void Layer_SetEndScript(CLayer* layer, const RValue* value);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
// Least form: stores the value (the proxy made for an object value).
void Layer_SetEffect(CLayer* layer, const RValue* value);

// The layer-script instance: made when missing by the first accessor, freed by Room_EndLayers
// and Layer_InitPools. Find answers null when there is none.
CInstance* Layer_GetScriptInstance();
CInstance* Layer_FindScriptInstance();
void Layer_FreeScriptInstance();

// Into the room's list before the first layer of greater depth, and into its layer map.
void Layer_InsertIntoRoom(CRoom* room, CLayer* layer);
// The layer's name, effect description and proxy released, back to its defaults, into the pool.
void Layer_Free(CLayer* layer);
CLayer* Layer_NewRecord();

LayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer);
// Layer_FindElement, counting only an element of that kind.
LayerElement* Layer_FindElementOfKind(CRoom* room, int32_t elementId, int32_t kind);
void Layer_LinkElement(CRoom* room, CLayer* layer, LayerElement* element, bool atEnd);
// Out of the layer's list only (count - 1); the maps are untouched.
void Layer_UnlinkElement(CLayer* layer, LayerElement* element);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, LayerElement* element, bool setUp);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, LayerElement* element, bool setUp, bool managedOnly);
void Layer_SetUpElement(CRoom* room, CLayer* layer, LayerElement* element);
void Layer_TearDownElement(CRoom* room, LayerElement* element);
void Layer_RemoveElement(CRoom* room, CLayer* layer, LayerElement* element, bool destroyInstance);
void Layer_DestroyElement(CRoom* room, int32_t elementId, bool destroyEmptyManagedLayer, bool destroyInstance);
int32_t Layer_NextElementId();

// Records of each kind from their pools; FreeElement resets one and returns it.
LayerBackgroundElement* Layer_NewBackgroundElement();
LayerInstanceElement* Layer_NewInstanceElement();
LayerSpriteElement* Layer_NewSpriteElement();
LayerTilemapElement* Layer_NewTilemapElement();
LayerParticleElement* Layer_NewParticleElement();
LayerTileElement* Layer_NewTileElement();
LayerSequenceElement* Layer_NewSequenceElement();
// Sets up a sequence element: a new instance of the element's sequence starting at its head
// position (and speed scale, when the sequence exists); the element id joins the room's list
// and the instance id is stored in the element; then "event_create" runs. Null (nothing done)
// when the instance table has no room.
CSequenceInstance* SequenceInstance_Create(CRoom* room, LayerSequenceElement* element);
// A room record's sequence list: a "Sequence" layer at depth 0 with one element per id that
// names a sequence; their instances are made when the room's layers are set up.
void Room_AddSequenceElements(CRoom* room, const int32_t* ids, int32_t count);
// Frees what the element owns (background record, owned cells) and returns it to its pool.
void Layer_FreeElement(LayerElement* element);

// The most cells a tilemap may hold; a larger map would need over a gigabyte of words.
constexpr int64_t TILEMAP_MAX_CELLS = int64_t(1) << 28;
// Sizes below 1 count as 1; false, with nothing changed, above TILEMAP_MAX_CELLS cells.
bool Tilemap_Resize(LayerTilemapElement* tilemap, int32_t width, int32_t height);
// The map gets an owned copy of count words (its cells pointer is replaced, not freed).
void Tilemap_CopyCells(LayerTilemapElement* tilemap, const uint32_t* cells, size_t count);

// Instances on layers.
void Room_AddInstanceToLayer(CRoom* room, CInstance* instance);
void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance);
void Layer_MoveDeactivatedToEnd(CLayer* layer);
void Instance_LayerDepthChanged(CRoom* room, CInstance* instance);
int32_t Room_GetInstanceLayerId(CRoom* room, int32_t instanceId);

// The first element of the layer, in list order, whose name matches ignoring ASCII case;
// unnamed elements never match.
LayerElement* Layer_FindElementByName(const CLayer* layer, const char* name);
