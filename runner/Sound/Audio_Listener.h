#pragma once
// The one listener (index 0, "default", mask 1): hearing position, velocity, orientation and the
// master gain, handed to the library every tick; and the default listener mask new voices and
// emitters take. Other listener indices are ignored by setters and give defaults. Main thread.
#include <cstdint>

struct CListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    // Look-at x, y, z, then up x, y, z.
    float orientation[6] = {0, 0, -1, 0, 0, 1};
    float gain = 1.0f;
    bool changed = false;
};

void Audio_CreateListener();
void Audio_FreeListener();

void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
// A new map with the listener's twelve values; -1 for another index or without a listener.
int32_t Audio_GetListenerData(int32_t index);
// A new map {"name", "mask", "index"} for listener 0; -1 for another index.
int32_t Audio_GetListenerInfo(int32_t index);
inline constexpr int32_t Audio_GetListenerCount() { return 1; }

// Below 0 becomes 0; handed to the library at once.
void Audio_SetMasterGain(int32_t index, float gain);
// 0 for another index.
float Audio_GetMasterGain(int32_t index);

int32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(int32_t mask);

// The tick's listener step (while the library has a context).
void Audio_UpdateListener();
