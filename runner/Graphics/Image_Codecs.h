#pragma once
// The bounds every image decoder keeps; GIF and JPEG files in memory decoded to 32-bit pixels
// (bytes R, G, B, A), row by row. Both answer an empty vector for a file they cannot read.
#include <cstddef>
#include <cstdint>
#include <vector>

// Every decoder refuses, from the header and before allocating, an image beyond this many
// pixels: a few bytes of header must not ask for gigabytes.
constexpr uint64_t IMAGE_MAX_PIXELS = uint64_t(1) << 26;
// The longest side a texture can have.
constexpr uint32_t IMAGE_MAX_SIDE = 16384;

// The first image, on its logical screen; the raster is clipped to the screen.
std::vector<uint32_t> ReadGIF(const uint8_t* data, size_t size, int* width, int* height);
std::vector<uint32_t> ReadJPEG(const uint8_t* data, size_t size, int* width, int* height);
