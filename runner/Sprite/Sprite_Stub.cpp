/*
 * Answers precise collision queries against a sprite's mask and keeps the table that sprite
 * indices are looked up in. A query builds a MaskLookup from the instance's pose, and the scan for
 * its shape walks room pixels within the instance's box, mapping each back to a mask pixel for
 * MaskAt to judge. The first solid pixel ends the scan. Sprite_SetTable must run before Sprite_Get
 * can find a sprite.
 */
#include "runner/Sprite/Sprite_Stub.h"

#include <algorithm>
#include <cmath>

namespace {
CSprite* const* s_sprites = nullptr;
int32_t s_spriteCount = 0;

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The inverse of the instance transform, so that each room pixel can be looked up in the mask.
struct MaskLookup {
    const SpritePose* pose;
    double c, s;
    bool usable;

    explicit MaskLookup(const SpritePose& p) : pose(&p)
    {
        const double a = double(p.angle) * kDegToRad;
        c = std::cos(a);
        s = std::sin(a);
        // A zero scale has no inverse and would divide by zero in Solid, so such a pose hits
        // nothing.
        usable = p.sprite && p.xscale != 0.0f && p.yscale != 0.0f;
    }

    bool Solid(int32_t rx, int32_t ry) const
    {
        if (!usable) return false;
        const double dx = double(rx) - pose->x, dy = double(ry) - pose->y;
        // Undoes position, rotation and scale, then adds the origin. With angle 0, x 100, xscale 2
        // and origin 8, room pixel 110 gives 10 / 2 + 8 = 13. Flooring, not truncating, sends -0.5
        // to -1, outside the mask.
        const double u = (c * dx - s * dy) / pose->xscale + pose->sprite->xOrigin;
        const double v = (s * dx + c * dy) / pose->yscale + pose->sprite->yOrigin;
        return pose->sprite->MaskAt(int32_t(std::floor(u)), int32_t(std::floor(v)));
    }
};

struct Span {
    int32_t from, to;  // inclusive; empty when from > to
};

// Whole pixels shared by two ranges. Only the box is rounded outward: box 10.5 to 20.2 with shape
// 12.3 to 30 gives 12.3 to 21, hence pixels 13 to 21. A shape lying between two pixels comes out
// empty.
Span Overlap(float boxMin, float boxMax, float shapeMin, float shapeMax)
{
    const double lo = std::max(std::floor(double(boxMin)), double(shapeMin));
    const double hi = std::min(std::ceil(double(boxMax)), double(shapeMax));
    // Boxes far outside the int range cannot hold a mask pixel anyway.
    if (!(lo <= hi) || lo < -2e9 || hi > 2e9) return {1, 0};
    return {int32_t(std::ceil(lo)), int32_t(std::floor(hi))};
}

bool ScanRectangle(const MaskLookup& m, const PreciseQuery& q, bool ellipse)
{
    const SpritePose& p = *m.pose;
    const float x1 = std::min(q.x1, q.x2), x2 = std::max(q.x1, q.x2);
    const float y1 = std::min(q.y1, q.y2), y2 = std::max(q.y1, q.y2);
    const Span xs = Overlap(p.left, p.right, x1, x2), ys = Overlap(p.top, p.bottom, y1, y2);
    const double cx = (double(x1) + x2) / 2, cy = (double(y1) + y2) / 2;
    const double rx = (double(x2) - x1) / 2, ry = (double(y2) - y1) / 2;
    for (int32_t py = ys.from; py <= ys.to; ++py)
        for (int32_t px = xs.from; px <= xs.to; ++px) {
            // An ellipse with no width or height skips this test, which would divide by zero, and
            // is scanned as a rectangle.
            if (ellipse && rx > 0 && ry > 0) {
                const double ex = (px - cx) / rx, ey = (py - cy) / ry;
                if (ex * ex + ey * ey > 1.0) continue;
            }
            if (m.Solid(px, py)) return true;
        }
    return false;
}

bool ScanLine(const MaskLookup& m, const PreciseQuery& q)
{
    const double dx = double(q.x2) - q.x1, dy = double(q.y2) - q.y1;
    // One step per pixel along the longer axis: (0,0) to (3,1) takes 3 steps and tests 4 points,
    // with y rounded to 0, 0, 1, 1.
    const double steps = std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
    // The caller clips the segment to the box, so the step count follows the sprite's size.
    if (!(steps < 1e7)) return false;
    const int32_t n = int32_t(steps);
    for (int32_t i = 0; i <= n; ++i) {
        // A segment of no length is tested as a single point.
        const double t = n ? double(i) / n : 0.0;
        if (m.Solid(int32_t(std::lround(q.x1 + dx * t)), int32_t(std::lround(q.y1 + dy * t)))) return true;
    }
    return false;
}

bool ScanPair(const MaskLookup& a, const MaskLookup& b)
{
    const SpritePose& p = *a.pose;
    const SpritePose& o = *b.pose;
    // Overlap rounds only its first box outward, so the other's far edge gets an extra pixel. An
    // edge at 9.4 still lets pixel 10 be scanned, and Solid rejects it if it is not covered.
    const Span xs = Overlap(p.left, p.right, o.left, o.right + 1.0f);
    const Span ys = Overlap(p.top, p.bottom, o.top, o.bottom + 1.0f);
    for (int32_t py = ys.from; py <= ys.to; ++py)
        for (int32_t px = xs.from; px <= xs.to; ++px)
            if (a.Solid(px, py) && b.Solid(px, py)) return true;
    return false;
}
}  // namespace

bool CSprite::MaskAt(int32_t px, int32_t py) const
{
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    if (float(px) < bbox[0] || float(px) > bbox[2] || float(py) < bbox[1] || float(py) > bbox[3]) return false;
    // A sprite without precise collision fills its box.
    if (mask.empty() || !precise) return true;
    // The mask holds one element per pixel, row by row. A pixel beyond the end of a short mask
    // counts as empty.
    const size_t at = size_t(py) * size_t(width) + size_t(px);
    return at < mask.size() && mask[at] != 0;
}

// The table is borrowed, not copied, so it must outlive its use here. A null table forces the
// count to 0, which makes every Sprite_Get answer null.
void Sprite_SetTable(CSprite* const* sprites, int32_t count)
{
    s_sprites = sprites;
    s_spriteCount = sprites ? count : 0;
}

CSprite* Sprite_Get(int32_t index)
{
    return index >= 0 && index < s_spriteCount ? s_sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

bool Sprite_PreciseCollision(const SpritePose& pose, const PreciseQuery& query)
{
    const MaskLookup lookup(pose);
    switch (query.shape) {
    // Point coordinates are cut toward zero to reach a pixel.
    case PreciseShape::Point: return lookup.Solid(int32_t(query.x1), int32_t(query.y1));
    case PreciseShape::Rectangle: return ScanRectangle(lookup, query, false);
    case PreciseShape::Ellipse: return ScanRectangle(lookup, query, true);
    case PreciseShape::Line: return ScanLine(lookup, query);
    case PreciseShape::Sprite: return query.other && ScanPair(lookup, MaskLookup(*query.other));
    }
    return false;
}
