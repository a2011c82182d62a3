#pragma once
// The bounds every image decoder keeps; GIF and JPEG files in memory decoded to 32-bit pixels
// (bytes R, G, B, A), row by row. Both answer an empty vector for a file they cannot read.
#include <cstddef>
#include <cstdint>
#include <vector>

// Every decoder refuses, from the header and before allocating, an image whose decoded texels
// (4 bytes each) would take more than this: a few bytes of header must not ask for hundreds of
// megabytes and seconds of work. 4096 x 4096 is the largest square that fits.
constexpr uint64_t IMAGE_MAX_BYTES = uint64_t(64) << 20;
// The longest side a texture can have.
constexpr uint32_t IMAGE_MAX_SIDE = 16384;

// Both sides above 0 and the decoded image within IMAGE_MAX_BYTES.
bool Image_Fits(int64_t width, int64_t height);
// Image_Fits; an image that does not fit is refused with one line naming its format and size.
bool Image_CheckFits(const char* format, int64_t width, int64_t height);

// The first image, on its logical screen; the raster is clipped to the screen.
std::vector<uint32_t> ReadGIF(const uint8_t* data, size_t size, int* width, int* height);
std::vector<uint32_t> ReadJPEG(const uint8_t* data, size_t size, int* width, int* height);
