#pragma once
// Drawing what lies inside a room for one view: the layers element by element, their begin and
// end scripts, shaders and effect events, and the instances, legacy tiles and particle systems
// of a room without layers.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Graphics/Graphics_View.h"

class CBackground;
class CInstance;
struct CLayer;
struct LayerBackgroundElement;
struct LayerTilemapElement;
struct LayerSequenceElement;

// Tile word of a tilemap: the index bits and the three transform bits.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 1u << 28;
constexpr uint32_t TILE_FLIP = 1u << 29;
constexpr uint32_t TILE_ROTATE = 1u << 30;

// Instance flag: a sequence draws the instance, the layer does not.
constexpr uint32_t INSTANCE_DRAWN_BY_SEQUENCE = 0x10000;

// layer_force_draw_depth: every layer draws at the forced depth.
extern bool g_LayerForceDepth;
extern float g_LayerForcedDepth;

// All visible layers, deepest first.
void Room_DrawLayers(FloatRect visible);
// The instance's Draw event when its object has one, else its sprite.
void Room_DrawInstance(CInstance* instance);

// A layer's begin or end script as event (type, subtype) with the layer id as event object. A
// method runs with no arguments; a script index runs with the layer-script instance as self
// and other; -1 or no value runs nothing.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);
// The layer's filter host event ("layer_begin", "layer_end") with the layer id as argument,
// when its effect is enabled and has a host.
void Layer_CallEffectEvent(CLayer* layer, const char* event, int32_t type, int32_t subtype);
void Layer_SetShader(int32_t shader);
void Layer_ResetShader(int32_t shader);

void Room_DrawBackgroundElement(FloatRect visible, const CLayer* layer, const LayerBackgroundElement* element);
void Room_DrawTilemap(FloatRect visible, const CLayer* layer, const LayerTilemapElement* element);
// draw_tilemap: the whole map at (x, y) and the depth, on no layer.
void Room_DrawTilemap(const LayerTilemapElement* element, float x, float y, float depth);
void Room_DrawSequenceElement(FloatRect visible, const CLayer* layer, const LayerSequenceElement* element);

// The legacy instance passes: instances back to front merged with the particle systems, or
// with the room's tiles and the particle systems.
void Room_DrawInstancesWithParticles(FloatRect visible);
void Room_DrawInstancesAndTiles(FloatRect visible);

// Where a tile set's first frame lies on its texture page.
struct TilesetDrawInfo {
    const void* texture = nullptr;  // GPUTexture; null when the tile set has none
    float u = 0, v = 0;             // first tile's top-left
    float tileU = 0, tileV = 0;     // a tile's size
    float stepU = 0, stepV = 0;     // from one tile to the next, borders included
    bool fastPath = false;          // the page entry is used whole
};
bool Tileset_GetDrawInfo(const CBackground* tileset, TilesetDrawInfo* out);
// One tilemap cell as the tilemap drawing draws it (draw_tile); frame is the animation frame.
void Draw_TileWord(const CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float depth);
