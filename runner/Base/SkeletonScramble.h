#pragma once
// The byte scramble of the JSON and atlas texts of a skeletal sprite in the data file, shared by
// the runner's reader and the data-file writer. Each text starts from the seed.
#include <cstddef>
#include <cstdint>

namespace SkeletonScramble {

constexpr uint8_t kSeed = 0x5B;

constexpr uint8_t NextKey(uint8_t key) { return uint8_t(key * 13u + 0x29u); }

inline void Scramble(uint8_t* bytes, size_t length)
{
    uint8_t key = kSeed;
    for (size_t i = 0; i < length; ++i, key = NextKey(key)) bytes[i] = uint8_t(bytes[i] + key);
}

inline void Unscramble(uint8_t* bytes, size_t length)
{
    uint8_t key = kSeed;
    for (size_t i = 0; i < length; ++i, key = NextKey(key)) bytes[i] = uint8_t(bytes[i] - key);
}

}  // namespace SkeletonScramble
