/*
 * Computes MD5 digests of byte streams that arrive in pieces. Md5_Init sets the start values,
 * Md5_Update cuts the bytes into 64-byte blocks and runs Transform on each, and Md5_Final pads the
 * message through Md5_Update itself before it writes the digest. The context carries the running
 * state, the bit count and the bytes of a block not yet full from one call to the next. There is
 * no separate fill index, since the number of pending bytes is derived from the bit count.
 * Md5_DigestText reads only the finished digest, so it belongs after Md5_Final.
 */
#include "runner/Support/Md5.h"

#include <cstdio>
#include <cstring>

namespace {
// The count must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined
// for a 32-bit value.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so the result depends neither on the machine's byte order nor on
// the pointer's alignment: 01 02 03 04 gives 0x04030201.
inline uint32_t LoadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Chooses bit by bit: where x is 1 the result takes y's bit, where x is 0 it takes z's.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Only the first variable is written; the calls below shift the four names by one place each step
// instead of moving the values. The sums wrap modulo 2^32, which the algorithm counts on.
#define MD5_STEP(f, a, b, c, d, w, k, s) (a) = (b) + Rotl((a) + f((b), (c), (d)) + (w) + (k), (s))

void Transform(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // The second round takes the words in steps of five from 1, modulo 16: 1, 6, 11, 0, 5 and so
    // on.
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // The third round goes in steps of three from 5: 5, 8, 11, 14, 1.
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // The last round goes in steps of seven from 0: 0, 7, 14, 5.
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    // Adding to the old state instead of replacing it chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
}  // namespace

void Md5_Init(Md5Context* context)
{
    context->bitCount[0] = context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    std::memset(context->input, 0, sizeof context->input);
    std::memset(context->digest, 0, sizeof context->digest);
}

void Md5_Update(Md5Context* context, const void* bytes, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Bits to bytes, then modulo 64: after 70 bytes the count is 560 bits, so 6 bytes are pending
    // in input. This has to be taken before the count is raised below.
    size_t have = (context->bitCount[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(context->bitCount[1]) << 32 | context->bitCount[0]) + (uint64_t(length) << 3);
    context->bitCount[0] = static_cast<uint32_t>(bits);
    context->bitCount[1] = static_cast<uint32_t>(bits >> 32);

    if (have) {
        const size_t take = length < 64 - have ? length : 64 - have;
        std::memcpy(context->input + have, in, take);
        in += take;
        length -= take;
        have += take;
        // The block is still short, so the stored bytes wait for a later call.
        if (have < 64) return;
        Transform(context->state, context->input);
    }
    for (; length >= 64; in += 64, length -= 64) Transform(context->state, in);
    if (length) std::memcpy(context->input, in, length);
}

// Meant to run once per message: a second call would pad the finished state again and change the
// digest.
void Md5_Final(Md5Context* context)
{
    uint8_t lengthBytes[8];
    // The length is copied out before the padding, because the padding goes through Md5_Update and
    // raises bitCount too.
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(context->bitCount[0] >> (8 * i));
        lengthBytes[4 + i] = static_cast<uint8_t>(context->bitCount[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    const size_t have = (context->bitCount[0] >> 3) & 63;
    // Fills up to 56 modulo 64, by at least one byte so that the 0x80 marker is there. With 10
    // bytes pending it adds 46; with 60 it adds 60, and the length then ends a second block at
    // 128.
    Md5_Update(context, kPadding, have < 56 ? 56 - have : 120 - have);
    Md5_Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) context->digest[4 * i + j] = static_cast<uint8_t>(context->state[i] >> (8 * j));
}

void Md5_DigestText(const Md5Context* context, char text[33])
{
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands at
    // index 32, hence the 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context->digest[i]);
}
