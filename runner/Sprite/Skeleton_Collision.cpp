// Collision against a skeleton's bounding polygons: its box for the instance, and the point,
// segment, rectangle, ellipse, skeleton and sprite tests. Each poses the skeleton first with the
// tested instance as the drawing instance, so its animation events run.
#include <algorithm>
#include <cmath>

#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Poses a skeleton for the length of one test. The constructor makes p.inst the drawing instance
// before calling Pose, and a null p.inst leaves the current one in place. The destructor body puts
// the old instance back before the members go, so hold outlives both the pose and the test that
// reads its bounds.
class PosingScope {
public:
    PosingScope(CSkeletonInstance* s, const CSkeletonInstance::PoseArgs& p) : hold(s), saved(Draw_SkeletonInstance)
    {
        if (p.inst) Draw_SkeletonInstance = p.inst;
        s->Pose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, p.inst, p.sprite);
    }
    ~PosingScope() { Draw_SkeletonInstance = saved; }
    PosingScope(const PosingScope&) = delete;
    PosingScope& operator=(const PosingScope&) = delete;

private:
    SkeletonHold hold;
    CInstance* saved;
};

// Answers whether the segment cuts an edge of at least one polygon. A segment lying wholly inside
// a polygon cuts none and gives false.
bool Crosses(const spSkeletonBounds* b, float x1, float y1, float x2, float y2)
{
    return spSkeletonBounds_intersectsSegment(b, x1, y1, x2, y2) != nullptr;
}

// Whole pixels of [a0, a1] within [b0, b1]; from > to when they do not overlap.
struct Span {
    int32_t from, to;
};
Span Overlap(float a0, float a1, float b0, float b1)
{
    // Only the a ends may come in either order; b0 must not exceed b1. For a = 10.2 to 3.5 and b =
    // 5.1 to 20, lo is 5.1 and hi is 10.2, giving pixels 6 to 10.
    const float lo = std::max(std::min(a0, a1), b0), hi = std::min(std::max(a0, a1), b1);
    return {int32_t(std::ceil(lo)), int32_t(std::floor(hi))};
}

}  // namespace

bool CSkeletonInstance::GetBoundingBox(const PoseArgs& pose, SpriteRect* out)
{
    if (!skeleton) return false;
    PosingScope posing(this, pose);
    // Without polygons there is no box to report, and out is left untouched.
    if (bounds->count < 1) return false;
    out->left = float(int32_t(bounds->minX + 0.5f));
    out->top = float(int32_t(bounds->minY + 0.5f));
    out->right = float(int32_t(bounds->maxX + 0.5f));
    out->bottom = float(int32_t(bounds->maxY + 0.5f));
    return true;
}

bool CSkeletonInstance::CollidePoint(const PoseArgs& pose, float x, float y)
{
    if (!skeleton) return false;
    PosingScope posing(this, pose);
    return spSkeletonBounds_containsPoint(bounds, x, y) != nullptr;
}

bool CSkeletonInstance::CollideLine(const PoseArgs& pose, float x1, float y1, float x2, float y2)
{
    if (!skeleton) return false;
    PosingScope posing(this, pose);
    return Crosses(bounds, x1, y1, x2, y2);
}

bool CSkeletonInstance::CollideRectangle(const PoseArgs& pose, float x1, float y1, float x2, float y2)
{
    if (!skeleton) return false;
    PosingScope posing(this, pose);
    // The first test is a diagonal: it catches a polygon that lies inside the rectangle across
    // that diagonal without touching the four sides.
    return Crosses(bounds, x1, y1, x2, y2) || Crosses(bounds, x1, y1, x2, y1) || Crosses(bounds, x2, y1, x2, y2) ||
           Crosses(bounds, x2, y2, x1, y2) || Crosses(bounds, x1, y2, x1, y1);
}

bool CSkeletonInstance::CollideEllipse(const PoseArgs& pose, float x1, float y1, float x2, float y2)
{
    if (!skeleton) return false;
    PosingScope posing(this, pose);
    if (bounds->count < 1) return false;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
    // A flat ellipse never hits, which also keeps the divisions below from dividing by zero.
    if (rx <= 0 || ry <= 0) return false;
    const Span xs = Overlap(x1, x2, bounds->minX, bounds->maxX), ys = Overlap(y1, y2, bounds->minY, bounds->maxY);
    for (int32_t py = ys.from; py <= ys.to; ++py)
        for (int32_t px = xs.from; px <= xs.to; ++px) {
            // Scales the pixel to a unit circle. For corners (0,0) and (10,4) the centre is (5,2)
            // with radii 5 and 2, so pixel (8,3) gives 0.36 + 0.25 = 0.61 and lies inside.
            const float dx = (float(px) - cx) / rx, dy = (float(py) - cy) / ry;
            if (dx * dx + dy * dy <= 1 && spSkeletonBounds_containsPoint(bounds, float(px), float(py))) return true;
        }
    return false;
}

bool CSkeletonInstance::CollideSkeleton(const PoseArgs& pose, CSkeletonInstance* other, const PoseArgs& otherPose)
{
    if (!skeleton || !other || !other->skeleton) return false;
    PosingScope posing(this, pose);
    // Posed second and undone first, so the drawing instance is put back in the reverse order of
    // the two poses.
    PosingScope otherPosing(other, otherPose);
    for (int i = 0; i < bounds->count; ++i) {
        const spVector<float>& v = bounds->polygons[size_t(i)]->vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            // Wraps round so that the last vertex joins the first and closes the polygon.
            const size_t next = (k + 1) % n;
            if (Crosses(other->bounds, v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1])) return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideSprite(const PoseArgs& pose, CSprite* sprite, const SpritePlacement& at)
{
    if (!skeleton || !sprite || at.xscale == 0 || at.yscale == 0) return false;
    PosingScope posing(this, pose);
    if (bounds->count < 1) return false;
    const Span xs = Overlap(at.box.left, at.box.right, bounds->minX, bounds->maxX);
    const Span ys = Overlap(at.box.top, at.box.bottom, bounds->minY, bounds->maxY);
    const double theta = -double(at.angle) * kPi / 180.0, c = std::cos(theta), s = std::sin(theta);
    for (int32_t py = ys.from; py <= ys.to; ++py)
        for (int32_t px = xs.from; px <= xs.to; ++px) {
            // Undoes the placement to find the pixel in the sprite's own image: turn back,
            // unscale, add the origin. At 90 degrees c is 0 and s is -1, so a pixel 5 above the
            // position has dy = -5 and, at scale 2, lands 2.5 to the right of the origin.
            const double dx = px - double(at.x), dy = py - double(at.y);
            const double lx = (dx * c + dy * s) / at.xscale + sprite->xOrigin;
            const double ly = (dy * c - dx * s) / at.yscale + sprite->yOrigin;
            if (!(lx >= 0 && ly >= 0 && lx < sprite->width && ly < sprite->height)) continue;
            // Without precise, the whole width by height cell counts as solid.
            if (sprite->precise && !sprite->PreciseCollisionPoint(at, px, py)) continue;
            if (spSkeletonBounds_containsPoint(bounds, float(px), float(py))) return true;
        }
    return false;
}
