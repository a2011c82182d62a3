/*
 * Checks hit testing against bounding boxes and the clipping of triangles by clip attachments. The
 * fixture poses the skeleton and gathers its bounds before each test; after any later change to
 * the pose or attachments, world transforms have to be updated first and the bounds second.
 * Clipping follows a start, clip, end cycle, and a new clip can start only after the previous one
 * has ended. Clipped shapes are compared by area, which doesn't depend on how the clipper splits
 * them into triangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/Skeleton/SkeletonFixture.h"

namespace {

using namespace skeleton_test;

struct SkeletonBoundsTest : ::testing::Test {
    Loaded loaded;
    SkeletonPtr skeleton{spSkeleton_create(loaded.data.get())};
    spSkeletonBounds* bounds = spSkeletonBounds_create();

    void SetUp() override
    {
        // The bounds are computed from world transforms, so these have to be current first.
        spSkeleton_updateWorldTransform(skeleton.get());
        // The last argument asks for the overall min and max as well as the polygons.
        spSkeletonBounds_update(bounds, skeleton.get(), 1);
    }
    void TearDown() override { spSkeletonBounds_dispose(bounds); }
};

TEST_F(SkeletonBoundsTest, PointsAndSegmentsAgainstAConcaveBox)
{
    // The box is a U: 10 by 10 with a notch from (4, 4) up to the top edge between x 4 and 6.
    ASSERT_EQ(bounds->count, 1);
    const spBoundingBoxAttachment* box = bounds->boundingBoxes[0];
    EXPECT_STREQ(box->name.c_str(), "box");
    // Eight corners with two floats each: four for the square and four for the notch.
    EXPECT_EQ(bounds->polygons[0]->count(), 16);
    EXPECT_NEAR(bounds->minX, 0, 1e-5);
    EXPECT_NEAR(bounds->minY, 0, 1e-5);
    EXPECT_NEAR(bounds->maxX, 10, 1e-5);
    EXPECT_NEAR(bounds->maxY, 10, 1e-5);

    // (5, 2) is under the notch and so inside, while (5, 8) is in the notch: within the overall
    // rectangle but outside the polygon.
    const struct {
        float x, y;
        bool inside;
    } points[] = {{2, 2, true}, {8, 8, true}, {5, 2, true}, {5, 8, false}, {20, 20, false}, {-1, 5, false}};
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, p.x, p.y), p.inside ? box : nullptr);
    }
    EXPECT_TRUE(spSkeletonBounds_aabbContainsPoint(bounds, 5, 8)); // the box holds the notch

    // The test is about crossing an edge, not about overlap, so a segment lying wholly inside the
    // polygon reports nothing.
    const struct {
        float x1, y1, x2, y2;
        bool crosses;
    } segments[] = {
        {-5, 2, 5, 2, true},    // in through the left edge
        {5, 8, 5, 2, true},     // from the notch through its floor
        {1, 1, 2, 2, false},    // wholly inside crosses no edge
        {20, 20, 30, 30, false}, // wholly outside
        {4.5f, 9, 5.5f, 9, false}, // inside the notch
    };
    for (const auto& s : segments) {
        SCOPED_TRACE(::testing::Message() << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2);
        EXPECT_EQ(spSkeletonBounds_intersectsSegment(bounds, s.x1, s.y1, s.x2, s.y2), s.crosses ? box : nullptr);
    }
}

TEST_F(SkeletonBoundsTest, BoundsFollowThePoseAndShownAttachments)
{
    // A quarter turn about (100, 0) sends a box point (x, y) to (100 - y, x), so the box now
    // covers x 90 to 100 and y 0 to 10.
    skeleton->x = 100;
    skeleton->root->rotation = 90;
    spSkeleton_updateWorldTransform(skeleton.get());
    spSkeletonBounds_update(bounds, skeleton.get(), 1);
    EXPECT_NEAR(bounds->minX, 90, 1e-4);
    EXPECT_NEAR(bounds->maxX, 100, 1e-4);
    EXPECT_NEAR(bounds->maxY, 10, 1e-4);
    // A slot showing nothing contributes no box. With none left, the count drops to 0 and the
    // limits return to 0 instead of keeping the old pose.
    spSlot_setAttachment(spSkeleton_findSlot(skeleton.get(), "hitbox"), nullptr);
    spSkeletonBounds_update(bounds, skeleton.get(), 1);
    EXPECT_EQ(bounds->count, 0);
    EXPECT_EQ(spSkeletonBounds_containsPoint(bounds, 95, 5), nullptr);
    EXPECT_EQ(bounds->maxX, 0);
}

// Sums half the absolute cross product of two sides of each triangle, so winding doesn't matter:
// (0, 0), (10, 0), (0, 10) gives 100 / 2 = 50. Without triangles it returns 0.
float Area(const spSkeletonClipping* clipping)
{
    const spVector<float>& v = clipping->clippedVertices;
    const spVector<unsigned short>& t = clipping->clippedTriangles;
    float area = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        float ax = v[2 * t[i]], ay = v[2 * t[i] + 1], bx = v[2 * t[i + 1]], by = v[2 * t[i + 1] + 1];
        float cx = v[2 * t[i + 2]], cy = v[2 * t[i + 2] + 1];
        area += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
    }
    return area;
}

TEST_F(SkeletonBoundsTest, TrianglesClippedByConvexAndConcavePolygonsKeepTheirArea)
{
    spSkeletonClipping* clipping = spSkeletonClipping_create();
    spSlot* clipSlot = spSkeleton_findSlot(skeleton.get(), "clip");
    spSlot* hitbox = spSkeleton_findSlot(skeleton.get(), "hitbox");
    auto* square = static_cast<spClippingAttachment*>(clipSlot->attachment);
    // The U-shaped box as a clip polygon clips by its hull, the same 10 by 10 square.
    spClippingAttachment concave;
    concave.vertices = static_cast<spVertexAttachment*>(hitbox->attachment)->vertices;
    // Counted in floats, not points: 8 corners times 2.
    concave.worldVerticesLength = 16;
    // "half out to the left" has area 100 and loses the half with x below 0. "corner out" keeps
    // only the 5 by 5 square from (5, 5) to (10, 10), since its slanted side, x + y = 25, passes
    // beyond that corner.
    const struct {
        const char* name;
        float xy[6];
        float area;
    } rows[] = {
        {"inside", {1, 1, 9, 1, 1, 9}, 32},
        {"clockwise inside", {1, 1, 1, 9, 9, 1}, 32},
        {"half out to the left", {-10, 0, 10, 0, 0, 10}, 50},
        {"corner out", {5, 5, 20, 5, 5, 20}, 25},
        {"covers the square", {-100, -100, 100, -100, 0, 100}, 100},
        {"outside", {20, 20, 30, 20, 20, 30}, 0},
    };
    for (spClippingAttachment* clip : {square, &concave}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // The slot passed along supplies the bone that places the polygon, so each clip goes
            // with the slot its vertices belong to.
            ASSERT_GT(spSkeletonClipping_clipStart(clipping, clip == square ? clipSlot : hitbox, clip), 0);
            // Four corners for both clips: the hull of the U drops the four points of its notch.
            EXPECT_EQ(clipping->clippingPolygon.size(), 8u);
            const float uvs[6] = {0, 0, 1, 0, 0, 1};
            const unsigned short triangle[3] = {0, 1, 2};
            spSkeletonClipping_clipTriangles(clipping, row.xy, 6, triangle, 3, uvs, 2);
            EXPECT_NEAR(Area(clipping), row.area, 1e-3);
            // Each output position has its own texture coordinate pair, including the points made
            // by cutting.
            EXPECT_EQ(clipping->clippedUVs.size(), clipping->clippedVertices.size());
            // Ends the clip so that the next row can start one; clipStart refuses while a clip is
            // active.
            spSkeletonClipping_clipEnd2(clipping);
        }
    }
    // UVs follow the cut: the midpoint of an edge gets the midpoint of its texture coordinates.
    spSkeletonClipping_clipStart(clipping, clipSlot, square);
    // The bottom edge runs from x -10 to 10 and is cut at x 0, halfway, so u goes from 0 to 1 and
    // must be 0.5 there, with v still 0.
    const float wide[6] = {-10, 0, 10, 0, -10, 10};
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    const unsigned short triangle[3] = {0, 1, 2};
    spSkeletonClipping_clipTriangles(clipping, wide, 6, triangle, 3, uvs, 2);
    bool foundMid = false;
    for (size_t i = 0; i < clipping->clippedVertices.size(); i += 2)
        if (std::fabs(clipping->clippedVertices[i]) < 1e-4 && std::fabs(clipping->clippedVertices[i + 1]) < 1e-4)
            foundMid = std::fabs(clipping->clippedUVs[i] - 0.5f) < 1e-4 && std::fabs(clipping->clippedUVs[i + 1]) < 1e-4;
    EXPECT_TRUE(foundMid);
    spSkeletonClipping_clipEnd2(clipping);
    spSkeletonClipping_dispose(clipping);
}

TEST_F(SkeletonBoundsTest, ClippingRunsFromTheClipSlotToItsEndSlot)
{
    spSkeletonClipping* clipping = spSkeletonClipping_create();
    std::string clipped;
    // Mirrors a renderer's loop: start a clip at a clip slot, draw the others clipped while one is
    // active, then tell the clipper that the slot is done.
    for (spSlot* slot : skeleton->drawOrder) {
        if (slot->attachment && slot->attachment->type == SP_ATTACHMENT_CLIPPING)
            spSkeletonClipping_clipStart(clipping, slot, static_cast<spClippingAttachment*>(slot->attachment));
        else if (spSkeletonClipping_isClipping(clipping))
            clipped += std::string(slot->data->name.c_str()) + " ";
        // Comes after the slot is drawn, so the slot that ends the clip is itself still clipped.
        // Calling it first would lose that slot from the list.
        spSkeletonClipping_clipEnd(clipping, slot);
    }
    EXPECT_EQ(clipped, "body arm ");
    EXPECT_FALSE(spSkeletonClipping_isClipping(clipping));

    // Without an end slot the clip lasts until clipEnd2.
    auto* clip = static_cast<spClippingAttachment*>(skeleton->slots[0]->attachment);
    // Alters the loaded data, which is harmless to other tests because each one builds its own
    // fixture.
    clip->endSlot = nullptr;
    spSkeletonClipping_clipStart(clipping, skeleton->slots[0], clip);
    for (spSlot* slot : skeleton->drawOrder) spSkeletonClipping_clipEnd(clipping, slot);
    EXPECT_TRUE(spSkeletonClipping_isClipping(clipping));
    // The refused start returns 0 and leaves the running clip active until clipEnd2.
    EXPECT_EQ(spSkeletonClipping_clipStart(clipping, skeleton->slots[0], clip), 0); // one clip at a time
    spSkeletonClipping_clipEnd2(clipping);
    EXPECT_FALSE(spSkeletonClipping_isClipping(clipping));
    spSkeletonClipping_dispose(clipping);
}

} // namespace
