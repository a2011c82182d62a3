/*
 * Turns the engine's texture-page bytes into 32-bit texels, either straight from a "fioq" op
 * stream or after unpacking a "2zoq" page into one. DecodePage checks the outer header, allocates
 * the texels from its sides, unpacks if needed, then hands the ops to RunOps. The texel buffer is
 * sized from the outer header alone, so the count passed to RunOps must stay within it.
 */
#include "runner/Graphics/Texture_PageFormat.h"

#include <bzlib.h>

#include <cstring>
#include <new>

#include "runner/Base/DataReader.h"
#include "runner/Graphics/Image_Codecs.h"

using DataFormat::ReadU16;

namespace {

constexpr size_t kHeaderBytes = 12;

// Reads four bytes without a length check, so callers establish the length first.
bool HasMagic(const uint8_t* data, const char* magic) { return std::memcmp(data, magic, 4) == 0; }

// Sign-extends the low `bits` bits of v.
int Signed(uint32_t v, int bits)
{
    // Flipping the sign bit and subtracting it again extends the sign: with 2 bits, 0, 1, 2, 3
    // give 0, 1, -2, -1. Masking first lets callers pass values with higher bits still set.
    const uint32_t mask = (1u << bits) - 1, sign = 1u << (bits - 1);
    v &= mask;
    return int(v ^ sign) - int(sign);
}

struct Texel {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint32_t Word() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
};

// Stops at the end of the data or once `count` texels are out, whichever comes first; a run
// never writes past the last texel.
size_t RunOps(const uint8_t* p, const uint8_t* end, uint32_t* out, size_t count)
{
    // Slots start as 0, transparent black, while the running colour starts as opaque black.
    uint32_t index[64] = {};
    Texel cur;
    size_t n = 0;
    while (n < count && p < end) {
        const uint8_t b1 = *p++;
        // The whole byte is the slot, 0 to 63, so it cannot leave the table. The running colour is
        // reloaded too, because later deltas build on it.
        if (b1 < 0x40) {
            out[n++] = index[b1];
            const uint32_t w = index[b1];
            cur = Texel{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
            continue;
        }
        if (b1 < 0x80) {
            // Short runs cover 1 to 32 texels. The two-byte form carries on from there: 0x60 0x00
            // gives 33 and 0x7F 0xFF gives 8224.
            size_t run = (b1 & 0x1F) + 1u;
            if (b1 >= 0x60) {
                if (p == end) break;
                run = size_t(b1 & 0x1F) * 256 + *p++ + 32 + 1;
            }
            if (run > count - n) run = count - n;
            const uint32_t w = cur.Word();
            for (size_t i = 0; i < run; ++i) out[n++] = w;
            continue;
        }
        if (b1 < 0xC0) {
            // Deltas of -2 to 1 wrap modulo 256, so 0 with a delta of -1 becomes 255.
            cur.r = uint8_t(cur.r + Signed(b1 >> 4, 2));
            cur.g = uint8_t(cur.g + Signed(b1 >> 2, 2));
            cur.b = uint8_t(cur.b + Signed(b1, 2));
        } else if (b1 < 0xE0) {
            if (end - p < 1) break;
            const uint8_t b2 = *p++;
            cur.r = uint8_t(cur.r + Signed(b1, 5));
            cur.g = uint8_t(cur.g + Signed(b2 >> 4, 4));
            cur.b = uint8_t(cur.b + Signed(b2, 4));
        } else if (b1 < 0xF0) {
            if (end - p < 2) break;
            // With three bytes joined, the op marker is in bits 20 to 23 and four 5-bit deltas
            // follow: r from bit 15, g from 10, b from 5, a from 0.
            const uint32_t v = uint32_t(b1) << 16 | uint32_t(p[0]) << 8 | p[1];
            p += 2;
            cur.r = uint8_t(cur.r + Signed(v >> 15, 5));
            cur.g = uint8_t(cur.g + Signed(v >> 10, 5));
            cur.b = uint8_t(cur.b + Signed(v >> 5, 5));
            cur.a = uint8_t(cur.a + Signed(v, 5));
        } else {
            // The low four bits say which channels follow as raw bytes; 0xF9 brings r and a, so
            // two. Counting them first means a truncated op reads nothing.
            const int need = (b1 >> 3 & 1) + (b1 >> 2 & 1) + (b1 >> 1 & 1) + (b1 & 1);
            if (end - p < need) break;
            if (b1 & 8) cur.r = *p++;
            if (b1 & 4) cur.g = *p++;
            if (b1 & 2) cur.b = *p++;
            if (b1 & 1) cur.a = *p++;
        }
        const uint32_t w = cur.Word();
        out[n++] = w;
        // Only delta and raw-channel ops fill the table. Opaque black, for example, lands in slot
        // 63.
        index[(cur.r ^ cur.g ^ cur.b ^ cur.a) & 63] = w;
    }
    return n;
}

}  // namespace

bool Page_IsEngineFormat(const uint8_t* data, size_t length)
{
    return data && length >= 4 && (HasMagic(data, "fioq") || HasMagic(data, "2zoq"));
}

bool Page_ReadHeader(const uint8_t* data, size_t length, int* width, int* height)
{
    if (!data || length < 8) return false;
    *width = ReadU16(data + 4);
    *height = ReadU16(data + 6);
    return true;
}

std::unique_ptr<uint32_t[]> DecodePage(const uint8_t* data, size_t length, int* width, int* height)
{
    if (length < kHeaderBytes || !Page_IsEngineFormat(data, length)) return nullptr;
    const uint32_t outerW = ReadU16(data + 4), outerH = ReadU16(data + 6);
    const size_t outerCount = size_t(outerW) * outerH;
    if (!Image_CheckFits("Texture page", outerW, outerH)) return nullptr;
    // The trailing parentheses zero the texels, so those a short op stream never reaches stay
    // transparent black.
    std::unique_ptr<uint32_t[]> texels(new (std::nothrow) uint32_t[outerCount]());
    if (!texels) return nullptr;

    std::unique_ptr<char[]> unpacked;
    const uint8_t* page = data;
    size_t pageLength = length;
    if (HasMagic(data, "2zoq")) {
        // A 64 × 64 page gets 16396 bytes of room; a stream that unpacks to more fails in bzip2
        // and yields null.
        const size_t room = outerCount * 4 + kHeaderBytes;
        if (room > UINT32_MAX || length - 8 > UINT32_MAX) return nullptr;
        unpacked.reset(new (std::nothrow) char[room]);
        if (!unpacked) return nullptr;
        unsigned int got = unsigned(room);
        if (BZ2_bzBuffToBuffDecompress(unpacked.get(), &got, const_cast<char*>(reinterpret_cast<const char*>(data + 8)),
                                       unsigned(length - 8), 1, 0) != BZ_OK)
            return nullptr;
        page = reinterpret_cast<const uint8_t*>(unpacked.get());
        pageLength = got;
    }
    if (pageLength < kHeaderBytes || !HasMagic(page, "fioq")) return nullptr;
    const uint32_t w = ReadU16(page + 4), h = ReadU16(page + 6);
    if (w == 0 || h == 0) return nullptr;
    // The buffer was sized from the outer header; an inner header claiming more is cut to it.
    size_t count = size_t(w) * h;
    // Texel counts are compared, not sides: an inner 128 × 32 under an outer 64 × 64 has the same
    // 4096 texels and keeps its own sides.
    if (count > outerCount) {
        count = outerCount;
        *width = int(outerW);
        *height = int(outerH);
    } else {
        *width = int(w);
        *height = int(h);
    }
    RunOps(page + kHeaderBytes, page + pageLength, texels.get(), count);
    return texels;
}
