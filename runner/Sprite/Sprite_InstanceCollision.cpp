// An instance's bounding box and collision tests against sprite masks and skeletons.
#include "runner/Sprite/Sprite_InstanceCollision.h"

#include <algorithm>
#include <cmath>

#include "runner/Base/Profiler.h"
#include "runner/Object/Instance.h"
#include "runner/Object/CollisionTree.h"
#include "runner/Object/Instance_Collision.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Sprite/Sprite_Instance.h"

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

float Round(float v) { return std::round(v); }

struct Vec {
    double x, y;
};

// Separating-axis tests over convex point sets (quads, segments, points).
struct Projection {
    double lo, hi;
};

Projection Project(const Vec* points, int count, Vec axis)
{
    // The range starts inverted so that the first point sets both ends.
    Projection p{1e300, -1e300};
    for (int i = 0; i < count; ++i) {
        // The axis need not have unit length when both shapes are projected on the same one, since
        // the scale is then common to both.
        const double d = points[i].x * axis.x + points[i].y * axis.y;
        p.lo = std::min(p.lo, d);
        p.hi = std::max(p.hi, d);
    }
    return p;
}

// Normals of a polygon's edges (two suffice for a parallelogram).
int EdgeNormals(const Vec* points, int count, Vec* out)
{
    int n = 0;
    // A quad's opposite edges are parallel and share a normal, so two are enough; a segment has
    // one, and a single point has none.
    const int edges = count == 4 ? 2 : count == 2 ? 1 : 0;
    for (int i = 0; i < edges; ++i) {
        const Vec a = points[i], b = points[(i + 1) % count];
        // The edge turned by a right angle, with its length kept: the edge from (0, 0) to (10, 0)
        // gives (0, 10).
        out[n++] = {-(b.y - a.y), b.x - a.x};
    }
    return n;
}

bool Separated(const Vec* a, int na, const Vec* b, int nb, const Vec* axes, int axisCount)
{
    for (int i = 0; i < axisCount; ++i) {
        const Projection pa = Project(a, na, axes[i]), pb = Project(b, nb, axes[i]);
        // Only a real gap separates the shapes, so touching ones count as meeting. One such axis
        // is proof for convex shapes; finding none among all their edge normals means they
        // overlap.
        if (pa.hi < pb.lo || pb.hi < pa.lo) return true;
    }
    return false;
}

// The mask rectangle turned with the instance, corners (L, T), (R, T), (R, B), (L, B).
void RotatedQuad(const CInstance* inst, const CSprite* sprite, Vec* quad)
{
    // The right and bottom of the mask rectangle are the last pixels inside it, so 1 is added to
    // reach their outer edges. A box of 0 to 15 with origin 8 at scale 2 runs from -16 to 16.
    const double l = (double(sprite->bbox[0]) - sprite->xOrigin) * inst->imageXScale;
    const double r = (double(sprite->bbox[2]) + 1.0 - sprite->xOrigin) * inst->imageXScale;
    const double t = (double(sprite->bbox[1]) - sprite->yOrigin) * inst->imageYScale;
    const double b = (double(sprite->bbox[3]) + 1.0 - sprite->yOrigin) * inst->imageYScale;
    // Negated because image angles turn anticlockwise while y grows downward.
    const double a = -double(inst->imageAngle) * kDegToRad;
    const double c = std::cos(a), s = std::sin(a);
    const Vec corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    for (int i = 0; i < 4; ++i) {
        const Vec u = corners[i];
        // Each corner is turned about the origin and then moved to the instance, half a pixel up
        // and to the left of its position.
        quad[i] = {inst->x - 0.5 + c * u.x - s * u.y, inst->y - 0.5 + s * u.x + c * u.y};
    }
}

bool QuadContainsPoint(const Vec* quad, Vec p)
{
    Vec axes[2];
    const int n = EdgeNormals(quad, 4, axes);
    for (int i = 0; i < n; ++i) {
        const Projection q = Project(quad, 4, axes[i]);
        const double d = p.x * axes[i].x + p.y * axes[i].y;
        // The comparison is strict, so a point on an edge is outside, and a quad flattened by a
        // zero scale contains nothing.
        if (!(q.lo < d && d < q.hi)) return false;
    }
    return true;
}

bool QuadsOverlap(const Vec* a, const Vec* b)
{
    // Room for two normals from each quad; EdgeNormals appends the second pair after the first.
    Vec axes[4];
    int n = EdgeNormals(a, 4, axes);
    n += EdgeNormals(b, 4, axes + n);
    return !Separated(a, 4, b, 4, axes, n);
}

bool QuadMeetsSegment(const Vec* quad, Vec p1, Vec p2)
{
    const Vec seg[2] = {p1, p2};
    Vec axes[3];
    int n = EdgeNormals(quad, 4, axes);
    // A segment of zero length has no direction to give a normal, so it is tested as a point
    // against the quad's two axes.
    if (p1.x != p2.x || p1.y != p2.y) n += EdgeNormals(seg, 2, axes + n);
    return !Separated(quad, 4, seg, 2, axes, n);
}

// The ellipse becomes a circle by scaling x (the quad with it); the circle is tested with its
// radius on the quad's normals.
bool QuadMeetsEllipse(const Vec* quad, double x1, double y1, double x2, double y2)
{
    const double rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
    // Without width the scaling below would divide by zero; the shape is then a vertical segment
    // and is tested as one.
    if (rx == 0.0) return QuadMeetsSegment(quad, {x1, y1}, {x2, y2});
    // With radii 20 and 10, k is 0.5: x coordinates are halved, and the ellipse becomes a circle
    // of radius 10, which is ry.
    const double k = ry / rx;
    Vec scaled[4];
    for (int i = 0; i < 4; ++i) scaled[i] = {quad[i].x * k, quad[i].y};
    const Vec centre{(x1 + x2) / 2 * k, (y1 + y2) / 2};
    Vec axes[2];
    const int n = EdgeNormals(scaled, 4, axes);
    for (int i = 0; i < n; ++i) {
        // Unlike Separated, this test adds a real distance, the radius, to a projection, so the
        // normal has to be brought to unit length.
        const double len = std::hypot(axes[i].x, axes[i].y);
        // A collapsed edge has no direction and cannot separate anything.
        if (len == 0.0) continue;
        const Vec axis{axes[i].x / len, axes[i].y / len};
        const Projection q = Project(scaled, 4, axis);
        const double d = centre.x * axis.x + centre.y * axis.y;
        if (d + ry < q.lo || q.hi < d - ry) return false;
    }
    return true;
}

// A sprite without frames counts as no sprite, so callers test a single null.
CSprite* MaskSprite(const CInstance* inst)
{
    CSprite* sprite = Sprite_Get(inst->GetMaskSpriteIndex());
    return sprite && sprite->frameCount >= 1 ? sprite : nullptr;
}

// Shape tests take the position as whole pixels; instance tests round it themselves.
SpritePlacement PlacementOf(const CInstance* inst, bool roundPosition)
{
    SpritePlacement p;
    // The index is cut to an integer but not wrapped into the sprite's frames at this point.
    p.frame = int32_t(inst->imageIndex);
    p.box = {inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom};
    p.x = roundPosition ? Round(inst->x) : inst->x;
    p.y = roundPosition ? Round(inst->y) : inst->y;
    p.xscale = inst->imageXScale;
    p.yscale = inst->imageYScale;
    p.angle = inst->imageAngle;
    return p;
}

// The skeleton of an instance that collides by it: skeletal sprite, no mask index.
CSkeletonInstance* CollisionSkeleton(CInstance* inst)
{
    // A mask index of its own takes precedence: such an instance collides by that sprite even when
    // it is drawn as a skeleton.
    if (inst->maskIndex >= 0) return nullptr;
    const CSprite* s = Sprite_Get(inst->spriteIndex);
    return s && s->Kind().skeletal ? Instance_GetSkeletonInstance(inst) : nullptr;
}

CSkeletonInstance::PoseArgs SkeletonPose(CInstance* inst)
{
    // The image index comes through Instance_GetImageIndex, which may rescale it and the
    // skeleton's track before the pose is used.
    return {Instance_GetImageIndex(inst), inst->x, inst->y, inst->imageXScale, inst->imageYScale, inst->imageAngle,
            inst, Sprite_Get(inst->spriteIndex)};
}

// None means the instance does not collide by a skeleton and the ordinary box applies; Missing
// means it does but has no bounds, so tests fail at once; Set means the posed bounds are now its
// box.
enum class SkeletonBox { None, Missing, Set };

// The posed bounds of the skeleton's bounding polygons are the instance's box; a skeleton without
// any gets the point where it stands, and collides with nothing. False in that case.
bool SetSkeletonBox(CInstance* inst, CSkeletonInstance* sk)
{
    SpriteRect r;
    if (!sk->GetBoundingBox(SkeletonPose(inst), &r)) {
        // The box still gets a definite place, so the collision tree is not left with bounds from
        // an earlier pose.
        inst->bboxLeft = inst->bboxRight = inst->x;
        inst->bboxTop = inst->bboxBottom = inst->y;
        inst->instanceFlags &= ~INSTANCE_PRECISE_MASK;
        return false;
    }
    inst->bboxLeft = r.left, inst->bboxTop = r.top, inst->bboxRight = r.right, inst->bboxBottom = r.bottom;
    inst->instanceFlags |= INSTANCE_PRECISE_MASK;
    return true;
}

// Skeletons are posed afresh for every test: the frame may have moved their polygons.
SkeletonBox TakeSkeletonBox(CInstance* inst)
{
    CSkeletonInstance* sk = CollisionSkeleton(inst);
    if (!sk) return SkeletonBox::None;
    // The old box must be saved before SetSkeletonBox overwrites it, because the tree update is
    // told both where the instance was and where it is.
    const InstanceBox old = Instance_GetBox(inst);
    const bool found = SetSkeletonBox(inst, sk);
    // The box is now current; leaving the bit set would make the shape tests compute it a second
    // time.
    inst->instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    Collision_UpdateInstanceBox(inst, old);
    return found ? SkeletonBox::Set : SkeletonBox::Missing;
}
}  // namespace

bool Instance_HasMaskSprite(const CInstance* instance) { return Sprite_Exists(instance->GetMaskSpriteIndex()); }

bool Instance_MaskAnimated(const CInstance* instance)
{
    const CSprite* sprite = Sprite_Get(instance->GetMaskSpriteIndex());
    // With a single frame the mask stays the same whatever the image index is.
    return sprite && sprite->frameCount > 1;
}

// Chooses between three sources: the posed skeleton, the bare position when there is no mask
// sprite, and the sprite's scaled box, turned by the angle if there is one. Each also sets or
// clears the precise flag that later tests read, and the dirty bit is cleared at the end in every
// case.
void Instance_ComputeBoundingBox(CInstance* inst, bool updateCollisionTree)
{
    const ProfilerScope profile(kProfilePhase, kPhase_Compute_BoundingBox);
    // Taken before the fields change, as the tree update at the end compares against it.
    const InstanceBox old = Instance_GetBox(inst);
    const CSprite* sprite = Sprite_Get(inst->GetMaskSpriteIndex());
    const bool integer = Collision_IntegerBoxes();
    if (CSkeletonInstance* sk = CollisionSkeleton(inst)) {
        SetSkeletonBox(inst, sk);
    } else if (!sprite) {
        inst->bboxLeft = inst->bboxRight = inst->x;
        inst->bboxTop = inst->bboxBottom = inst->y;
        inst->instanceFlags &= ~INSTANCE_PRECISE_MASK;
    } else {
        // The sprite's box for these scales, relative to the instance (stretched by enabled
        // nine-slice borders); its right and bottom get back the pixel integer boxes took off.
        const SpriteRect box = sprite->GetScaledBBox(inst->imageXScale, inst->imageYScale);
        const float k = integer ? 1.0f : 0.0f;
        float l, t, r, b;
        if (inst->imageAngle == 0.0f) {
            l = inst->x + box.left;
            r = inst->x + box.right + k;
            t = inst->y + box.top;
            b = inst->y + box.bottom + k;
            if (integer) {
                // The outer edge is rounded and only then made inclusive again. With x = 10.4 and
                // a box of -8 to 7, the left is round(2.4) = 2 and the right is round(18.4) - 1 =
                // 17, so the width stays 16 pixels.
                l = Round(l);
                r = Round(r) - 1.0f;
                t = Round(t);
                b = Round(b) - 1.0f;
            }
        } else {
            const float xmin = box.left, xmax = box.right + k, ymin = box.top, ymax = box.bottom + k;
            const float a = float(double(inst->imageAngle) * kDegToRad);
            const float c = std::cos(a), s = std::sin(a);
            // The extremes of a turned rectangle are found one term at a time, so the corners need
            // not be built and negative sines and cosines need no special case. At 90 degrees,
            // -8..8 by -4..4 becomes x - 4 to x + 4 and y - 8 to y + 8.
            l = inst->x + std::min(c * xmin, c * xmax) + std::min(s * ymin, s * ymax);
            r = inst->x + std::max(c * xmin, c * xmax) + std::max(s * ymin, s * ymax);
            t = inst->y + std::min(c * ymin, c * ymax) - std::max(s * xmin, s * xmax);
            b = inst->y + std::max(c * ymin, c * ymax) - std::min(s * xmin, s * xmax);
            if (integer) {
                l = Round(l);
                t = Round(t);
                r = Round(r) - 1.0f;
                b = Round(b) - 1.0f;
            }
        }
        inst->bboxLeft = l;
        inst->bboxTop = t;
        inst->bboxRight = r;
        inst->bboxBottom = b;
        // Cleared before it is set, so a flag left by a previous sprite does not survive.
        inst->instanceFlags &= ~INSTANCE_PRECISE_MASK;
        if (sprite->precise) inst->instanceFlags |= INSTANCE_PRECISE_MASK;
    }
    inst->instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    if (updateCollisionTree) Collision_UpdateInstanceBox(inst, old);
}

// The prelude every shape test shares; the mask sprite, or null when nothing can collide.
static CSprite* ShapeTestSprite(CInstance* inst)
{
    // The box must be current before a caller compares against it, and the tree is updated along
    // with it.
    if (inst->instanceFlags & INSTANCE_BBOX_DIRTY) Instance_ComputeBoundingBox(inst, true);
    if (inst->instanceFlags & INSTANCE_DESTROYED) return nullptr;
    return MaskSprite(inst);
}

bool Instance_CollidePoint(CInstance* inst, float px, float py, bool precise)
{
    // This goes first in every shape test: it refreshes a skeletal box and clears the dirty bit,
    // so the prelude that follows keeps that box.
    const SkeletonBox skeletal = TakeSkeletonBox(inst);
    if (skeletal == SkeletonBox::Missing) return false;
    CSprite* sprite = ShapeTestSprite(inst);
    if (!sprite) return false;
    // The right and bottom pixels belong to the box, so a box of 0 to 15 accepts 15.9 and rejects
    // 16. This one-pixel reach holds with integer boxes on or off.
    if (!(px < inst->bboxRight + 1.0f && inst->bboxLeft <= px && py < inst->bboxBottom + 1.0f && inst->bboxTop <= py))
        return false;
    // A skeletal instance finishes here, on its polygons or, without precise, on the box alone;
    // the sprite mask is not consulted.
    if (skeletal == SkeletonBox::Set) return !precise || inst->skeleton->CollidePoint(SkeletonPose(inst), px, py);
    if (sprite->rotatedRect) {
        Vec quad[4];
        RotatedQuad(inst, sprite, quad);
        // The upright box of a turned sprite has empty corners; this drops points that fall in
        // them before the costlier mask lookup.
        if (!QuadContainsPoint(quad, {px, py})) return false;
    }
    if (precise && sprite->precise)
        return sprite->PreciseCollisionPoint(PlacementOf(inst, true), int32_t(Round(px)), int32_t(Round(py)));
    return true;
}

bool Instance_CollideRectangle(CInstance* inst, float x1, float y1, float x2, float y2, bool precise)
{
    const SkeletonBox skeletal = TakeSkeletonBox(inst);
    if (skeletal == SkeletonBox::Missing) return false;
    CSprite* sprite = ShapeTestSprite(inst);
    if (!sprite) return false;
    // Integer boxes store the last pixel inside, so their far edge lies one further on. Otherwise
    // the far edge is exact, and a rectangle that merely touches it does not collide.
    const float m = Collision_IntegerBoxes() ? 1.0f : 0.0f;
    if (!(std::min(x1, x2) < inst->bboxRight + m && inst->bboxLeft <= std::max(x1, x2) &&
          std::min(y1, y2) < inst->bboxBottom + m && inst->bboxTop <= std::max(y1, y2)))
        return false;
    if (skeletal == SkeletonBox::Set)
        return !precise || inst->skeleton->CollideRectangle(SkeletonPose(inst), x1, y1, x2, y2);
    if (sprite->rotatedRect) {
        Vec quad[4];
        RotatedQuad(inst, sprite, quad);
        // The two given corners may come in either order, because projections do not depend on the
        // direction of the outline.
        const Vec rect[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        if (!QuadsOverlap(quad, rect)) return false;
    }
    // The flag was set from the mask sprite when the box was last computed, so this relies on the
    // box being current.
    if (precise && (inst->instanceFlags & INSTANCE_PRECISE_MASK))
        return sprite->PreciseCollisionRect(PlacementOf(inst, true), {Round(x1), Round(y1), Round(x2), Round(y2)});
    return true;
}

// The box rejection of the line and ellipse tests: right and bottom reach one pixel further.
static bool SegmentBoxMeets(const CInstance* inst, float x1, float y1, float x2, float y2)
{
    return std::min(x1, x2) < inst->bboxRight + 1.0f && inst->bboxLeft <= std::max(x1, x2) &&
           std::min(y1, y2) < inst->bboxBottom + 1.0f && inst->bboxTop <= std::max(y1, y2);
}

bool Instance_CollideLine(CInstance* inst, float x1, float y1, float x2, float y2, bool precise)
{
    const SkeletonBox skeletal = TakeSkeletonBox(inst);
    if (skeletal == SkeletonBox::Missing) return false;
    CSprite* sprite = ShapeTestSprite(inst);
    if (!sprite) return false;
    if (!SegmentBoxMeets(inst, x1, y1, x2, y2)) return false;
    if (skeletal == SkeletonBox::Set)
        return !precise || inst->skeleton->CollideLine(SkeletonPose(inst), x1, y1, x2, y2);
    // The clipping below expects x1 to be the left end. Both coordinates are swapped so that each
    // end keeps its own y.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float right = inst->bboxRight + 1.0f;
    // The line is cut at the box's left side, with y moved along the slope. From (0, 0) to (10,
    // 10) with a left side at 4, the start becomes (4, 4).
    if (x1 < inst->bboxLeft && x2 != x1) {
        y1 += (inst->bboxLeft - x1) * (y2 - y1) / (x2 - x1);
        x1 = inst->bboxLeft;
    }
    // The same cut on the right: continuing with right = 8, y2 is 4 + 4 * 6 / 6 = 8. The first cut
    // can leave both ends at one x, hence the second guard against dividing by zero.
    if (x2 > right && x2 != x1) {
        y2 = y1 + (right - x1) * (y2 - y1) / (x2 - x1);
        x2 = right;
    }
    // Within the box's columns, the line misses if both ends lie above it or both lie below it.
    // The quad and mask tests then work on the clipped line.
    if (!((inst->bboxTop <= y1 || inst->bboxTop <= y2) &&
          (y1 < inst->bboxBottom + 1.0f || y2 < inst->bboxBottom + 1.0f)))
        return false;
    if (sprite->rotatedRect) {
        Vec quad[4];
        RotatedQuad(inst, sprite, quad);
        if (!QuadMeetsSegment(quad, {x1, y1}, {x2, y2})) return false;
    }
    if (precise && (inst->instanceFlags & INSTANCE_PRECISE_MASK))
        return sprite->PreciseCollisionLine(PlacementOf(inst, true), Round(x1), Round(y1), Round(x2), Round(y2));
    return true;
}

bool Instance_CollideEllipse(CInstance* inst, float x1, float y1, float x2, float y2, bool precise)
{
    const SkeletonBox skeletal = TakeSkeletonBox(inst);
    if (skeletal == SkeletonBox::Missing) return false;
    CSprite* sprite = ShapeTestSprite(inst);
    if (!sprite) return false;
    if (!SegmentBoxMeets(inst, x1, y1, x2, y2)) return false;
    if (skeletal == SkeletonBox::Set)
        return !precise || inst->skeleton->CollideEllipse(SkeletonPose(inst), x1, y1, x2, y2);
    const float rx1 = Round(x1), ry1 = Round(y1), rx2 = Round(x2), ry2 = Round(y2);
    // An ellipse that rounds to no width or height is handled as a rectangle; this also keeps hx
    // and hy above zero for the divisions below.
    if (rx1 == rx2 || ry1 == ry2) return Instance_CollideRectangle(inst, x1, y1, x2, y2, precise);
    const double cx = (double(rx1) + rx2) / 2, cy = (double(ry1) + ry2) / 2;
    const double hx = std::fabs(double(rx2) - rx1) / 2, hy = std::fabs(double(ry2) - ry1) / 2;
    const bool outsideX = cx < inst->bboxLeft || cx > inst->bboxRight;
    const bool outsideY = cy < inst->bboxTop || cy > inst->bboxBottom;
    // Only when the centre is diagonally off a corner can the two bounding boxes meet while the
    // ellipse misses. Beside, above or below the box, the earlier rejection is enough.
    if (outsideX && outsideY) {
        const double xs[2] = {std::trunc(inst->bboxLeft), std::trunc(inst->bboxRight)};
        const double ys[2] = {std::trunc(inst->bboxTop), std::trunc(inst->bboxBottom)};
        bool cornerInside = false;
        for (double cornerX : xs)
            for (double cornerY : ys) {
                // Offsets are measured in radii, so the ellipse is the unit circle. With half
                // sizes 10 and 5, a corner 8 across and 4 down gives 0.64 + 0.64 = 1.28 and is
                // outside.
                const double dx = (cornerX - cx) / hx, dy = (cornerY - cy) / hy;
                if (dx * dx + dy * dy <= 1.0) cornerInside = true;
            }
        if (!cornerInside) return false;
    }
    if (sprite->rotatedRect) {
        Vec quad[4];
        RotatedQuad(inst, sprite, quad);
        if (!QuadMeetsEllipse(quad, rx1, ry1, rx2, ry2)) return false;
    }
    if (precise && (inst->instanceFlags & INSTANCE_PRECISE_MASK))
        return sprite->PreciseCollisionEllipse(PlacementOf(inst, true), {rx1, ry1, rx2, ry2});
    return true;
}

// The test of an instance that collides by its skeleton's bounding polygons.
static bool CollideSkeleton(CInstance* inst, CInstance* other, bool precise)
{
    // The first instance must collide by a skeleton; the second may or may not, and None for it
    // leads to the sprite test at the end.
    const SkeletonBox mine = TakeSkeletonBox(inst), theirs = TakeSkeletonBox(other);
    if (mine == SkeletonBox::Missing || theirs == SkeletonBox::Missing) return false;
    // The skeletal boxes have just been refreshed, so this work remains only for an instance that
    // uses a sprite mask.
    if (inst->instanceFlags & INSTANCE_BBOX_DIRTY) Instance_ComputeBoundingBox(inst, true);
    if (other->instanceFlags & INSTANCE_BBOX_DIRTY) Instance_ComputeBoundingBox(other, true);
    if (other->bboxLeft >= inst->bboxRight + 1 || inst->bboxLeft >= other->bboxRight + 1 ||
        other->bboxTop >= inst->bboxBottom + 1 || inst->bboxTop >= other->bboxBottom + 1)
        return false;
    CSprite* theirSprite = MaskSprite(other);
    if (!theirSprite || !inst->skeleton) return false;
    const CSprite* mySprite = Sprite_Get(inst->spriteIndex);
    // Overlapping boxes settle it when no precision is asked for, or when neither sprite is
    // precise. One precise sprite is enough to go on to the polygons.
    if (!precise || !((mySprite && mySprite->precise) || theirSprite->precise)) return true;
    if (CSkeletonInstance* otherSkeleton = CollisionSkeleton(other))
        return inst->skeleton->CollideSkeleton(SkeletonPose(inst), otherSkeleton, SkeletonPose(other));
    // The other has no skeleton of its own, so the posed polygons are tested against its sprite
    // mask instead.
    return inst->skeleton->CollideSprite(SkeletonPose(inst), theirSprite, PlacementOf(other, false));
}

bool Instance_CollideInstance(CInstance* inst, CInstance* other, bool precise, bool updateBoxes)
{
    const ProfilerScope profile(kProfilePhase, kPhase_Collision_Instance);
    if (!other || other == inst) return false;
    if ((inst->instanceFlags | other->instanceFlags) & INSTANCE_DESTROYED) return false;
    // Skeletons come before the box update and ignore updateBoxes, as they are posed for every
    // test. The arguments are swapped in the second case so that the skeletal instance is always
    // first.
    if (CollisionSkeleton(inst)) return CollideSkeleton(inst, other, precise);
    if (CollisionSkeleton(other)) return CollideSkeleton(other, inst, precise);
    if (updateBoxes) {
        if (inst->instanceFlags & INSTANCE_BBOX_DIRTY) Instance_ComputeBoundingBox(inst, true);
        if (other->instanceFlags & INSTANCE_BBOX_DIRTY) Instance_ComputeBoundingBox(other, true);
    }
    // With integer boxes, 0..15 and 16..31 are neighbours and miss, while 0..15 and 15..31 share a
    // pixel and meet. Otherwise the small negative margin makes boxes overlap by slightly more
    // than a touch before they count.
    const float m = Collision_IntegerBoxes() ? 1.0f : -0.00001f;
    if (other->bboxLeft >= inst->bboxRight + m || inst->bboxLeft >= other->bboxRight + m ||
        other->bboxTop >= inst->bboxBottom + m || inst->bboxTop >= other->bboxBottom + m)
        return false;
    CSprite* mine = MaskSprite(inst);
    CSprite* theirs = MaskSprite(other);
    if (!mine || !theirs) return false;
    // One turned mask is enough to test both as quads, since RotatedQuad also serves an instance
    // at angle 0.
    if (mine->rotatedRect || theirs->rotatedRect) {
        Vec a[4], b[4];
        RotatedQuad(inst, mine, a);
        RotatedQuad(other, theirs, b);
        if (!QuadsOverlap(a, b)) return false;
    }
    // A single precise sprite sends the pair to the mask test. The choice of routine follows the
    // same integer box setting that gave the margin above.
    if (precise && (mine->precise || theirs->precise)) {
        const SpritePlacement a = PlacementOf(inst, false), b = PlacementOf(other, false);
        return Collision_IntegerBoxes() ? mine->PreciseCollision(a, theirs, b) : mine->PreciseCollisionCentred(a, theirs, b);
    }
    return true;
}
