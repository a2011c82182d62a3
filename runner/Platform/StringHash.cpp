/*
 * Hashes byte ranges and C strings with 32-bit MurmurHash3, compares strings, and rounds sizes up
 * to powers of two.
 */
#include "runner/Platform/StringHash.h"

#include <cstring>

namespace {
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}

uint32_t Hash_Murmur3(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    const size_t blocks = length / 4;
    const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i) {
        // Assembled byte by byte, so the hash is the same on either byte order and the data needs
        // no alignment.
        uint32_t k = uint32_t(data[i * 4]) | uint32_t(data[i * 4 + 1]) << 8 | uint32_t(data[i * 4 + 2]) << 16 |
                     uint32_t(data[i * 4 + 3]) << 24;
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const uint8_t* tail = data + blocks * 4;
    uint32_t k = 0;
    // The 1 to 3 leftover bytes fall through to the shared mixing; a length divisible by 4 skips
    // it.
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
    }
    h ^= uint32_t(length);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

uint32_t Hash_String(const char* text) { return Hash_Murmur3(text, text ? std::strlen(text) : 0, 0); }

bool Hash_StringEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Copies the highest set bit of n - 1 into the bits below it, then adds one: 5 gives 4, 7, 8. The
// first subtraction keeps 8 at 8; 0 wraps round to 0.
uint32_t Math_NextPowerOfTwo(uint32_t n)
{
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
