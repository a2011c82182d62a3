#pragma once
// The engine's own texture-page forms: "fioq" (a one-pass op stream over a 64-entry index) and
// "2zoq" (the same packed with bzip2). Texels are 0xAABBGGRR words, rows from the top.
#include <cstddef>
#include <cstdint>
#include <memory>

// True when the data starts with "fioq" or "2zoq".
bool Page_IsEngineFormat(const uint8_t* data, size_t length);

// Width and height from the header (both forms keep them at offsets 4 and 6). False only when
// fewer than 8 bytes are given.
bool Page_ReadHeader(const uint8_t* data, size_t length, int* width, int* height);

// Decodes a whole page into width × height texels, cleared first; null when the magic is
// neither form, the data is shorter than 12 bytes, the page does not fit IMAGE_MAX_BYTES, the
// bzip2 stream does not unpack, the unpacked
// data is not a "fioq" page with both sides non-zero, or the texels cannot be allocated.
std::unique_ptr<uint32_t[]> DecodePage(const uint8_t* data, size_t length, int* width, int* height);

