/*
 * Computes SHA-1 digests of byte streams that arrive in pieces. Sha1_Update collects bytes in the
 * context until a 64-byte block is full and hands it to ProcessBlock, which mixes it into the
 * running hash. Sha1_Final lets PadMessage add the marker, zeros and length, then marks the
 * context as computed. The two status flags steer later calls: once either is set, adding more
 * bytes makes the context corrupted, and Sha1_Final refuses it.
 */
#include "runner/Support/Sha1.h"

#include <cstdio>
#include <cstring>

namespace {
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Most significant byte first, whatever the machine's order: 01 02 03 04 gives 0x01020304.
inline uint32_t LoadBE(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The 80 rounds unrolled five at a time, so the working variables stay in registers instead of
// rotating through them; the message schedule is a ring of 16 words.
#define SHA1_W(t) (w[(t) & 15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// Changes only e and b. Instead of moving five values along, the next step is called with the
// names shifted by one place.
#define SHA1_STEP(f, k, a, b, c, d, e, wt)           \
    do {                                             \
        (e) += Rotl((a), 5) + f((b), (c), (d)) + (k) + (wt); \
        (b) = Rotl((b), 30);                         \
    } while (0)
// Takes c's bit where b is 1 and d's where b is 0.
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
// The majority of the three bits: 1 when at least two of them are 1.
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// After five steps the names are back in their first places, so each group can start with a again.
// W must be used once per step and in rising order, since SHA1_W overwrites the ring as it goes.
#define SHA1_FIVE(f, k, t, W)                  \
    SHA1_STEP(f, k, a, b, c, d, e, W((t) + 0)); \
    SHA1_STEP(f, k, e, a, b, c, d, W((t) + 1)); \
    SHA1_STEP(f, k, d, e, a, b, c, W((t) + 2)); \
    SHA1_STEP(f, k, c, d, e, a, b, W((t) + 3)); \
    SHA1_STEP(f, k, b, c, d, e, a, W((t) + 4))
// The first 16 rounds use the block's words as they are, with nothing computed or stored.
#define SHA1_W0(t) w[t]

void ProcessBlock(uint32_t h[5], const uint8_t* block)
{
    uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = LoadBE(block + 4 * t);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

    SHA1_FIVE(SHA1_F1, 0x5A827999u, 0, SHA1_W0);
    SHA1_FIVE(SHA1_F1, 0x5A827999u, 5, SHA1_W0);
    SHA1_FIVE(SHA1_F1, 0x5A827999u, 10, SHA1_W0);
    // Rounds 15 to 19 are written out because the word source changes inside this group: round 15
    // still reads the block, while round 16 is the first to compute its word, from entries 13, 8,
    // 2 and 0, and stores it in entry 0.
    SHA1_STEP(SHA1_F1, 0x5A827999u, a, b, c, d, e, w[15]);
    SHA1_STEP(SHA1_F1, 0x5A827999u, e, a, b, c, d, SHA1_W(16));
    SHA1_STEP(SHA1_F1, 0x5A827999u, d, e, a, b, c, SHA1_W(17));
    SHA1_STEP(SHA1_F1, 0x5A827999u, c, d, e, a, b, SHA1_W(18));
    SHA1_STEP(SHA1_F1, 0x5A827999u, b, c, d, e, a, SHA1_W(19));

    SHA1_FIVE(SHA1_F2, 0x6ED9EBA1u, 20, SHA1_W);
    SHA1_FIVE(SHA1_F2, 0x6ED9EBA1u, 25, SHA1_W);
    SHA1_FIVE(SHA1_F2, 0x6ED9EBA1u, 30, SHA1_W);
    SHA1_FIVE(SHA1_F2, 0x6ED9EBA1u, 35, SHA1_W);

    SHA1_FIVE(SHA1_F3, 0x8F1BBCDCu, 40, SHA1_W);
    SHA1_FIVE(SHA1_F3, 0x8F1BBCDCu, 45, SHA1_W);
    SHA1_FIVE(SHA1_F3, 0x8F1BBCDCu, 50, SHA1_W);
    SHA1_FIVE(SHA1_F3, 0x8F1BBCDCu, 55, SHA1_W);

    SHA1_FIVE(SHA1_F2, 0xCA62C1D6u, 60, SHA1_W);
    SHA1_FIVE(SHA1_F2, 0xCA62C1D6u, 65, SHA1_W);
    SHA1_FIVE(SHA1_F2, 0xCA62C1D6u, 70, SHA1_W);
    SHA1_FIVE(SHA1_F2, 0xCA62C1D6u, 75, SHA1_W);

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_W0
#undef SHA1_FIVE
#undef SHA1_F3
#undef SHA1_F2
#undef SHA1_F1
#undef SHA1_STEP
#undef SHA1_W

// Writes straight into the block and not through Sha1_Update, so the stored message length stays
// that of the message. The index is below 64 on entry, because a full block is processed at once.
void PadMessage(Sha1Context* context)
{
    uint8_t* block = context->messageBlock;
    int32_t& index = context->messageBlockIndex;
    block[index++] = 0x80;
    // The length needs the last 8 bytes. A message of 55 bytes has index 56 after the marker and
    // fits in one block; with 56 bytes the index is 57, so this block is filled with zeros and a
    // second one takes the length.
    if (index > 56) {
        std::memset(block + index, 0, size_t(64 - index));
        ProcessBlock(context->intermediateHash, block);
        index = 0;
    }
    std::memset(block + index, 0, size_t(56 - index));
    for (int i = 0; i < 4; ++i) {
        // The length is stored high word first and each word high byte first, the same order
        // LoadBE reads.
        block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
        block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(context->intermediateHash, block);
    index = 0;
}
}  // namespace

void Sha1_Init(Sha1Context* context)
{
    context->intermediateHash[0] = 0x67452301;
    context->intermediateHash[1] = 0xEFCDAB89;
    context->intermediateHash[2] = 0x98BADCFE;
    context->intermediateHash[3] = 0x10325476;
    context->intermediateHash[4] = 0xC3D2E1F0;
    context->lengthLow = context->lengthHigh = 0;
    std::memset(context->messageBlock, 0, sizeof context->messageBlock);
    context->messageBlockIndex = 0;
    context->computed = false;
    context->corrupted = false;
}

void Sha1_Update(Sha1Context* context, const void* bytes, size_t length)
{
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = true;
        return;
    }
    // The bytes that fit before the 64-bit bit length would carry out; the rest is refused.
    const uint64_t bits = uint64_t(context->lengthHigh) << 32 | context->lengthLow;
    // Whole bytes that still fit: with a count of 2^64 - 16 bits the complement is 15, so one more
    // byte is allowed.
    const uint64_t room = (~bits) >> 3;
    if (length > room) {
        // Goes one level deep at most, since the new length equals the room; with a room of 0 the
        // call returns at once.
        Sha1_Update(context, bytes, static_cast<size_t>(room));
        context->corrupted = true;
        return;
    }
    const uint64_t total = bits + (uint64_t(length) << 3);
    context->lengthLow = static_cast<uint32_t>(total);
    context->lengthHigh = static_cast<uint32_t>(total >> 32);

    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    int32_t& index = context->messageBlockIndex;
    if (index) {
        // Tops up the pending block first; whole blocks can be taken straight from the input only
        // when nothing is pending.
        const size_t take = length < size_t(64 - index) ? length : size_t(64 - index);
        std::memcpy(context->messageBlock + index, in, take);
        in += take;
        length -= take;
        index += static_cast<int32_t>(take);
        if (index < 64) return;
        ProcessBlock(context->intermediateHash, context->messageBlock);
        index = 0;
    }
    for (; length >= 64; in += 64, length -= 64) ProcessBlock(context->intermediateHash, in);
    if (length) {
        std::memcpy(context->messageBlock, in, length);
        index = static_cast<int32_t>(length);
    }
}

int Sha1_Final(Sha1Context* context)
{
    // Tested first, so that a context that was finished and then given more bytes answers 0. A
    // finished one returns before the padding, which would otherwise change the hash.
    if (context->corrupted) return 0;
    if (context->computed) return 1;
    PadMessage(context);
    // The message's last bytes are no longer needed; the digest is in intermediateHash.
    std::memset(context->messageBlock, 0, sizeof context->messageBlock);
    context->computed = true;
    return 1;
}

void Sha1_DigestText(const Sha1Context* context, char text[41])
{
    // Each call's closing zero is overwritten by the next word's first digit; the last one lands
    // at index 40.
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context->intermediateHash[i]);
}
