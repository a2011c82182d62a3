/*
 * Encodes a page of texels in one of three forms, each starting with a four-byte tag and the
 * sides. The fioq encoder walks the texels once, keeping the previous texel and a 64-entry index
 * of earlier ones, and emits runs, index hits or channel changes. The 2zoq encoder compresses that
 * whole result, header included, behind a header of its own. An empty vector means the form cannot
 * hold the image.
 */
#include "tools/datawriter/PageEncoder.h"

#include <bzlib.h>

#include <cstring>

namespace {

// The fioq and 2zoq headers store each side in 16 bits.
constexpr int kMaxSide = 0xFFFF;
// The long form has 13 bits for the length less 33, so it reaches 8191 + 33 = 8224 texels.
constexpr size_t kLongestRun = 31 * 256 + 255 + 33;

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Folds the four channel bytes together and keeps six bits. An index op names only the slot, so a
// reader of the stream has to use the same hash.
int Hash(uint32_t w) { return int((w ^ (w >> 8) ^ (w >> 16) ^ (w >> 24)) & 63); }

int Channel(uint32_t w, int k) { return int(w >> (8 * k) & 0xFF); }

// The difference b - a of one channel as a signed byte.
int Delta(uint32_t a, uint32_t b, int k) { return int(int8_t(uint8_t(Channel(b, k) - Channel(a, k)))); }

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Up to 32 texels take one byte, 0x40 to 0x5F. A longer run takes two: 100 gives v = 67, written
// as 0x60 0x43. Anything over kLongestRun is split into several ops.
void EmitRun(std::vector<uint8_t>& out, size_t run)
{
    while (run > 0) {
        const size_t n = run > kLongestRun ? kLongestRun : run;
        if (n <= 32) {
            out.push_back(uint8_t(0x40 | (n - 1)));
        } else {
            const size_t v = n - 33;
            out.push_back(uint8_t(0x60 | (v >> 8)));
            out.push_back(uint8_t(v & 0xFF));
        }
        run -= n;
    }
}

// Tries the forms from shortest to longest, one to three bytes, then a tag with the changed
// channels. Deltas wrap at a byte, so 255 to 0 counts as +1. For red -1, green +1 and blue 0 the
// first form gives 0xB4.
void EmitChange(std::vector<uint8_t>& out, uint32_t cur, uint32_t next)
{
    const int dr = Delta(cur, next, 0), dg = Delta(cur, next, 1), db = Delta(cur, next, 2), da = Delta(cur, next, 3);
    if (da == 0 && In(dr, -2, 1) && In(dg, -2, 1) && In(db, -2, 1)) {
        out.push_back(uint8_t(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
    } else if (da == 0 && In(dr, -16, 15) && In(dg, -8, 7) && In(db, -8, 7)) {
        out.push_back(uint8_t(0xC0 | (dr & 31)));
        out.push_back(uint8_t((dg & 15) << 4 | (db & 15)));
    } else if (In(dr, -16, 15) && In(dg, -16, 15) && In(db, -16, 15) && In(da, -16, 15)) {
        const uint32_t v = 0xE00000u | uint32_t(dr & 31) << 15 | uint32_t(dg & 31) << 10 | uint32_t(db & 31) << 5 |
                           uint32_t(da & 31);
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    } else {
        // The low four bits tell which channels follow, red as 8 down to alpha as 1; green alone
        // gives 0xF4. These are full values, not differences.
        uint8_t tag = 0xF0;
        for (int k = 0; k < 4; ++k)
            if (Channel(cur, k) != Channel(next, k)) tag |= uint8_t(8 >> k);
        out.push_back(tag);
        for (int k = 0; k < 4; ++k)
            if (tag & (8 >> k)) out.push_back(uint8_t(Channel(next, k)));
    }
}

bool SidesFit(int width, int height) { return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide; }

}  // namespace

std::vector<uint8_t> PageEncoder_Fioq(const uint32_t* texels, int width, int height)
{
    if (!SidesFit(width, height)) return {};
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q'};
    PutU16(out, uint32_t(width));
    PutU16(out, uint32_t(height));
    PutU32(out, 0);  // filled with the op stream's length below
    uint32_t index[64] = {};
    // Starts as opaque black, so a page that begins with it opens with a run. Runs leave the index
    // untouched, and this starting texel is not in it.
    uint32_t cur = 0xFF000000u;
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count;) {
        const uint32_t px = texels[i];
        if (px == cur) {
            size_t run = 1;
            while (i + run < count && texels[i + run] == px) ++run;
            EmitRun(out, run);
            i += run;
            continue;
        }
        const int h = Hash(px);
        if (index[h] == px) {
            out.push_back(uint8_t(h));
        } else {
            EmitChange(out, cur, px);
            index[h] = px;
        }
        cur = px;
        ++i;
    }
    // The 12 header bytes are the tag, two 16-bit sides and this length word.
    const uint32_t opBytes = uint32_t(out.size() - 12);
    for (int k = 0; k < 4; ++k) out[8 + k] = uint8_t(opBytes >> (8 * k));
    return out;
}

std::vector<uint8_t> PageEncoder_2zoq(const uint32_t* texels, int width, int height)
{
    std::vector<uint8_t> inner = PageEncoder_Fioq(texels, width, height);
    // Changes can cost five bytes a texel, so noisy pages may outgrow the limit. An empty inner
    // result also covers sides out of range.
    if (inner.empty() || inner.size() > size_t(width) * height * 4 + 12) return {};
    std::vector<uint8_t> out = {'2', 'z', 'o', 'q'};
    PutU16(out, uint32_t(width));
    PutU16(out, uint32_t(height));
    // bzip2's own bound: 1% more plus 600 bytes.
    unsigned int packed = unsigned(inner.size() + inner.size() / 100 + 601);
    out.resize(8 + packed);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 8), &packed,
                                 reinterpret_cast<char*>(inner.data()), unsigned(inner.size()), 9, 0, 0) != BZ_OK)
        return {};
    // packed now holds the real compressed size, so the spare room is cut off.
    out.resize(8 + packed);
    return out;
}

std::vector<uint8_t> PageEncoder_Raw(const uint32_t* texels, int width, int height)
{
    // Sides are full words here, so the 16-bit limit does not apply.
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
    PutU32(out, uint32_t(width));
    PutU32(out, uint32_t(height));
    PutU32(out, 0);  // 32 bits a texel
    const size_t bytes = size_t(width) * height * 4;
    out.resize(16 + bytes);
    std::memcpy(out.data() + 16, texels, bytes);
    return out;
}
