/*
 * Converts bytes to Base64 text and back by shifting bits through an integer: three bytes form a
 * 24-bit group cut into four 6-bit indices, and decoding gathers 6 bits at a time until a byte is
 * full. Base64_DecodedLength gives a buffer size before decoding, without room for a terminating
 * 0.
 */
#include "runner/Platform/Base64.h"

#include <cstdint>
#include <cstring>

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, -1 for anything else (the terminator included).
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

void Base64_Encode(const void* data, size_t length, char* output)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes 0x41 0x42 0x43 give the indices 16, 20, 9 and 3, written as QUJD.
        uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    size_t rest = length - i;
    if (rest > 0) {
        uint32_t group = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

size_t Base64_Decode(const char* text, void* output, size_t outputSize, bool terminate)
{
    uint8_t* out = static_cast<uint8_t*>(output);
    if (outputSize == 0) return 0;
    // The early return above keeps this subtraction from wrapping; a size of 1 leaves room for the
    // 0 alone.
    const size_t room = terminate ? outputSize - 1 : outputSize;
    size_t written = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    // Every character adds 6 bits and every full 8 make a byte: 4 characters give 3 bytes, a
    // final 2 or 3 give 1 or 2, a lone final character gives none.
    for (const char* p = text; p && written < room; ++p) {
        int sextet = SextetOf(*p);
        if (sextet < 0) break;
        // At most 6 bits wait here from earlier characters, so the mask only drops bits already
        // written out.
        bits = (bits << 6 | uint32_t(sextet)) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[written++] = uint8_t(bits >> bitCount);
        }
    }
    if (terminate) out[written] = 0;
    return written;
}

size_t Base64_DecodedLength(const char* text)
{
    if (!text) return 0;
    size_t length = std::strlen(text);
    if (length == 0) return 0;
    size_t rounded = (length + 3) & ~size_t(3);
    size_t lastGroup = rounded - 4;
    size_t tail = 0;
    // QUI= has two valid characters after its first, so it gives 2; a lone fifth character adds
    // nothing.
    for (size_t i = lastGroup + 1; i < lastGroup + 4 && i < length && SextetOf(text[i]) >= 0; ++i) ++tail;
    return 3 * (rounded / 4 - 1) + tail;
}
