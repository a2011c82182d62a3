// Triangles clipped by the polygon of a clipping attachment, from its slot to its end slot.
#include <algorithm>

#include "platform/skeleton/Skeleton.h"

namespace {

// Cuts textured triangles down to the part inside a convex polygon. Starting a clip turns the
// attachment's world vertices into a counter-clockwise hull, and each batch of triangles is then
// trimmed edge by edge against it. The results sit in the clipping object until the next batch or
// the end of the clip, so they have to be read before either. One clip can be active at a time.
struct Point {
    float x, y;
};

// Twice the signed area of o, a, b: positive when b lies to the left of the line from o to a. For
// (0,0), (1,0), (0,1) it is 1.
float Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Counter-clockwise hull (positive area), by the monotone chain.
void ConvexHull(const float* xy, int n, spVector<float>& out)
{
    spVector<Point> points;
    for (int i = 0; i < n; ++i) points.push_back({xy[2 * i], xy[2 * i + 1]});
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    spVector<Point> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // lower keeps the way back from popping the finished lower chain. The rightmost point is
    // already in the hull, so the loop begins one before it.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    if (k > 1) --k; // the last point repeats the first
    out.clear();
    for (size_t i = 0; i < k; ++i) out.push_back(hull[i].x), out.push_back(hull[i].y);
}

// Carries texture coordinates with the position, so a cut interpolates both by the same factor.
struct ClipVertex {
    float x, y, u, v;
};

} // namespace

spSkeletonClipping* spSkeletonClipping_create() { return spNew<spSkeletonClipping>(); }

void spSkeletonClipping_dispose(spSkeletonClipping* clipping) { spDelete(clipping); }

// Returns the number of hull vertices, or 0 if no clip was started: one is already active, clip is
// null, or it has fewer than three vertices. An active clip is left untouched.
int spSkeletonClipping_clipStart(spSkeletonClipping* clipping, spSlot* slot, spClippingAttachment* clip)
{
    if (clipping->clipAttachment || !clip) return 0;
    int n = clip->worldVerticesLength;
    if (n < 6) return 0;
    spVector<float> world(static_cast<size_t>(n));
    spVertexAttachment_computeWorldVertices(clip, slot, 0, n, world.data(), 0, 2);
    ConvexHull(world.data(), n / 2, clipping->clippingPolygon);
    // Points on one line, such as (0,0), (1,1), (2,2), leave a hull of two points, or four floats.
    if (clipping->clippingPolygon.size() < 6) return 0; // degenerate: nothing to clip by
    clipping->clipAttachment = clip;
    return int(clipping->clippingPolygon.size() / 2);
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* clipping, spSlot* slot)
{
    // endSlot is setup data, so it is compared with the slot's data and not with the slot itself.
    if (clipping->clipAttachment && clipping->clipAttachment->endSlot == slot->data)
        spSkeletonClipping_clipEnd2(clipping);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* clipping)
{
    // A null clipAttachment is what lets the next clipStart succeed.
    clipping->clipAttachment = nullptr;
    clipping->clippingPolygon.clear();
    clipping->clippedVertices.clear();
    clipping->clippedUVs.clear();
    clipping->clippedTriangles.clear();
}

int spSkeletonClipping_isClipping(const spSkeletonClipping* clipping) { return clipping->clipAttachment != nullptr; }

// Vertices and uvs are both stepped by stride, counted in floats, so they may point into one
// interleaved array. An empty clip polygon has no edges, and triangles then pass through uncut.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* clipping, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride)
{
    clipping->clippedVertices.clear();
    clipping->clippedUVs.clear();
    clipping->clippedTriangles.clear();
    const spVector<float>& poly = clipping->clippingPolygon;
    size_t edges = poly.size() / 2;
    if (stride < 2) stride = 2;
    int vertexCount = verticesLength / stride;
    spVector<ClipVertex> input, output;
    for (int t = 0; t + 2 < trianglesLength; t += 3) {
        input.clear();
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            int i = triangles[t + k];
            // A triangle with an index past the vertex array is skipped whole; the rest still go
            // through.
            if (i >= vertexCount) {
                valid = false;
                break;
            }
            const float* p = vertices + i * stride;
            const float* uv = uvs + i * stride;
            input.push_back({p[0], p[1], uv[0], uv[1]});
        }
        if (!valid) continue;
        // Keep the triangle's winding out of the inside test: make it counter-clockwise.
        if (Cross({input[0].x, input[0].y}, {input[1].x, input[1].y}, {input[2].x, input[2].y}) < 0)
            std::swap(input[1], input[2]);
        // Every edge trims what the previous one left, and an emptied triangle ends the loop
        // early.
        for (size_t e = 0; e < edges && !input.empty(); ++e) {
            Point a{poly[2 * e], poly[2 * e + 1]};
            // The modulo joins the last vertex to the first: with 8 floats and e = 3 the indices 8
            // and 9 become 0 and 1.
            Point b{poly[(2 * e + 2) % poly.size()], poly[(2 * e + 3) % poly.size()]};
            output.clear();
            for (size_t i = 0; i < input.size(); ++i) {
                const ClipVertex& cur = input[i];
                const ClipVertex& prev = input[(i + input.size() - 1) % input.size()];
                float dc = Cross(a, b, {cur.x, cur.y}), dp = Cross(a, b, {prev.x, prev.y});
                if ((dc >= 0) != (dp >= 0)) {
                    // The signs differ, so dp - dc is not zero. With dp = -1 and dc = 3, s is
                    // 0.25, a quarter of the way from prev to cur. The crossing goes in before cur
                    // to keep the vertices in order.
                    float s = dp / (dp - dc);
                    output.push_back({prev.x + (cur.x - prev.x) * s, prev.y + (cur.y - prev.y) * s,
                                      prev.u + (cur.u - prev.u) * s, prev.v + (cur.v - prev.v) * s});
                }
                if (dc >= 0) output.push_back(cur);
            }
            std::swap(input, output);
        }
        if (input.size() < 3) continue;
        // Each surviving piece gets vertices of its own, and base is the index of its first.
        size_t base = clipping->clippedVertices.size() / 2;
        if (base + input.size() > 65535) break; // indices are 16-bit
        for (const ClipVertex& v : input) {
            clipping->clippedVertices.push_back(v.x), clipping->clippedVertices.push_back(v.y);
            clipping->clippedUVs.push_back(v.u), clipping->clippedUVs.push_back(v.v);
        }
        // The piece is convex, so a fan from its first vertex covers it: five vertices give three
        // triangles.
        for (size_t k = 1; k + 1 < input.size(); ++k) {
            clipping->clippedTriangles.push_back((unsigned short)base);
            clipping->clippedTriangles.push_back((unsigned short)(base + k));
            clipping->clippedTriangles.push_back((unsigned short)(base + k + 1));
        }
    }
}
