#pragma once
// Vector sprites: a table of items (pre-tessellated shapes and bitmap images) and a timeline of
// frames, each a list of display objects placing an item with a transform, a colour transform,
// a depth and an optional clip depth. Shape coordinates are in twips (1/20 pixel).
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Graphics/Matrix.h"

struct GPUTexture;

constexpr float VECTOR_TWIPS_TO_PIXELS = 0.05f;
// Each of the drawer's four point buffers holds this many points.
constexpr int32_t VECTOR_MAX_POINTS = 65536;

enum VectorItemType : int32_t { VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };
enum VectorFillType : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };

struct VectorGradientStop {
    int32_t ratio = 0;
    uint32_t colour = 0;
};

// One record for every fill type; a type other than the three is an empty style that draws nothing.
struct VectorFillStyle {
    int32_t type = 0;
    uint32_t colour = 0;  // solid
    int32_t kind = 0;     // gradient: 0 linear, 1 radial; bitmap: 0 and 2 repeat
    int32_t entryIndex = -1;  // gradient image on one of the sprite's page entries
    Matrix4 matrix{};
    std::vector<VectorGradientStop> stops;
    int32_t page = -1;  // own gradient image
    GPUTexture* texture = nullptr;
    int32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // the bitmap item with that id, -1 when none came before
};

// Points are (x, y) pairs in twips; triangles and fringe segments index the points.
struct VectorSubshape {
    int32_t word0 = 0;
    int32_t fillStyle = -1, lineStyle = -1;
    std::vector<float> fillPoints;
    std::vector<uint16_t> edges;
    std::vector<uint16_t> fillTriangles;
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillFringeSegments;
    std::vector<float> fillFringeOffsets;
    std::vector<uint16_t> lineFringeSegments;
    std::vector<float> lineFringeOffsets;
};

struct VectorStyleGroup {
    std::vector<VectorFillStyle> fillStyles;
    std::vector<uint32_t> lineColours;
    std::vector<VectorSubshape> subshapes;
};

// A shape (type 1), a bitmap (type 2) or an empty item of any other type.
struct VectorItem {
    int32_t type = 0, id = 0;
    // Shape.
    int32_t kept[4] = {};
    std::vector<VectorStyleGroup> groups;
    // Bitmap.
    int32_t bitmapKind = 0, width = 0, height = 0;
    int32_t page = -1;  // decoded image, -1 until then
    GPUTexture* texture = nullptr;
    int32_t entryIndex = -1;  // the image on one of the sprite's page entries
};

// Colour terms in the order red, green, blue, alpha.
struct VectorFrameObject {
    int32_t drawFlag = 0, item = 0, depth = 0, clipDepth = 0;
    int32_t multiply[4] = {};
    int32_t add[4] = {};
    int32_t fringeAdd[4] = {};
    float bounds[4] = {};  // pixels
    Matrix4 matrix{};      // item space to sprite space, twips
};

struct VectorFrame {
    float bounds[4] = {};  // pixels
    std::vector<VectorFrameObject> objects;
};

struct VectorTimeline {
    int32_t kept = 0;
    int32_t frameCount = 0;
    float left = 0, right = 0, top = 0, bottom = 0;  // pixels
    std::vector<VectorFrame> frames;
};

// The 9-word matrix (a, c, tx, b, d, ty, ...) as a 4 x 4 row-vector matrix.
Matrix4 Vector_MatrixFromWords(const float* nine);

// Frees the textures the model made and the model itself.
void Vector_FreeItems(std::vector<std::unique_ptr<VectorItem>>& items);
