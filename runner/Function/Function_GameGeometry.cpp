// The pure geometry tests of the "Game.." group.
#include <algorithm>
#include <cmath>
#include <utility>

#include "runner/Function/Function_Game.h"

namespace {
struct Vec {
    float x, y;
};

// All four edges count as inside. The bounds must be ordered: with x1 > x2 or y1 > y2 no point can
// pass.
bool InBox(float px, float py, float x1, float y1, float x2, float y2)
{
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

void Order(float& a, float& b)
{
    if (a > b) std::swap(a, b);
}

// A horizontal segment (y, xa..xb) and a vertical one (x, ya..yb), ends included.
bool Cross(float y, float xa, float xb, float x, float ya, float yb)
{
    return xa <= x && x <= xb && ya <= y && y <= yb;
}

// Gives the interval the shape covers along the axis. The axis isn't normalised, so only intervals
// taken on the same axis can be compared. The first point seeds both ends, so n must be at least
// 1.
void Project(const Vec* points, int n, Vec axis, float* lo, float* hi)
{
    *lo = *hi = points[0].x * axis.x + points[0].y * axis.y;
    for (int i = 1; i < n; ++i) {
        const float d = points[i].x * axis.x + points[i].y * axis.y;
        *lo = std::min(*lo, d);
        *hi = std::max(*hi, d);
    }
}
}  // namespace

// The corners aren't sorted here, unlike in Geometry_RectangleInRectangle, so a rectangle given
// with reversed corners yields 0.
int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    return InBox(px, py, x1, y1, x2, y2) ? 1 : 0;
}

int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // Solves q = v * v1 + u * v2 from corner 1 through dot products, so the winding doesn't
    // matter. For corners (0,0), (4,0), (0,4) and point (1,1), u and v are both 0.25 and the
    // result is 1.
    const float v1x = x2 - x1, v1y = y2 - y1, v2x = x3 - x1, v2y = y3 - y1;
    const float qx = px - x1, qy = py - y1;
    const float d11 = v1x * v1x + v1y * v1y, d22 = v2x * v2x + v2y * v2y, d12 = v1x * v2x + v1y * v2y;
    const float p1 = qx * v1x + qy * v1y, p2 = qx * v2x + qy * v2y;
    const float denominator = d11 * d22 - d12 * d12;
    // Corners on one line span no area, and the division below would have no answer.
    if (denominator == 0.0f) return 0;
    const float k = 1.0f / denominator;
    const float u = (d11 * p2 - p1 * d12) * k;
    const float v = (p1 * d22 - p2 * d12) * k;
    // The two edges that meet at corner 1 count as inside, but the edge opposite doesn't: (2,2) in
    // the triangle above gives u + v = 1 and so 0.
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f ? 1 : 0;
}

int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float radius)
{
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(dx * dx + dy * dy) <= radius ? 1 : 0;
}

int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2)
{
    Order(sx1, sx2);
    Order(sy1, sy2);
    Order(dx1, dx2);
    Order(dy1, dy2);
    const int inside = int(InBox(sx1, sy1, dx1, dy1, dx2, dy2)) + int(InBox(sx2, sy1, dx1, dy1, dx2, dy2)) +
                       int(InBox(sx1, sy2, dx1, dy1, dx2, dy2)) + int(InBox(sx2, sy2, dx1, dy1, dx2, dy2));
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    // No corner of the first lies in the second, but the second may still lie inside the first.
    if (InBox(dx1, dy1, sx1, sy1, sx2, sy2) || InBox(dx2, dy1, sx1, sy1, sx2, sy2) ||
        InBox(dx1, dy2, sx1, sy1, sx2, sy2) || InBox(dx2, dy2, sx1, sy1, sx2, sy2))
        return 2;
    // Two bars can cross with no corner inside either. With (0,4)-(10,6) and (4,0)-(6,10), the
    // edge y = 4 meets the edge x = 4.
    for (float hy : {sy1, sy2})
        for (float vx : {dx1, dx2})
            if (Cross(hy, sx1, sx2, vx, dy1, dy2)) return 2;
    for (float hy : {dy1, dy2})
        for (float vx : {sx1, sx2})
            if (Cross(hy, dx1, dx2, vx, sy1, sy2)) return 2;
    return 0;
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2,
                                     float y2, float x3, float y3)
{
    const Vec rect[4] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
    int inside = 0;
    for (const Vec& c : rect) inside += Geometry_PointInTriangle(c.x, c.y, x1, y1, x2, y2, x3, y3);
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    const Vec tri[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    // The rectangle's two edge directions, then a perpendicular to each triangle edge. Convex
    // shapes are apart exactly when one of these axes separates them.
    const Vec axes[5] = {{1.0f, 0.0f},
                         {0.0f, 1.0f},
                         {y2 - y1, x1 - x2},
                         {y3 - y2, x2 - x3},
                         {y1 - y3, x3 - x1}};
    for (const Vec& axis : axes) {
        float rlo, rhi, tlo, thi;
        Project(rect, 4, axis, &rlo, &rhi);
        Project(tri, 3, axis, &tlo, &thi);
        // Touching intervals count as apart.
        if (rhi <= tlo || rlo >= thi) return 0;
    }
    return 2;
}

int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float radius)
{
    // Clamping the centre gives the rectangle's nearest point, provided sx1 <= sx2 and sy1 <= sy2.
    // For (0,0)-(10,10) and centre (13,5) it is (10,5), so radius 4 reaches it: 9 <= 16.
    const float nx = std::min(sx2, std::max(sx1, cx)), ny = std::min(sy2, std::max(sy1, cy));
    const float r2 = radius * radius;
    auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    if (d2(nx, ny) > r2) return 0;
    // A circle is convex, so four corners inside put the whole rectangle inside.
    if (d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx1, sy2) <= r2 && d2(sx2, sy2) <= r2) return 1;
    return 2;
}
