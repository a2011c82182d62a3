#pragma once
// The carry-over list of room transitions: persistent instances between the end of one room and
// the start of the next, each with the name of the layer it was on (null for none). The frame
// loop's room change fills and empties it; the room skips the ids it holds.
#include <cstdint>

class CInstance;

struct CarriedInstances {
    CInstance** items = nullptr;
    char** layerNames = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern CarriedInstances g_CarriedInstances;

bool Run_IsCarriedId(int32_t id);
