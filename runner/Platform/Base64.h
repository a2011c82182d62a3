#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, '+', '/') and '=' padding.
#include <cstddef>

// Writes 4 characters for every 3 bytes (padded at the end) and a terminating 0; the output
// needs room for 4 * ((length + 2) / 3) + 1 characters.
void Base64_Encode(const void* data, size_t length, char* output);

// Decodes until the end of the text, a '=' or the first character outside the alphabet. With
// terminate set the last byte of the output is kept for the terminating 0 written after the
// data; without it the whole output may hold data. Returns the bytes of data written.
size_t Base64_Decode(const char* text, void* output, size_t outputSize, bool terminate);

// The bytes the text decodes to, judged from its length and its last group; never fewer than
// Base64_Decode writes.
size_t Base64_DecodedLength(const char* text);
