/*
 * Hashes a counted buffer or a zero-terminated string one byte at a time through a 256-entry
 * table. Both functions use the same start value and step, so a string and a buffer with the same
 * bytes give the same result.
 */
#include "runner/Base/Crc32.h"

#include <array>

namespace {
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shifts work out in advance what one whole byte does to the remainder.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
// Stops the build if the table comes out different, since stored hashes would no longer match.
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);
}  // namespace

void Crc32_InitTable() {}

uint32_t Crc32_Buffer(const void* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // The low byte picks the entry. A single zero byte picks entry 255: 0x00FFFFFF ^ 0x2D02EF8D
    // gives 0x2DFD1072. A length of 0 returns the start value without touching the pointer.
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t Crc32_String(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (!text) return crc;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        crc = (crc >> 8) ^ kTable[(crc ^ *p) & 0xFF];
    return crc;
}
