#pragma once
// The draw state the primitive files share; owned by Draw_State.cpp.
#include <cstdint>

struct DrawState {
    uint32_t packedColour = 0xFFFFFFFFu;
    uint32_t alphaByte = 255;
    int precision = 24;
    float cosTable[65] = {};
    float sinTable[65] = {};
    bool cornerIds = false;
};
DrawState& Draw_State();

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
