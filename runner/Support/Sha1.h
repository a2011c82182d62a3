#pragma once
// SHA-1 (FIPS 180-1) as the incremental context of RFC 3174: initialise, add bytes in any
// number of chunks, finish.
#include <cstddef>
#include <cstdint>

struct Sha1Context {
    uint32_t intermediateHash[5];  // H0..H4
    uint32_t lengthLow;            // message length in bits
    uint32_t lengthHigh;
    uint8_t messageBlock[64];
    int32_t messageBlockIndex;
    bool computed;
    bool corrupted;
};

void Sha1_Init(Sha1Context* context);
// Length 0 does nothing. Bytes added to a finished or corrupted context are refused and mark it
// corrupted; so does a message whose bit length would pass 2^64 (the bytes before that point
// are kept).
void Sha1_Update(Sha1Context* context, const void* bytes, size_t length);
// 0 for a corrupted context; 1 otherwise (at once when it was already finished).
int Sha1_Final(Sha1Context* context);

// H0..H4 as "%08x" each, zero-terminated, whatever Sha1_Final answered.
void Sha1_DigestText(const Sha1Context* context, char text[41]);
