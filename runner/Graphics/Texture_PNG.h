#pragma once
// PNG pages: header reading at load, full decoding at first use through one cached decoder
// state, and the optional down-scaling of pages that allow it.
#include <cstddef>
#include <cstdint>

// The state one decode works in: the encoded bytes it reads, and once read, the texels.
struct PNGDecodeState {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t offset = 0;  // read position, past the signature once reading starts
    int width = 0, height = 0;
    uint8_t* texels = nullptr;   // width × height 8-bit RGBA texels, rows packed
    uint8_t** rows = nullptr;    // row table into texels
};

bool PNG_IsPNG(const uint8_t* data, size_t length);

// Decodes the PNG held by the state into its texels; false (with the library state freed) on
// any failure. "Not a PNG" is logged for a bad signature.
bool ReadPNG(PNGDecodeState* state);
void PNG_FreeState(PNGDecodeState* state);

// Width and height from the image header alone; false when they cannot be read or the image
// does not fit IMAGE_MAX_BYTES (which ReadPNG refuses before allocating).
bool PNG_ReadHeader(const uint8_t* data, size_t length, int* width, int* height);

// Decodes into the one cached state. While a state is held, later calls answer its texels and size
// without reading the new data; every caller releases it when done. Null and sides of -1 on failure.
uint32_t* DecodePNG(const uint8_t* data, size_t length, int* width, int* height, bool allowScaling);
void ReleasePNG();

// The page scale of `texture_global_scale` (1 at start): pages that allow scaling are halved while
// it is at least 2 and both sides are at least 2, halving it each time.
void Texture_SetGlobalScale(int scale);
int Texture_GetGlobalScale();
