#pragma once
// Texture-page encoders for the data-file writer: the engine's "fioq" op stream, the same packed
// with bzip2 ("2zoq") and the plain "RAW " block. Texels are 0xAABBGGRR words, rows from the top.
#include <cstdint>
#include <vector>

std::vector<uint8_t> PageEncoder_Fioq(const uint32_t* texels, int width, int height);
// Empty when the sides are out of range or the op stream would not fit the unpacked size the
// decoder allows (width × height × 4 + 12 bytes: noise-like images); use another encoding then.
std::vector<uint8_t> PageEncoder_2zoq(const uint32_t* texels, int width, int height);
std::vector<uint8_t> PageEncoder_Raw(const uint32_t* texels, int width, int height);
