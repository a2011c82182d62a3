#pragma once
// The "ACRV" chunk reader: the data file's animation curves into the curve table.
#include <cstddef>
#include <cstdint>

// Fails the load, naming the chunk, when a count or reference lies outside the image.
bool ACRV_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
