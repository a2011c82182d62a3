// Bounding polygons of a posed skeleton and the point and segment tests on them.
#include <algorithm>
#include <cfloat>

#include "platform/skeleton/Skeleton.h"

// Collects the world-space polygons of the bounding boxes a skeleton currently shows, then answers
// point and segment queries on them. An update fills two parallel lists, so polygon i belongs to
// attachment i for i below count, and the queries walk just that range. They read what the last
// update stored, so a pose change shows up only after another update.
spSkeletonBounds* spSkeletonBounds_create() { return spNew<spSkeletonBounds>(); }

// The boxes in boundingBoxes are borrowed from the slots, so only the polygons are freed.
void spSkeletonBounds_dispose(spSkeletonBounds* bounds)
{
    if (!bounds) return;
    for (spPolygon* polygon : bounds->polygons) spDelete(polygon);
    spDelete(bounds);
}

void spSkeletonBounds_update(spSkeletonBounds* bounds, spSkeleton* skeleton, int updateAabb)
{
    bounds->boundingBoxes.clear();
    bounds->count = 0;
    // The box starts inverted so that the first vertex replaces all four limits.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (spSlot* slot : skeleton->slots) {
        if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
        auto* box = static_cast<spBoundingBoxAttachment*>(slot->attachment);
        // Polygons are kept between updates so their arrays are reused.
        if (size_t(bounds->count) == bounds->polygons.size()) bounds->polygons.push_back(spNew<spPolygon>());
        spPolygon* polygon = bounds->polygons[size_t(bounds->count++)];
        polygon->vertices.resize(size_t(box->worldVerticesLength));
        spVertexAttachment_computeWorldVertices(box, slot, 0, box->worldVerticesLength, polygon->vertices.data(), 0, 2);
        bounds->boundingBoxes.push_back(box);
        if (updateAabb) {
            for (size_t i = 0; i + 1 < polygon->vertices.size(); i += 2) {
                minX = std::min(minX, polygon->vertices[i]), maxX = std::max(maxX, polygon->vertices[i]);
                minY = std::min(minY, polygon->vertices[i + 1]), maxY = std::max(maxY, polygon->vertices[i + 1]);
            }
        }
    }
    // Without updateAabb the limits of an earlier update stay as they were.
    if (!updateAabb) return;
    // Still inverted means no vertex was seen. The box collapses to the origin, and
    // aabbContainsPoint then accepts only (0, 0).
    if (minX > maxX) minX = minY = maxX = maxY = 0;
    bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

int spSkeletonBounds_aabbContainsPoint(const spSkeletonBounds* bounds, float x, float y)
{
    return x >= bounds->minX && x <= bounds->maxX && y >= bounds->minY && y <= bounds->maxY;
}

int spPolygon_containsPoint(const spPolygon* polygon, float x, float y)
{
    const float* v = polygon->vertices.data();
    int n = polygon->count() / 2;
    bool inside = false;
    // j trails i and starts at the last vertex, which covers the closing edge.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
        // Counts edges crossed to the right of the point. The strict comparison gives a vertex
        // exactly at height y to one side only, and horizontal edges fail it, so yj - yi is never
        // zero here. In the square (0,0) to (4,4), the point (2,2) crosses only the edge at x = 4
        // and is inside.
        if ((yi < y) != (yj < y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) inside = !inside;
    }
    return inside;
}

int spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2)
{
    const float* v = polygon->vertices.data();
    int n = polygon->count() / 2;
    float dx = x2 - x1, dy = y2 - y1;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        float ax = v[2 * j], ay = v[2 * j + 1], bx = v[2 * i], by = v[2 * i + 1];
        float ex = bx - ax, ey = by - ay;
        float denom = dx * ey - dy * ex;
        if (denom == 0) continue; // parallel
        // t is the position along the segment and u along the edge. For (0,1)-(4,1) against the
        // edge (2,0)-(2,2), denom is 8 and both are 0.5. Touching an end counts as a hit.
        float t = ((ax - x1) * ey - (ay - y1) * ex) / denom;
        float u = ((ax - x1) * dy - (ay - y1) * dx) / denom;
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return 1;
    }
    return 0;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y)
{
    // Stops at count, since polygons past it are left over from earlier updates.
    for (int i = 0; i < bounds->count; ++i)
        if (spPolygon_containsPoint(bounds->polygons[size_t(i)], x, y)) return bounds->boundingBoxes[size_t(i)];
    return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1,
                                                            float x2, float y2)
{
    for (int i = 0; i < bounds->count; ++i)
        if (spPolygon_intersectsSegment(bounds->polygons[size_t(i)], x1, y1, x2, y2))
            return bounds->boundingBoxes[size_t(i)];
    return nullptr;
}
