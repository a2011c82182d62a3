#pragma once
// PNG files written from 32-bit pixels (bytes R, G, B, A; rows top to bottom, no padding) into
// the save area. The whole image is encoded in memory first, so a failed encode never touches
// an earlier file of the same name.
#include <cstdint>
#include <vector>

// False, with at most one log line, when the name is refused or the image cannot be written;
// missing folders on the way are made.
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);

// The encoded file; empty (with the stage's log line) when libpng refused the image.
std::vector<uint8_t> PNG_Encode(const uint8_t* pixels, int width, int height);
