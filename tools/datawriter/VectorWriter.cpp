/*
 * Serialises vector shape descriptions into one run of 4-byte words. VectorBlock writes the
 * tables, items, frames and masks in that order, handing items to Item, which calls Fill and
 * Subshape for shapes. VectorSpriteBody puts a version and entry offsets in front of such a block.
 * The version decides which words exist, so the same description must be used throughout, and a
 * list the version has no count for is refused rather than dropped.
 */
#include "tools/datawriter/VectorWriter.h"

#include <cstring>
#include <stdexcept>

namespace datawriter {

namespace {

// Grows a byte buffer in whole words, in the machine's own byte order. Each method leaves the
// length a multiple of 4, which Raw's padding relies on.
struct Out {
    std::vector<uint8_t> bytes;
    void Int(int32_t v)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void Float(float f)
    {
        // Copies the bits instead of converting the value: 1.0f is stored as 0x3F800000, not as 1.
        int32_t v;
        std::memcpy(&v, &f, 4);
        Int(v);
    }
    // Pads with zeros to the next word: 5 bytes are followed by 3 zeros. The padding is not part
    // of any length, so callers write the unpadded size first.
    void Raw(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    void Matrix(const VectorMatrix& m)
    {
        for (float f : m) Float(f);
        Float(0), Float(0), Float(1);
    }
    void Floats(const std::vector<float>& v)
    {
        for (float f : v) Float(f);
    }
    void Ints(const std::vector<int32_t>& v)
    {
        for (int32_t i : v) Int(i);
    }
};

void Subshape(Out& o, const VectorDesc& v, const VectorSubshapeDesc& s)
{
    // The fringe lists are written below whatever the version, but their counts are not; without
    // these checks an older version would carry data that no count announces.
    if (v.version < 5 && (!s.fillFringeSegments.empty() || !s.fillFringeOffsets.empty()))
        throw std::invalid_argument("VectorBlock: fill fringes need version 5");
    if (v.version < 6 && (!s.lineFringeSegments.empty() || !s.lineFringeOffsets.empty()))
        throw std::invalid_argument("VectorBlock: outline fringes need version 6");
    o.Int(s.word0), o.Int(s.fillStyle), o.Int(s.lineStyle);
    // All counts come before all lists, in the same order. They count pairs or triples: 8 floats
    // are 4 points, 6 indices are 2 triangles. Lists must hold whole pairs and triples, since a
    // leftover value would be written uncounted and shift everything after it.
    o.Int(int32_t(s.fillPoints.size() / 2)), o.Int(int32_t(s.edges.size() / 2));
    o.Int(int32_t(s.fillTriangles.size() / 3)), o.Int(int32_t(s.linePoints.size() / 2));
    o.Int(int32_t(s.lineTriangles.size() / 3));
    if (v.version >= 5) o.Int(int32_t(s.fillFringeSegments.size() / 2)), o.Int(int32_t(s.fillFringeOffsets.size() / 2));
    if (v.version >= 6) o.Int(int32_t(s.lineFringeSegments.size() / 2)), o.Int(int32_t(s.lineFringeOffsets.size() / 2));
    o.Floats(s.fillPoints), o.Ints(s.edges), o.Ints(s.fillTriangles), o.Floats(s.linePoints);
    o.Ints(s.lineTriangles), o.Ints(s.fillFringeSegments), o.Floats(s.fillFringeOffsets);
    o.Ints(s.lineFringeSegments), o.Floats(s.lineFringeOffsets);
}

// The type word decides what follows; a type other than 1, 2 or 3 is that word alone.
void Fill(Out& o, const VectorDesc& v, const VectorFillDesc& f)
{
    o.Int(f.type);
    if (f.type == 1) {
        o.Int(int32_t(f.colour));
    } else if (f.type == 2) {
        o.Int(f.kind);
        if (v.version >= 8) o.Int(f.entryIndex);
        o.Matrix(f.matrix);
        o.Int(int32_t(f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) o.Int(ratio), o.Int(int32_t(colour));
    } else if (f.type == 3) {
        o.Int(f.kind), o.Int(f.bitmapId);
        o.Matrix(f.matrix);
    }
}

void Item(Out& o, const VectorDesc& v, const VectorItemDesc& item)
{
    o.Int(item.type), o.Int(item.id);
    if (item.type == 1) {
        for (int32_t k : item.kept) o.Int(k);
        o.Int(int32_t(item.groups.size()));
        // Each group gives its three counts first, then fills, line colours and subshapes.
        for (const VectorStyleGroupDesc& g : item.groups) {
            o.Int(int32_t(g.fills.size())), o.Int(int32_t(g.lineColours.size())), o.Int(int32_t(g.subshapes.size()));
            for (const VectorFillDesc& f : g.fills) Fill(o, v, f);
            for (uint32_t c : g.lineColours) o.Int(int32_t(c));
            for (const VectorSubshapeDesc& s : g.subshapes) Subshape(o, v, s);
        }
    } else if (item.type == 2) {
        o.Int(item.kind), o.Int(item.width), o.Int(item.height);
        // From version 8 on a bitmap is only an index, so neither lengths nor image bytes follow.
        if (v.version >= 8) {
            o.Int(item.entryIndex);
            return;
        }
        o.Int(int32_t(item.data.size())), o.Int(int32_t(item.alpha.size())), o.Int(int32_t(item.palette.size()));
        // The three blocks are joined before Raw so that padding comes only at the end: 5, 2 and 3
        // bytes make 10 and then 2 zeros. Padding each one would put zeros between blocks whose
        // lengths do not count them.
        std::vector<uint8_t> all = item.data;
        all.insert(all.end(), item.alpha.begin(), item.alpha.end());
        all.insert(all.end(), item.palette.begin(), item.palette.end());
        o.Raw(all);
    }
}

}  // namespace

std::vector<uint8_t> PackMaskRuns(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> runs;
    for (size_t i = 0; i < pixels.size();) {
        // Any nonzero pixel counts as 1, so runs compare solid against clear and not exact bytes.
        const uint8_t value = pixels[i] ? 1 : 0;
        size_t n = 1;
        while (n < 128 && i + n < pixels.size() && (pixels[i + n] ? 1 : 0) == value) ++n;
        // Storing the length less one lets 128 fit in 7 bits. A longer run goes on in the next
        // byte: 130 solid pixels become 0xFF, 0x81.
        runs.push_back(uint8_t(value << 7 | (n - 1)));
        i += n;
    }
    return runs;
}

std::vector<uint8_t> VectorBlock(const VectorDesc& v)
{
    if (v.version < 4) throw std::invalid_argument("VectorBlock: versions start at 4");
    Out o;
    if (v.version == 4) {
        o.Int(int32_t(v.tables.size()));
    } else {
        // The top bit of the table size marks that a version word follows: 16 table bytes in
        // version 8 give 0x80000010, then 8, while version 4 gives just 0x00000010.
        o.Int(int32_t(uint32_t(v.tables.size()) | 0x80000000u));
        o.Int(v.version);
    }
    if (!v.tables.empty()) o.Raw(v.tables);
    o.Int(int32_t(v.items.size()));
    for (const VectorItemDesc& item : v.items) Item(o, v, item);
    o.Int(v.timelineWord);
    // The frame count, overall bounds and mask header come before the frames; the masks themselves
    // come last.
    o.Int(int32_t(v.frames.size()));
    for (float b : v.bounds) o.Float(b);
    o.Int(int32_t(v.masks.size())), o.Int(v.maskWidth), o.Int(v.maskHeight);
    for (const VectorFrameDesc& f : v.frames) {
        o.Int(int32_t(f.objects.size()));
        for (float b : f.bounds) o.Float(b);
        for (const VectorObjectDesc& d : f.objects) {
            o.Int(d.drawFlag), o.Int(d.item), o.Int(d.depth), o.Int(d.clipDepth);
            // Stored blue, green, red, alpha.
            for (const int32_t* terms : {d.multiply, d.add})
                o.Int(terms[2]), o.Int(terms[1]), o.Int(terms[0]), o.Int(terms[3]);
            for (float b : d.bounds) o.Float(b);
            o.Matrix(d.matrix);
        }
    }
    for (const std::vector<uint8_t>& mask : v.masks) {
        // The size is written once for all masks, so each must match it exactly.
        if (mask.size() != size_t(v.maskWidth) * size_t(v.maskHeight))
            throw std::invalid_argument("VectorBlock: a mask of the wrong size");
        const std::vector<uint8_t> runs = PackMaskRuns(mask);
        // The length is that of the packed runs, without the padding Raw adds.
        o.Int(int32_t(runs.size()));
        o.Raw(runs);
    }
    return o.bytes;
}

std::vector<uint8_t> VectorSpriteBody(const VectorDesc& v, const std::vector<uint32_t>& entryOffsets)
{
    if (v.version < 8 && !entryOffsets.empty()) throw std::invalid_argument("VectorSpriteBody: entries need version 8");
    Out o;
    // The version stands here even though the block repeats it from version 5 on. With version 8
    // and two entries the body starts 8, 2, first offset, second offset.
    o.Int(v.version);
    if (v.version >= 8) {
        o.Int(int32_t(entryOffsets.size()));
        for (uint32_t e : entryOffsets) o.Int(int32_t(e));
    }
    const std::vector<uint8_t> block = VectorBlock(v);
    // No padding is needed, as both parts are whole words.
    o.bytes.insert(o.bytes.end(), block.begin(), block.end());
    return o.bytes;
}

VectorSubshapeDesc VectorSquare(float x, float y, float side, int32_t fill)
{
    VectorSubshapeDesc s;
    s.fillStyle = fill;
    // The corners go round the square, so triangles 0, 1, 2 and 0, 2, 3 share the diagonal from
    // corner 0 to corner 2. A side of 20 covers one pixel.
    s.fillPoints = {x, y, x + side, y, x + side, y + side, x, y + side};
    s.fillTriangles = {0, 1, 2, 0, 2, 3};
    return s;
}

}  // namespace datawriter
