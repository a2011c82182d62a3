// A vector sprite body in a listing: its version, image entries and what its shape data holds.
#include <cinttypes>

#include "tools/project/ListingContext.h"

namespace project {

namespace {

// Walks the block word by word; the first read past the file sticks.
struct Walk {
    ListingContext& c;
    uint64_t at;
    bool ok = true;

    // Once a read has failed, this returns 0 without touching the file again, so callers may read
    // several words in a row and test ok afterwards.
    int32_t Word()
    {
        if (!c.r.Has(at, 4)) ok = false;
        const int32_t v = ok ? c.Int(at) : 0;
        at += 4;
        return v;
    }
    // n records of `words` words each.
    void Skip(int64_t n, uint64_t words)
    {
        // A negative count marks the walk as failed. Counts come from 32-bit words, so widening to
        // 64 bits before multiplying keeps the byte size from overflowing.
        if (n < 0 || !c.r.Has(at, uint64_t(n) * words * 4)) ok = false;
        if (ok) at += uint64_t(n) * words * 4;
    }
};

}  // namespace

// Walks the body in file order, since the place of each field depends on the counts and versions
// read before it. Totals are gathered on the way and printed only if the whole walk stayed inside
// the file.
void ListVectorBody(ListingContext& c, uint64_t body)
{
    Walk w{c, body};
    const int32_t spriteVersion = w.Word();
    int32_t entries = 0;
    if (spriteVersion >= 8) {
        entries = w.Word();
        w.Skip(entries, 1);
    }
    // The top bit of this word tells two layouts apart. 0x80000010 means 16 bytes of tables with a
    // version word following; plain 0x10 means 16 bytes and version 4, with no version word.
    const int32_t first = w.Word();
    const uint32_t tables = first < 0 ? uint32_t(first) & 0x7FFFFFFFu : uint32_t(first);
    const int32_t version = first < 0 ? w.Word() : 4;
    // The table size is in bytes and is rounded up to whole words: 5 bytes take 2 words.
    w.Skip((int64_t(tables) + 3) / 4, 1);
    uint32_t shapes = 0, bitmaps = 0, fills[4] = {}, subshapes = 0, triangles = 0, fringes = 0;
    const int32_t items = w.Word();
    // Testing ok in each loop stops a huge count from a damaged file soon after the first failed
    // read.
    for (int32_t i = 0; i < items && w.ok; ++i) {
        const int32_t type = w.Word();
        w.Word();
        if (type == 1) {
            ++shapes;
            w.Skip(4, 1);
            const int32_t groups = w.Word();
            for (int32_t g = 0; g < groups && w.ok; ++g) {
                const int32_t f = w.Word(), s = w.Word(), u = w.Word();
                for (int32_t k = 0; k < f && w.ok; ++k) {
                    const int32_t fill = w.Word();
                    // Slot 0 collects fill types outside 1 to 3, for which no further words are
                    // skipped.
                    ++fills[fill >= 1 && fill <= 3 ? fill : 0];
                    if (fill == 1) w.Skip(1, 1);
                    if (fill == 2) {
                        w.Skip(version >= 8 ? 11 : 10, 1);
                        // The count is read before Skip starts, so the skip begins just after it
                        // and passes two words per stop.
                        w.Skip(w.Word(), 2);
                    }
                    if (fill == 3) w.Skip(11, 1);
                }
                w.Skip(s, 1);
                for (int32_t k = 0; k < u && w.ok; ++k) {
                    ++subshapes;
                    w.Skip(3, 1);
                    const int32_t p = w.Word(), e = w.Word(), t = w.Word(), q = w.Word(), r = w.Word();
                    // Earlier versions do not store these counts; taking them as 0 makes the skips
                    // below pass over nothing.
                    const int32_t fs = version >= 5 ? w.Word() : 0, fo = version >= 5 ? w.Word() : 0;
                    const int32_t ls = version >= 6 ? w.Word() : 0, lo = version >= 6 ? w.Word() : 0;
                    // A negative count can distort these sums, but the skips below then fail the
                    // walk and the totals are not printed.
                    triangles += uint32_t(t) + uint32_t(r);
                    fringes += uint32_t(fs) + uint32_t(ls);
                    for (const int32_t n : {p, e, q, fs, fo, ls, lo}) w.Skip(n, 2);
                    w.Skip(t, 3), w.Skip(r, 3);
                }
            }
        } else if (type == 2) {
            ++bitmaps;
            w.Skip(3, 1);
            if (version >= 8) {
                w.Skip(1, 1);
            } else {
                // The three byte sizes are summed in 64 bits and rounded up to words: a sum of 10
                // skips 3 words.
                const int64_t d = int64_t(w.Word()) + w.Word() + w.Word();
                w.Skip((d + 3) / 4, 1);
            }
        }
    }
    w.Word();
    const int32_t frames = w.Word();
    w.Skip(4, 1);
    const int32_t masks = w.Word(), maskWidth = w.Word(), maskHeight = w.Word();
    uint32_t objects = 0, clips = 0;
    for (int32_t f = 0; f < frames && w.ok; ++f) {
        const int32_t n = w.Word();
        w.Skip(4, 1);
        for (int32_t k = 0; k < n && w.ok; ++k) {
            ++objects;
            const uint64_t object = w.at;
            w.Skip(25, 1);
            // The skip has already checked all 100 bytes of the object, so its fourth word, 12
            // bytes in, can be read back.
            if (w.ok && c.Int(object + 12) > 0) ++clips;
        }
    }
    if (!w.ok) {
        c.Damaged("vector shape data lies outside the file");
        return;
    }
    c.Line("    vector version %d, %d image entries, tables %u bytes", version, entries, tables);
    c.Line("    %d items (%u shapes, %u bitmaps), fills %u solid, %u gradient, %u bitmap, %u other; %u subshapes, "
           "%u triangles, %u fringe segments",
           items, shapes, bitmaps, fills[1], fills[2], fills[3], fills[0], subshapes, triangles, fringes);
    c.Line("    %d frames, %u objects (%u clip masks), %d collision masks of %dx%d", frames, objects, clips, masks,
           maskWidth, maskHeight);
}

}  // namespace project
