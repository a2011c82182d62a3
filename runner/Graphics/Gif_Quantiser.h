#pragma once
// The colour quantiser of GIF frames: a Kohonen network of 256 colours (floating point) whose
// first three entries are fixed to black, white and the first pixel learned.
#include <cstdint>

// The smallest frame the network can learn from: one step of the visiting order.
constexpr int GIF_QUANTISER_MIN_PIXELS = 503;

struct GifQuantiserResult {
    uint8_t colourMap[256][3];  // red, green, blue, in the map's sorted order
};

// Learns from every samplingFactor-th pixel (words with red in the low byte) and writes the
// map position of each of the count pixels into indices. count must be at least
// GIF_QUANTISER_MIN_PIXELS; samplingFactor at least 1.
void GifQuantiser_Run(const uint32_t* pixels, int32_t count, int32_t samplingFactor, uint8_t* indices,
                      GifQuantiserResult* result);
