#pragma once
// The "ROOM" chunk: a slot table of room records (format 1: no layers), each with its lists of
// backgrounds, views, instances and tiles.
#include <cstdint>
#include <string>
#include <vector>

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
    // Only format 1 is written: the layer and sequence words are 0.
    uint16_t format = 1;
    // At most 8 of each are read.
    std::vector<RoomBackgroundDesc> backgrounds;
    std::vector<RoomViewDesc> views;
    std::vector<RoomInstanceDesc> instances;
    std::vector<RoomTileDesc> tiles;
    bool physicsWorld = false;
    float gravityX = 0.0f, gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    // False writes a 0 offset: an empty slot.
    bool present = true;
};

// Records, then their lists right after each; the physics words (offsets 56 to 95) are written
// from bytecode version 6, as the reader reads them.
void WriteRoom(DataWriter& w, const std::vector<RoomDesc>& rooms, int32_t bytecodeVersion);

}  // namespace datawriter
