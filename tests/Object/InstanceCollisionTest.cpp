// Instance bounding boxes and the collision tests against points, rectangles, lines, ellipses
// and other instances, with float and integer boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Sprite/NineSlice.h"
#include "tests/Object/InstanceCollisionFixture.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"

namespace {

// Places instances of small square sprites, computes their bounding boxes and checks the answers
// of the collision functions against values worked out by hand. Boxes come in two kinds, chosen by
// SetIntegerBoxes: float boxes end at an exclusive edge, integer boxes at their last pixel. The
// choice has to be made before a box is computed, because a box is kept until its instance is
// marked dirty. Code that writes a position directly must therefore set INSTANCE_BBOX_DIRTY
// itself, as Make does for new instances.
class InstanceCollisionTest : public InstanceCollisionFixture {};

// The sprite is a square of the given size with its origin at (ox, oy); the last four numbers are
// the expected box.
struct BoxCase {
    const char* name;
    bool integer;
    float x, y, xscale, yscale, angle;
    int32_t size, ox, oy;
    float left, top, right, bottom;
};

TEST_F(InstanceCollisionTest, BoundingBoxTable)
{
    // The diagonal of a 10 x 10 square, about 14.14. Turned by 45 degrees around its top-left
    // corner, the square reaches that far to the right and half as far, 7.07, up and down.
    const float r45 = 10.0f * std::sqrt(2.0f);
    // Scaling works around the origin: at x = 100 with scale 2 the 16 pixels left of the origin
    // become 32, which gives 68 to 132. The integer rows are the float edges rounded, with right
    // and bottom then one less: -5.6 and 26.4 become -6 and 25, and the eighth turn's 14.14
    // becomes 13.
    const BoxCase cases[] = {
        {"centred origin, float", false, 100, 50, 1, 1, 0, 32, 16, 16, 84, 34, 116, 66},
        {"centred origin, integer", true, 100, 50, 1, 1, 0, 32, 16, 16, 84, 34, 115, 65},
        {"scaled", false, 100, 50, 2, 0.5f, 0, 32, 16, 16, 68, 42, 132, 58},
        {"mirrored x is put in order", false, 100, 50, -1, 1, 0, 32, 16, 16, 84, 34, 116, 66},
        {"mirrored x, integer", true, 100, 50, -1, 1, 0, 32, 16, 16, 84, 34, 115, 65},
        {"fractional position, float", false, 10.4f, 0, 1, 1, 0, 32, 16, 0, -5.6f, 0, 26.4f, 32},
        {"fractional position, integer", true, 10.4f, 0, 1, 1, 0, 32, 16, 0, -6, 0, 25, 31},
        {"quarter turn", false, 100, 50, 1, 1, 90, 32, 16, 16, 84, 34, 116, 66},
        {"eighth turn, float", false, 0, 0, 1, 1, 45, 10, 0, 0, 0, -r45 / 2, r45, r45 / 2},
        {"eighth turn, integer", true, 0, 0, 1, 1, 45, 10, 0, 0, 0, -7, 13, 6},
        {"half turn", false, 0, 0, 1, 1, 180, 10, 0, 0, -10, -10, 0, 0},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetIntegerBoxes(c.integer);
        const int32_t sprite = AddSprite(Square(c.size, c.ox, c.oy));
        CInstance* i = Make(0, c.x, c.y, sprite);
        i->imageXScale = c.xscale;
        i->imageYScale = c.yscale;
        i->imageAngle = c.angle;
        i->Compute_BoundingBox(false);
        // A tolerance is needed because the turned boxes go through sines and cosines in float.
        EXPECT_NEAR(i->bboxLeft, c.left, 1e-4);
        EXPECT_NEAR(i->bboxTop, c.top, 1e-4);
        EXPECT_NEAR(i->bboxRight, c.right, 1e-4);
        EXPECT_NEAR(i->bboxBottom, c.bottom, 1e-4);
        // Computing the box also clears the mark, so later tests can reuse it.
        EXPECT_FALSE(i->instanceFlags & INSTANCE_BBOX_DIRTY);
    }
}

// The box is the sprite's box for the instance's scales, so enabled nine-slice borders keep
// their width and only the middle stretches. A 32 x 32 sprite boxed 4..27, borders of 8, drawn
// twice as wide at (100, 50).
TEST_F(InstanceCollisionTest, EnabledNineSliceBordersStretchOnlyTheMiddleOfTheBox)
{
    // The sprite's box runs from 4 to 28, as its last pixel is 27. Without nine-slice both edges
    // double: 100 + 8 = 108 and 100 + 56 = 156. With it the margins of 4 stay as they are within
    // the doubled width of 64: 104 and 164 - 4 = 160. The height is not scaled, so top and bottom
    // are the same in both float rows.
    const struct {
        const char* name;
        bool enabled, integer;
        float left, top, right, bottom;
    } cases[] = {
        {"nine-slice off", false, false, 108, 54, 156, 78},
        {"nine-slice on", true, false, 104, 54, 160, 78},
        {"nine-slice on, integer", true, true, 104, 54, 159, 77},
    };
    const int32_t sprite = AddSprite(Square(32));
    CSprite* s = Sprite_Get(sprite);
    s->bbox[0] = s->bbox[1] = 4;
    s->bbox[2] = s->bbox[3] = 27;
    CNineSliceData* n = new CNineSliceData();
    n->left = n->top = n->right = n->bottom = 8;
    s->SetNineSlice(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sprite keeps using this same object, so switching it here changes the next box
        // without setting the nine-slice again.
        n->enabled = c.enabled;
        SetIntegerBoxes(c.integer);
        CInstance* i = Make(0, 100, 50, sprite);
        i->imageXScale = 2;
        i->Compute_BoundingBox(false);
        EXPECT_NEAR(i->bboxLeft, c.left, 1e-4);
        EXPECT_NEAR(i->bboxTop, c.top, 1e-4);
        EXPECT_NEAR(i->bboxRight, c.right, 1e-4);
        EXPECT_NEAR(i->bboxBottom, c.bottom, 1e-4);
        // A point in the stretched right border collides only with the stretched box.
        EXPECT_EQ(Instance_CollidePoint(i, 158, 60, false), c.enabled);
    }
    s->SetNineSlice(nullptr);
}

TEST_F(InstanceCollisionTest, MaskSpriteDecidesTheBoxAndThePreciseFlag)
{
    SpriteShape precise = Square(10);
    precise.precise = true;
    const int32_t mask = AddSprite(precise);

    CInstance* i = Make(0, 5, 6, 0);
    i->maskIndex = mask;
    i->Compute_BoundingBox(false);
    // 5 + 10 from the mask; the instance's own 32-pixel sprite would have given 37.
    EXPECT_FLOAT_EQ(i->bboxRight, 15.0f);
    EXPECT_TRUE(i->instanceFlags & INSTANCE_PRECISE_MASK);

    // No mask and no sprite: the point box, and the precise flag goes.
    i->maskIndex = -1;
    // The mask is already unset, so removing the sprite leaves nothing to take a size from, and
    // all four edges fall on the position.
    i->spriteIndex = -1;
    i->Compute_BoundingBox(false);
    EXPECT_EQ(i->bboxLeft, 5.0f);
    EXPECT_EQ(i->bboxRight, 5.0f);
    EXPECT_EQ(i->bboxTop, 6.0f);
    EXPECT_EQ(i->bboxBottom, 6.0f);
    EXPECT_FALSE(i->instanceFlags & INSTANCE_PRECISE_MASK);
    // Nothing collides with an instance that has no mask sprite, even at its point.
    EXPECT_FALSE(Instance_CollidePoint(i, 5, 6, false));
}

// Both instances use the 32 x 32 sprite at y = 0, the first at x = 0 and the second at otherX.
struct PairCase {
    const char* name;
    bool integer;
    float otherX;
    bool collides;
};

TEST_F(InstanceCollisionTest, InstanceAgainstInstanceEdges)
{
    // Float boxes: [0, 32) and [x, x + 32); integer boxes: [0, 31] and [x, x + 31].
    const PairCase cases[] = {
        {"float boxes touching at an edge", false, 32, false},
        {"float boxes sharing one pixel", false, 31, true},
        {"float boxes a hair apart overlap", false, 31.99f, true},
        {"integer boxes sharing their edge column", true, 31, true},
        {"integer boxes side by side", true, 32, false},
        {"far apart", false, 100, false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetIntegerBoxes(c.integer);
        CInstance* a = Make(0, 0, 0);
        CInstance* b = Make(0, c.otherX, 0);
        // Both directions are asked because the answer must not depend on which instance does the
        // testing. The arguments ask for no precise masks and for fresh boxes.
        EXPECT_EQ(a->Collision_Instance(b, false, true), c.collides);
        EXPECT_EQ(b->Collision_Instance(a, false, true), c.collides);
    }
}

TEST_F(InstanceCollisionTest, InstanceAgainstInstanceRefusals)
{
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(0, 4, 4);
    // The same pair does collide at first, so each refusal below comes from the one thing that was
    // changed.
    EXPECT_TRUE(a->Collision_Instance(b, true, true));
    EXPECT_FALSE(a->Collision_Instance(a, true, true));
    EXPECT_FALSE(a->Collision_Instance(nullptr, true, true));

    // Boxes are only recomputed when asked.
    b->SetPosition(100, 100);
    // The mark alone does not move the box. The first call still sees b at (4, 4) and hits; the
    // second may recompute, finds it at (100, 100) and misses.
    b->instanceFlags |= INSTANCE_BBOX_DIRTY;
    EXPECT_TRUE(a->Collision_Instance(b, true, false));
    EXPECT_FALSE(a->Collision_Instance(b, true, true));

    // Back in its overlapping place, b can only be refused for being destroyed.
    b->SetPosition(4, 4);
    b->instanceFlags |= INSTANCE_DESTROYED | INSTANCE_BBOX_DIRTY;
    EXPECT_FALSE(a->Collision_Instance(b, true, true));
    EXPECT_FALSE(b->Collision_Instance(a, true, true));

    // A sprite without frames cannot collide.
    SpriteShape empty = Square(32);
    empty.frameCount = 0;
    CInstance* c = Make(0, 0, 0, AddSprite(empty));
    EXPECT_FALSE(a->Collision_Instance(c, false, true));
}

TEST_F(InstanceCollisionTest, PreciseMasksDecideWhenAsked)
{
    // A 4 x 4 sprite whose only solid pixel is its top-left one.
    SpriteShape dot = Square(4);
    dot.precise = true;
    // The mask holds one byte per pixel, row by row, so 16 entries cover the 4 x 4 sprite and
    // entry 0 is the top-left pixel.
    dot.mask.assign(16, 0);
    dot.mask[0] = 1;
    const int32_t sprite = AddSprite(dot);
    CInstance* a = Make(0, 0, 0, sprite);
    // The boxes 0..4 and 2..6 overlap, but the solid pixels lie at (0, 0) and (2, 2) and never
    // meet.
    CInstance* b = Make(0, 2, 2, sprite);
    // Its box, -2..2, covers a's solid pixel at (0, 0) and ends just before b's at (2, 2).
    CInstance* c = Make(0, -2, -2, AddSprite(Square(4)));  // full box, not precise

    EXPECT_TRUE(a->Collision_Instance(b, false, true));
    EXPECT_FALSE(a->Collision_Instance(b, true, true));
    // The plain sprite fills its box, and its box holds a's solid pixel.
    EXPECT_TRUE(a->Collision_Instance(c, true, true));
    EXPECT_TRUE(c->Collision_Instance(a, true, true));
    EXPECT_FALSE(b->Collision_Instance(c, true, true));

    // The precise answer depends on the pixel under the point: (0.4, 0.2) falls in the solid one,
    // (2, 2) in an empty one that only the box test accepts.
    EXPECT_TRUE(Instance_CollidePoint(a, 0.4f, 0.2f, true));
    EXPECT_FALSE(Instance_CollidePoint(a, 2, 2, true));
    EXPECT_TRUE(Instance_CollidePoint(a, 2, 2, false));
    EXPECT_FALSE(Instance_CollideRectangle(a, 1, 1, 3, 3, true));
    EXPECT_TRUE(Instance_CollideRectangle(a, -3, -3, 0, 0, true));
    // This diagonal keeps x + y = 3 and passes the solid pixel by; the other one runs through (0,
    // 0).
    EXPECT_FALSE(Instance_CollideLine(a, 3, 0, 0, 3, true));
    EXPECT_TRUE(Instance_CollideLine(a, 3, 3, 0, 0, true));
    EXPECT_FALSE(Instance_CollideEllipse(a, 1, 1, 4, 4, true));
    EXPECT_TRUE(Instance_CollideEllipse(a, -2, -2, 2, 2, true));
}

enum class Shape { Point, Rectangle, Line, Ellipse };

// A point uses only x1 and y1, so its rows leave the second pair at 0.
struct ShapeCase {
    const char* name;
    bool integer;
    Shape shape;
    float x1, y1, x2, y2;
    bool hits;
};

// Precise masks are asked for every time, but the plain sprite 0 has none, so its box decides.
bool Hits(CInstance* i, const ShapeCase& c)
{
    switch (c.shape) {
    case Shape::Point: return Instance_CollidePoint(i, c.x1, c.y1, true);
    case Shape::Rectangle: return Instance_CollideRectangle(i, c.x1, c.y1, c.x2, c.y2, true);
    case Shape::Line: return Instance_CollideLine(i, c.x1, c.y1, c.x2, c.y2, true);
    case Shape::Ellipse: return Instance_CollideEllipse(i, c.x1, c.y1, c.x2, c.y2, true);
    }
    // Each shape returns above; this is for the compiler, which has to allow for other values of
    // the enum.
    return false;
}

TEST_F(InstanceCollisionTest, ShapeTestsAgainstTheBox)
{
    // The instance covers [10, 42) x [20, 52) with float boxes, [10, 41] x [20, 51] with integer
    // boxes.
    const ShapeCase cases[] = {
        {"point inside", false, Shape::Point, 20, 30, 0, 0, true},
        {"point on the left edge", false, Shape::Point, 10, 30, 0, 0, true},
        {"point just past the float right edge", false, Shape::Point, 42.5f, 30, 0, 0, true},
        {"point one past the right edge", false, Shape::Point, 43, 30, 0, 0, false},
        {"point above", false, Shape::Point, 20, 19.9f, 0, 0, false},
        {"rectangle overlapping", false, Shape::Rectangle, 0, 0, 11, 21, true},
        {"rectangle reversed corners", false, Shape::Rectangle, 11, 21, 0, 0, true},
        {"rectangle at the float right edge", false, Shape::Rectangle, 42, 30, 50, 40, false},
        {"rectangle at the integer right edge", true, Shape::Rectangle, 41, 30, 50, 40, true},
        {"rectangle past the integer right edge", true, Shape::Rectangle, 42, 30, 50, 40, false},
        {"rectangle ending at the left edge", false, Shape::Rectangle, 0, 30, 10, 40, true},
        {"line crossing", false, Shape::Line, 0, 0, 60, 70, true},
        {"line passing above", false, Shape::Line, 0, 10, 60, 15, false},
        {"line missing the corner", false, Shape::Line, 0, 30, 20, 0, false},
        {"line clipped inside", false, Shape::Line, 0, 10, 100, 60, true},
        {"vertical line through", false, Shape::Line, 20, 0, 20, 100, true},
        {"vertical line beside", false, Shape::Line, 5, 0, 5, 100, false},
        {"ellipse around", false, Shape::Ellipse, 0, 0, 60, 70, true},
        {"ellipse corner box miss", false, Shape::Ellipse, 0, 0, 12, 22, false},
        {"ellipse reaching the corner", false, Shape::Ellipse, -20, -20, 16, 26, true},
        {"ellipse centre level with the box", false, Shape::Ellipse, 0, 25, 11, 35, true},
        {"ellipse away", false, Shape::Ellipse, 100, 100, 120, 120, false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetIntegerBoxes(c.integer);
        // Made after the kind of box is chosen, so its first box is already of that kind.
        CInstance* i = Make(0, 10, 20);
        EXPECT_EQ(Hits(i, c), c.hits);
    }
}

TEST_F(InstanceCollisionTest, DestroyedInstancesNeverCollide)
{
    CInstance* other = Make(0, 0, 0);
    for (bool integer : {false, true}) {
        SetIntegerBoxes(integer);
        CInstance* i = Make(0, 0, 0);
        i->instanceFlags |= INSTANCE_DESTROYED;
        // The shapes from (0, 0) to (40, 40) would all hit a live instance here, so only the
        // destroyed flag explains the misses.
        for (Shape shape : {Shape::Point, Shape::Rectangle, Shape::Line, Shape::Ellipse}) {
            SCOPED_TRACE(int(shape));
            EXPECT_FALSE(Hits(i, {"", integer, shape, 0, 0, 40, 40, false}));
        }
        EXPECT_FALSE(i->Collision_Instance(other, false, true));
        EXPECT_FALSE(other->Collision_Instance(i, false, true));
    }
}

// With equal x or equal y corners one radius is zero and the usual ellipse formula would divide by
// it. The rectangle's answer is the expected one, so the test compares the two calls instead of
// listing results.
TEST_F(InstanceCollisionTest, ZeroWidthEllipseIsTheRectangleTest)
{
    // A precise sprite with a hole in the middle, so the precise answers differ too.
    SpriteShape ring = Square(8);
    ring.precise = true;
    // The border left solid is two pixels wide; rows and columns 2 to 5 are empty.
    ring.mask.assign(64, 1);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) ring.mask[y * 8 + x] = 0;
    for (bool integer : {false, true}) {
        SetIntegerBoxes(integer);
        // The plain sprite covers 10 to 42 and the ring 10 to 18. The x values below fall outside,
        // on the edges, in the hole (13) and in the last column (17.6), and some y pairs are
        // reversed, such as 13 and 12.
        for (int32_t sprite : {0, AddSprite(ring)}) {
            CInstance* i = Make(0, 10, 10, sprite);
            for (float x : {9.0f, 10.0f, 13.0f, 17.6f, 18.0f, 41.0f, 42.0f, 43.0f})
                for (float y1 : {0.0f, 13.0f, 30.0f})
                    for (float y2 : {12.0f, 14.0f, 60.0f})
                        for (bool precise : {false, true}) {
                            SCOPED_TRACE(testing::Message() << "integer " << integer << " sprite " << sprite
                                                            << " x " << x << " y " << y1 << ".." << y2);
                            EXPECT_EQ(Instance_CollideEllipse(i, x, y1, x, y2, precise),
                                      Instance_CollideRectangle(i, x, y1, x, y2, precise));
                            // The same numbers with x and y exchanged, which makes the height zero
                            // instead of the width.
                            EXPECT_EQ(Instance_CollideEllipse(i, y1, x, y2, x, precise),
                                      Instance_CollideRectangle(i, y1, x, y2, x, precise));
                        }
        }
    }
}

TEST_F(InstanceCollisionTest, RotatedRectangleMasks)
{
    // A 20 x 20 square around its centre, turned by 45 degrees: a diamond whose box corners are
    // empty.
    SpriteShape square = Square(20, 10, 10);
    // This flag makes the turned square itself count, even though precise masks are not asked for
    // anywhere in this test.
    square.rotatedRect = true;
    const int32_t sprite = AddSprite(square);
    CInstance* i = Make(0, 100, 100, sprite);
    i->imageAngle = 45;
    i->Compute_BoundingBox(false);
    // Half the diagonal is 14.14, so the left edge should be near 85.86; unturned it would be 90.
    // The corner checks below only mean something if the box has grown like this.
    ASSERT_LT(i->bboxLeft, 87.0f);

    EXPECT_TRUE(Instance_CollidePoint(i, 100, 100, false));
    // The diamond holds points whose x and y distances from (100, 100) add up to at most 14.14.
    // This one is about 13.14 away in both, 26.28 together, yet inside the box.
    EXPECT_FALSE(Instance_CollidePoint(i, i->bboxLeft + 1, i->bboxTop + 1, false));
    EXPECT_FALSE(Instance_CollideRectangle(i, i->bboxLeft, i->bboxTop, i->bboxLeft + 3, i->bboxTop + 3, false));
    EXPECT_TRUE(Instance_CollideRectangle(i, 95, 95, 105, 105, false));
    EXPECT_FALSE(Instance_CollideLine(i, i->bboxLeft, i->bboxTop + 5, i->bboxLeft + 5, i->bboxTop, false));
    EXPECT_TRUE(Instance_CollideLine(i, 80, 100, 120, 100, false));
    EXPECT_FALSE(Instance_CollideEllipse(i, i->bboxLeft, i->bboxTop, i->bboxLeft + 4, i->bboxTop + 4, false));
    EXPECT_TRUE(Instance_CollideEllipse(i, 90, 90, 110, 110, false));

    // Another instance in the empty corner of the box meets the box but not the diamond.
    CInstance* corner = Make(0, i->bboxLeft - 2, i->bboxTop - 2, AddSprite(Square(4)));
    EXPECT_FALSE(i->Collision_Instance(corner, false, true));
    EXPECT_FALSE(corner->Collision_Instance(i, false, true));
    CInstance* centre = Make(0, 98, 98, 0);
    EXPECT_TRUE(i->Collision_Instance(centre, false, true));
}

TEST_F(InstanceCollisionTest, DirtyBoxIsRecomputedBeforeATest)
{
    CInstance* i = Make(0, 0, 0);
    EXPECT_TRUE(Instance_CollidePoint(i, 5, 5, false));
    // Writing x directly leaves the old box in place, so the mark has to be set by hand.
    i->x = 100;
    i->instanceFlags |= INSTANCE_BBOX_DIRTY;
    EXPECT_FALSE(Instance_CollidePoint(i, 5, 5, false));
    EXPECT_TRUE(Instance_CollidePoint(i, 105, 5, false));
    // No box was computed explicitly here, so the collision test did it and cleared the mark.
    EXPECT_FALSE(i->instanceFlags & INSTANCE_BBOX_DIRTY);
}

}  // namespace
