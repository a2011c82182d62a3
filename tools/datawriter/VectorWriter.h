#pragma once
// Vector shape data: the block a vector sprite record carries after its version (and image
// entries) and the whole content of a ".qbs" file. Coordinates are in twips (1/20 pixel).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datawriter {

// a, c, tx, b, d, ty of the 9-word matrix; the last three words are written as 0, 0, 1.
using VectorMatrix = std::array<float, 6>;
constexpr VectorMatrix kVectorIdentity = {1, 0, 0, 0, 1, 0};

struct VectorFillDesc {
    int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other: empty
    uint32_t colour = 0;
    int32_t kind = 0;
    int32_t entryIndex = -1;  // gradient image entry (version 8 and later)
    VectorMatrix matrix = kVectorIdentity;
    std::vector<std::pair<int32_t, uint32_t>> stops{};  // ratio, colour
    int32_t bitmapId = 0;
};

struct VectorSubshapeDesc {
    int32_t word0 = 0, fillStyle = -1, lineStyle = -1;
    std::vector<float> fillPoints;  // x, y pairs
    std::vector<int32_t> edges;     // pairs
    std::vector<int32_t> fillTriangles;
    std::vector<float> linePoints;
    std::vector<int32_t> lineTriangles;
    std::vector<int32_t> fillFringeSegments;  // pairs of point indices
    std::vector<float> fillFringeOffsets;     // one x, y per fill point
    std::vector<int32_t> lineFringeSegments;
    std::vector<float> lineFringeOffsets;
};

struct VectorStyleGroupDesc {
    std::vector<VectorFillDesc> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorSubshapeDesc> subshapes;
};

struct VectorItemDesc {
    int32_t type = 1;  // 1 shape, 2 bitmap, other: empty
    int32_t id = 0;
    int32_t kept[4] = {};
    std::vector<VectorStyleGroupDesc> groups;
    // Bitmap: before version 8 the image blocks (decoded by kind), from 8 on a page entry index.
    int32_t kind = 6, width = 0, height = 0;
    int32_t entryIndex = -1;
    std::vector<uint8_t> data, alpha, palette;
};

// Colour terms in the order red, green, blue, alpha; multipliers are 8.8 fixed point.
struct VectorObjectDesc {
    int32_t drawFlag = 1, item = 0, depth = 1, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {};
    float bounds[4] = {};
    VectorMatrix matrix = kVectorIdentity;
};

struct VectorFrameDesc {
    float bounds[4] = {};  // left, right, top, bottom
    std::vector<VectorObjectDesc> objects;
};

struct VectorDesc {
    // 4 writes the old form (no version word, no fringe counts); 5 adds fill fringes, 6 outline
    // fringes, 8 page entries in place of embedded images.
    int32_t version = 8;
    std::vector<uint8_t> tables;
    std::vector<VectorItemDesc> items;
    int32_t timelineWord = 0;
    float bounds[4] = {};  // left, right, top, bottom
    std::vector<VectorFrameDesc> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;  // one byte per pixel, 0 or 1; packed when written
};

// The vector data block (a ".qbs" file's content).
std::vector<uint8_t> VectorBlock(const VectorDesc& v);
// A sprite record's kind-1 body: the version, for version 8 the entry offsets, then the block.
std::vector<uint8_t> VectorSpriteBody(const VectorDesc& v, const std::vector<uint32_t>& entryOffsets);
// Runs of at most 128 equal bytes: each run is one byte (value << 7 | length - 1).
std::vector<uint8_t> PackMaskRuns(const std::vector<uint8_t>& pixels);

// The square of side `side` twips from (x, y) as two fill triangles in style `fill`.
VectorSubshapeDesc VectorSquare(float x, float y, float side, int32_t fill);

}  // namespace datawriter
