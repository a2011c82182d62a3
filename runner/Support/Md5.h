#pragma once
// MD5 (RFC 1321) as a streaming context: initialise, add bytes in any number of chunks, finish.
#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t bitCount[2];  // low word first, modulo 2^64
    uint32_t state[4];
    uint8_t input[64];
    uint8_t digest[16];  // written by Md5_Final
};

void Md5_Init(Md5Context* context);
// Every full 64-byte block is transformed as soon as it is complete.
void Md5_Update(Md5Context* context, const void* bytes, size_t length);
void Md5_Final(Md5Context* context);

// The 16 digest bytes as "%02x" each, zero-terminated.
void Md5_DigestText(const Md5Context* context, char text[33]);
