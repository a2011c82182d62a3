#pragma once
// The least sprite record the collision code needs until sprite resources exist: the frame
// count, the collision box, the origin, the collision settings and one test mask shared by
// every frame. The sprite table here only holds records that tests and benchmarks install.
#include <cstdint>
#include <vector>

constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

class CSprite {
public:
    // Collision box in image pixels; right and bottom are the last pixel inside.
    float bbox[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom
    int32_t frameCount = 1;
    int32_t width = 1;
    int32_t height = 1;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    int32_t kind = SPRITE_KIND_BITMAP;
    bool precise = false;
    bool rotatedRect = false;
    // width x height bytes from the top row, non-zero = solid; empty = every pixel solid.
    std::vector<uint8_t> mask;

    bool MaskAt(int32_t px, int32_t py) const;
};

// The table does not own the records. Null uninstalls; indices count from 0.
void Sprite_SetTable(CSprite* const* sprites, int32_t count);
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);

// Where one sprite frame sits in the room.
struct SpritePose {
    const CSprite* sprite;
    int32_t frame;
    float left, top, right, bottom;  // the instance's bounding box
    float x, y;
    float xscale, yscale, angle;
};

enum class PreciseShape : int32_t { Point, Rectangle, Line, Ellipse, Sprite };

// A shape in room pixels: a point (x1, y1); a rectangle or the rectangle of an ellipse (x1,
// y1)-(x2, y2), both corners inside; a segment from (x1, y1) to (x2, y2); or another sprite.
struct PreciseQuery {
    PreciseShape shape;
    float x1, y1, x2, y2;
    const SpritePose* other;
};

// The one entry of the precise tests: true when a solid mask pixel of the pose's frame meets
// the query (for two sprites, a pixel solid in both masks). Pixels are sampled at whole room
// coordinates inside the pose's box.
bool Sprite_PreciseCollision(const SpritePose& pose, const PreciseQuery& query);
