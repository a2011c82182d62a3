#pragma once
// Hashing of the string-keyed maps, and power-of-two rounding for growable buffers.
#include <cstddef>
#include <cstdint>

uint32_t Hash_Murmur3(const void* bytes, size_t length, uint32_t seed);
uint32_t Hash_String(const char* text);
bool Hash_StringEqual(const char* a, const char* b);
uint32_t Math_NextPowerOfTwo(uint32_t n);
