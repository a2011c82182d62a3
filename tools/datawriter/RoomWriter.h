#pragma once
// The "ROOM" chunk: a slot table of room records, each with its lists of backgrounds, views,
// instances and tiles; format 2 adds the layer list, format 3 also a sequence block.
#include <cstdint>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct RoomBackgroundDesc {
    int32_t visible = 0;
    int32_t foreground = 0;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    int32_t tileHorizontally = 1, tileVertically = 1;
    int32_t hspeed = 0, vspeed = 0;
    int32_t stretch = 0;
};

struct RoomViewDesc {
    int32_t visible = 0;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;
};

struct RoomInstanceDesc {
    int32_t x = 0, y = 0;
    // Negative: the record makes no instance.
    int32_t object = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1.0f, yscale = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    // Blend in the low 24 bits, alpha in the top 8.
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
    int32_t preCreateCode = -1;
};

struct RoomTileDesc {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t sourceX = 0, sourceY = 0;
    int32_t width = 16, height = 16;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// Layer types of the layer list; any other value makes a layer without elements.
constexpr int32_t LAYER_BACKGROUND = DataFormat::ROOM_LAYER_BACKGROUND;
constexpr int32_t LAYER_INSTANCES = DataFormat::ROOM_LAYER_INSTANCES;
constexpr int32_t LAYER_ASSETS = DataFormat::ROOM_LAYER_ASSETS;
constexpr int32_t LAYER_TILES = DataFormat::ROOM_LAYER_TILES;
constexpr int32_t LAYER_EFFECT = DataFormat::ROOM_LAYER_EFFECT;

// Effect parameter value types.
constexpr int32_t EFFECT_PARAM_REAL = DataFormat::LAYER_EFFECT_REAL;
constexpr int32_t EFFECT_PARAM_COLOUR = DataFormat::LAYER_EFFECT_COLOUR;
constexpr int32_t EFFECT_PARAM_TEXTURE = DataFormat::LAYER_EFFECT_TEXTURE;

// One entry of a layer's effect description; entries with the same name in a row make one
// parameter of several values.
struct LayerEffectParamDesc {
    int32_t type = EFFECT_PARAM_REAL;
    std::string name;
    // A number, "#" and hexadecimal AABBGGRR, or a texture name.
    std::string value;
};

struct LayerBackgroundDesc {
    int32_t visible = 1, foreground = 0;
    int32_t sprite = -1;
    int32_t htiled = 0, vtiled = 0, stretch = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float imageIndex = 0.0f, imageSpeed = 1.0f;
    int32_t speedType = 0;
};

struct LayerTileDesc {
    int32_t x = 0, y = 0;
    int32_t sprite = -1;
    int32_t sourceX = 0, sourceY = 0, width = 16, height = 16;
    // Stored but not read.
    int32_t depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// A sprite element (sprite index, image speed, image index) or a sequence element (sequence
// index, speed scale, head position): the records share their layout.
struct LayerAssetDesc {
    std::string name;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1.0f;
    int32_t speedType = 0;
    float position = 0.0f;
    float angle = 0.0f;
};

struct RoomLayerDesc {
    std::string name;
    int32_t id = 0;
    int32_t type = LAYER_INSTANCES;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    // Empty: the layer has no effect description.
    std::string effectType;
    std::vector<LayerEffectParamDesc> effectParams;
    // LAYER_BACKGROUND
    LayerBackgroundDesc background;
    // LAYER_INSTANCES: instance ids.
    std::vector<int32_t> instances;
    // LAYER_ASSETS; without hasSequenceList the sequence list offset is 0.
    std::vector<LayerTileDesc> tiles;
    std::vector<LayerAssetDesc> sprites;
    std::vector<LayerAssetDesc> sequences;
    bool hasSequenceList = true;
    // LAYER_TILES: negative tileset means no tilemap; cells are row by row, width x height.
    int32_t tileset = -1;
    int32_t cellsWide = 0, cellsHigh = 0;
    std::vector<uint32_t> cells;
};

// Room record flags.
constexpr uint16_t ROOM_FLAG_VIEWS_ENABLED = 0x1;
constexpr uint16_t ROOM_FLAG_CLEAR_VIEW_BACKGROUND = 0x2;
constexpr uint16_t ROOM_FLAG_KEEP_DISPLAY_BUFFER = 0x4;

struct RoomDesc {
    std::string name;
    std::string caption;
    int32_t width = 640, height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0;
    // 1: no layers; 2: the layer list; 3: the layer list and the sequence block. Formats 2 and
    // 3 need bytecode version 6 or later (the offsets follow the physics words).
    uint16_t format = 1;
    // At most 8 of each are read.
    std::vector<RoomBackgroundDesc> backgrounds;
    std::vector<RoomViewDesc> views;
    std::vector<RoomInstanceDesc> instances;
    std::vector<RoomTileDesc> tiles;
    std::vector<RoomLayerDesc> layers;
    // Format 3: the room's sequence list, written as {count, ids} in the sequence block.
    std::vector<int32_t> sequences;
    // Format 3: a sequence block written as given, in place of the list (damaged files);
    // with neither the offset stays 0.
    std::vector<uint8_t> sequenceData;
    bool physicsWorld = false;
    float gravityX = 0.0f, gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    // False writes a 0 offset: an empty slot.
    bool present = true;
};

// Records, then their lists right after each; the physics words and the layer and sequence
// offsets (56 to 95) are written from bytecode version 6, as the reader reads them.
void WriteRoom(DataWriter& w, const std::vector<RoomDesc>& rooms, int32_t bytecodeVersion);

}  // namespace datawriter
