// Precise tests worked by hand: sprite A has one solid pixel at (1, 1), sprite B one at
// (2, 2), both 4 x 4 with the origin at the corner. Where A's pixel lands in the room for each
// placement is the same for every test, so one table drives them all.
#include <gtest/gtest.h>

#include "runner/Option/Option_Main.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"

namespace {

SpriteShape Dot(int32_t x, int32_t y)
{
    SpriteShape s = Sprite_Square(4);
    s.precise = true;
    s.mask.assign(16, 0);
    s.mask[size_t(y) * 4 + size_t(x)] = 1;
    return s;
}

class SpritePreciseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sprite_Init();
        a = Sprite_Get(Sprite_Install(Dot(1, 1)));
        b = Sprite_Get(Sprite_Install(Dot(2, 2)));
    }
    void TearDown() override { Sprite_Init(); }

    static SpritePlacement Place(float x, float y, float xs = 1, float ys = 1, float angle = 0)
    {
        SpritePlacement p;
        p.box = {0, 0, 30, 30};
        p.x = x;
        p.y = y;
        p.xscale = xs;
        p.yscale = ys;
        p.angle = angle;
        return p;
    }

    CSprite* a = nullptr;
    CSprite* b = nullptr;
};

struct PlacementCase {
    const char* name;
    SpritePlacement at;
    int32_t solidX, solidY;  // a room pixel solid in A
};

// A at (10, 10) in four poses.
std::vector<PlacementCase> Poses()
{
    const auto place = [](float xs, float ys, float angle) {
        SpritePlacement p;
        p.box = {0, 0, 30, 30};
        p.x = p.y = 10;
        p.xscale = xs;
        p.yscale = ys;
        p.angle = angle;
        return p;
    };
    return {{"unit", place(1, 1, 0), 11, 11},
            {"scale 2", place(2, 2, 0), 13, 12},
            {"mirrored", place(-1, 1, 0), 8, 11},
            {"angle 90", place(1, 1, 90), 11, 8}};
}

TEST_F(SpritePreciseTest, InstanceTestsMeetOnlyWhereBothPixelsAreSolid)
{
    for (const PlacementCase& c : Poses()) {
        SCOPED_TRACE(c.name);
        // B's pixel on A's, then B's pixel off A's while the boxes still cover both sprites.
        const SpritePlacement onTop = Place(float(c.solidX - 2), float(c.solidY - 2));
        const SpritePlacement beside = Place(float(c.solidX - 2 + 5), float(c.solidY - 2));
        EXPECT_TRUE(a->PreciseCollision(c.at, b, onTop));
        EXPECT_TRUE(a->PreciseCollisionCentred(c.at, b, onTop));
        EXPECT_FALSE(a->PreciseCollision(c.at, b, beside));
        EXPECT_FALSE(a->PreciseCollisionCentred(c.at, b, beside));
        // Either order.
        EXPECT_TRUE(b->PreciseCollision(onTop, a, c.at));
        EXPECT_FALSE(b->PreciseCollisionCentred(beside, a, c.at));
    }
}

TEST_F(SpritePreciseTest, ShapeTestsFindTheSolidPixel)
{
    for (const PlacementCase& c : Poses()) {
        SCOPED_TRACE(c.name);
        const float x = float(c.solidX), y = float(c.solidY);
        EXPECT_TRUE(a->PreciseCollisionPoint(c.at, c.solidX, c.solidY));
        EXPECT_FALSE(a->PreciseCollisionPoint(c.at, 10, 10));
        EXPECT_TRUE(a->PreciseCollisionRect(c.at, {x - 1, y - 1, x + 1, y + 1}));
        EXPECT_FALSE(a->PreciseCollisionRect(c.at, {0, 0, 7, 7}));
        EXPECT_TRUE(a->PreciseCollisionLine(c.at, x - 3, y - 3, x + 3, y + 3));
        EXPECT_TRUE(a->PreciseCollisionLine(c.at, x, y - 3, x, y + 3));
        EXPECT_FALSE(a->PreciseCollisionLine(c.at, 0, 7, 7, 0));
        EXPECT_TRUE(a->PreciseCollisionEllipse(c.at, {x - 2, y - 2, x + 2, y + 2}));
        EXPECT_FALSE(a->PreciseCollisionEllipse(c.at, {0, 0, 7, 7}));
    }
}

TEST_F(SpritePreciseTest, BoxesLimitTheSearch)
{
    SpritePlacement mine = Place(10, 10), theirs = Place(9, 9);
    ASSERT_TRUE(a->PreciseCollision(mine, b, theirs));
    // The common pixel (11, 11) outside one box.
    theirs.box = {12, 12, 20, 20};
    EXPECT_FALSE(a->PreciseCollision(mine, b, theirs));
    EXPECT_FALSE(a->PreciseCollisionCentred(mine, b, theirs));
    mine.box = {0, 0, 10, 10};
    EXPECT_FALSE(a->PreciseCollisionRect(mine, {11, 11, 11, 11}));
    EXPECT_FALSE(a->PreciseCollisionEllipse(mine, {9, 9, 13, 13}));
}

TEST_F(SpritePreciseTest, WithoutMasksTheWholeImageIsSolid)
{
    SpriteShape plain = Sprite_Square(4);
    plain.precise = true;
    CSprite* full = Sprite_Get(Sprite_Install(plain));
    const SpritePlacement at = Place(10, 10);
    EXPECT_TRUE(full->PreciseCollisionPoint(at, 0, 0));
    EXPECT_TRUE(full->PreciseCollisionEllipse(at, {0, 0, 1, 1}));
    // Against A: every pixel of the full sprite is solid, so A's pixel decides.
    EXPECT_TRUE(full->PreciseCollision(Place(9, 9), a, Place(10, 10)));
    EXPECT_FALSE(full->PreciseCollision(Place(13, 13), a, Place(10, 10)));
}

TEST_F(SpritePreciseTest, NoFramesOrAZeroScaleNeverCollide)
{
    const SpritePlacement at = Place(10, 10);
    EXPECT_FALSE(a->PreciseCollision(at, b, Place(9, 9, 0, 1)));
    EXPECT_FALSE(a->PreciseCollisionCentred(at, b, Place(9, 9, 1, 0)));
    EXPECT_FALSE(a->PreciseCollision(at, nullptr, at));
    a->frameCount = 0;
    EXPECT_FALSE(a->PreciseCollision(at, b, Place(9, 9)));
    EXPECT_FALSE(a->PreciseCollisionPoint(at, 11, 11));
}

}  // namespace
