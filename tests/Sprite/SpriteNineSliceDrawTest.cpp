// Nine-slice sprites on the null device: the cell grid at each size, mirroring, the tile modes
// and the geometry cache.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/Sprite/SpriteDrawFixture.h"

namespace {

using spritetest::DrawnVertex;

// Draws nine-slice sprites and checks the vertices that reach the null device. A test makes a
// sprite, with its settings kept in nine, draws it, and then collects the output with Vertices or
// Drawn. The helpers reduce that output to distinct grid lines, triangle facing or the quads
// inside one cell. The built geometry is cached in the settings struct between draws, so tests
// that change a tile mode after a draw set dirty before drawing again.
class NineSliceDraw : public spritetest::SpriteDrawTest {
protected:
    // A 32 x 32 sprite with 8-pixel borders, origin at its top-left.
    CSprite* Boxed(int frames = 1)
    {
        CSprite* s = MakeSprite(frames, 32, 32, 0, 0);
        nine = NineSliceOn(s, 8);
        return s;
    }

    static std::set<float> Xs(const std::vector<DrawnVertex>& v)
    {
        // The set merges the corners that neighbouring cells share, so a plain 3 x 3 grid comes
        // down to its four grid lines in ascending order.
        std::set<float> out;
        for (const DrawnVertex& d : v) out.insert(d.x);
        return out;
    }
    static std::set<float> Ys(const std::vector<DrawnVertex>& v)
    {
        std::set<float> out;
        for (const DrawnVertex& d : v) out.insert(d.y);
        return out;
    }
    // Twice the signed area of a triangle: its facing.
    static float Facing(const DrawnVertex* t)
    {
        // Only the sign matters to the callers: swapping two vertices, or mirroring the triangle,
        // reverses it.
        return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    }
    // Quads (as six vertices each) whose every vertex lies in the box.
    static std::vector<std::vector<DrawnVertex>> QuadsWithin(const std::vector<DrawnVertex>& v, float x0, float y0,
                                                             float x1, float y1)
    {
        std::vector<std::vector<DrawnVertex>> out;
        for (size_t at = 0; at + 6 <= v.size(); at += 6) {
            bool in = true;
            // The bounds are inclusive, so a quad of zero width lying on the box's edge counts as
            // inside. Callers with empty cells must filter those out.
            for (size_t k = at; k < at + 6; ++k)
                in = in && v[k].x >= x0 && v[k].x <= x1 && v[k].y >= y0 && v[k].y <= y1;
            if (in) out.emplace_back(v.begin() + long(at), v.begin() + long(at) + 6);
        }
        return out;
    }
    // The member pointer selects x, y, u or v. The quad must not be empty, as its first vertex is
    // the starting value.
    static float MinOf(const std::vector<DrawnVertex>& q, float DrawnVertex::*f)
    {
        float m = q[0].*f;
        for (const DrawnVertex& d : q) m = std::min(m, d.*f);
        return m;
    }
    static float MaxOf(const std::vector<DrawnVertex>& q, float DrawnVertex::*f)
    {
        float m = q[0].*f;
        for (const DrawnVertex& d : q) m = std::max(m, d.*f);
        return m;
    }

    CNineSliceData* nine = nullptr;
};

TEST_F(NineSliceDraw, StretchedCellsFollowTheTargetSize)
{
    CSprite* s = Boxed();
    struct Case {
        float w, h;
        std::set<float> xs, ys;
    };
    // The borders keep their 8 pixels while there is room: at 100 wide the lines fall at 8 and 100
    // - 8 = 92, at 20 high at 8 and 12. When space runs short the left or top border is served
    // first.
    const Case cases[] = {
        {100, 20, {0, 8, 92, 100}, {0, 8, 12, 20}},
        {10, 10, {0, 8, 10}, {0, 8, 10}},  // no centre: columns 8, 0, 2
        {6, 32, {0, 6}, {0, 8, 24, 32}},   // narrower than the left border
    };
    for (const Case& c : cases) {
        s->DrawStretched(0, 0, 0, c.w, c.h, 0xFFFFFF, 1);
        const std::vector<DrawnVertex> v = Vertices();
        // Nine cells of six vertices. Cells squeezed to zero size are still sent, so the count is
        // the same at each size.
        ASSERT_EQ(v.size(), 54u) << c.w;
        EXPECT_EQ(Xs(v), c.xs) << c.w;
        EXPECT_EQ(Ys(v), c.ys) << c.w;
    }
    // At 10 wide the right column shows the first two pixel columns of the right border.
    s->DrawStretched(0, 0, 0, 10, 10, 0xFFFFFF, 1);
    auto right = QuadsWithin(Vertices(), 8, 0, 10, 8);
    // The empty centre column and middle row lie on the lines x = 8 and y = 8.
    std::erase_if(right, [](const auto& q) { return MaxOf(q, &DrawnVertex::x) != 10 || MinOf(q, &DrawnVertex::y) != 0; });
    ASSERT_EQ(right.size(), 1u);
    // Multiplying u by the page width gives page pixels. The right border starts at 32 - 8 = 24,
    // and the 2 pixels left for it end at 26.
    EXPECT_FLOAT_EQ(MinOf(right[0], &DrawnVertex::u) * kPageWidth, 24);
    EXPECT_FLOAT_EQ(MaxOf(right[0], &DrawnVertex::u) * kPageWidth, 26);
}

TEST_F(NineSliceDraw, DrawHonoursOriginScaleAngleAndColour)
{
    CSprite* s = Boxed();
    s->xOrigin = 4;
    s->Draw(0, 50, 50, 1, 1, 0, 0x123456, 0.5f);
    const std::vector<DrawnVertex> plain = Vertices();
    ASSERT_EQ(plain.size(), 54u);
    // The origin is 4 pixels in, so the left edge falls at 50 - 4 = 46.
    EXPECT_EQ(*Xs(plain).begin(), 46);
    // Alpha goes in the top byte: 0.5 * 255 = 127.5, cut down to 127 or 0x7F.
    EXPECT_EQ(plain[0].colour, 0x7F123456u);
    // Mirrored about the origin, the same facing on screen.
    s->Draw(0, 50, 50, -1, 1, 0, 0xFFFFFF, 1);
    const std::vector<DrawnVertex> mirrored = Vertices();
    ASSERT_EQ(mirrored.size(), 54u);
    // Of the 32 pixels, 4 lie left of the origin and 28 right of it; mirrored, the sprite spans 50
    // - 28 = 22 to 50 + 4 = 54.
    EXPECT_EQ(*Xs(mirrored).begin(), 22);
    EXPECT_EQ(*Xs(mirrored).rbegin(), 54);
    // A negative scale alone would reverse each triangle's facing, so the vertex order has to
    // compensate.
    for (size_t t = 0; t < 54; t += 3)
        EXPECT_EQ(Facing(&plain[t]) > 0, Facing(&mirrored[t]) > 0) << t;
    // A quarter turn anticlockwise: the sprite's right edge points up the screen.
    s->xOrigin = 0;
    s->Draw(0, 50, 50, 1, 1, 90, 0xFFFFFF, 1);
    const std::vector<DrawnVertex> turned = Vertices();
    ASSERT_EQ(turned.size(), 54u);
    // The width of 32 now runs upwards from y = 50 to 18, and the height runs right from x = 50 to
    // 82. The tolerance allows for rounding in the rotation.
    EXPECT_NEAR(*Ys(turned).begin(), 18, 1e-3);
    EXPECT_NEAR(*Xs(turned).rbegin(), 82, 1e-3);
}

TEST_F(NineSliceDraw, TileModesFillTheirCells)
{
    CSprite* s = Boxed();
    // Repeat along the top edge at width 100: six 16-pixel copies, the sixth cut to 4.
    nine->tileModes[1] = NINESLICE_REPEAT;
    s->DrawStretched(0, 0, 0, 100, 20, 0xFFFFFF, 1);
    std::vector<DrawnVertex> v = Vertices();
    // The eight other cells stay one quad each; the top edge adds one quad per copy. Its 84 pixels
    // hold five copies of 16 and a remainder of 4.
    EXPECT_EQ(v.size(), (8u + 6u) * 6u);
    auto top = QuadsWithin(v, 8, 0, 92, 8);
    ASSERT_EQ(top.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(MinOf(top[i], &DrawnVertex::x), 8 + 16.0f * float(i)) << i;
        // A cut copy loses texture as well as width, so it is not squeezed: the sixth ends at 8 +
        // 4 = 12 instead of 24.
        EXPECT_FLOAT_EQ(MaxOf(top[i], &DrawnVertex::u) * kPageWidth, i < 5 ? 24 : 12) << i;
    }
    // Mirror flips every odd copy.
    nine->tileModes[1] = NINESLICE_MIRROR;
    // Sprite, frame and size are the same as in the last draw, so the flag is what asks for new
    // geometry.
    nine->dirty = true;
    s->DrawStretched(0, 0, 0, 100, 20, 0xFFFFFF, 1);
    top = QuadsWithin(Vertices(), 8, 0, 92, 8);
    ASSERT_EQ(top.size(), 6u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& q = top[i];
        // The texture position at a copy's left edge shows its direction: 8 for an unflipped copy,
        // 24 for a flipped one.
        const auto left = std::min_element(q.begin(), q.end(), [](auto& a, auto& b) { return a.x < b.x; });
        EXPECT_FLOAT_EQ(left->u * kPageWidth, i == 0 ? 8 : 24) << i;
    }
    // Hidden centre: the middle cell stays empty; single: one natural-size copy at its top-left.
    nine->tileModes[1] = NINESLICE_STRETCH;
    nine->tileModes[4] = NINESLICE_HIDDEN;
    nine->dirty = true;
    s->DrawStretched(0, 0, 0, 100, 100, 0xFFFFFF, 1);
    v = Vertices();
    EXPECT_EQ(v.size(), 8u * 6u);
    // Neighbouring cells touch this box but extend beyond it, so they are not counted as inside.
    EXPECT_TRUE(QuadsWithin(v, 8, 8, 92, 92).empty());
    nine->tileModes[4] = NINESLICE_SINGLE;
    nine->dirty = true;
    s->DrawStretched(0, 0, 0, 100, 100, 0xFFFFFF, 1);
    const auto centre = QuadsWithin(Vertices(), 8, 8, 92, 92);
    ASSERT_EQ(centre.size(), 1u);
    // The source centre is 32 - 8 - 8 = 16 pixels wide, so the single copy covers 8 to 24 of a
    // cell that reaches to 92.
    EXPECT_EQ(Xs(centre[0]), (std::set<float>{8, 24}));
    EXPECT_EQ(Ys(centre[0]), (std::set<float>{8, 24}));
}

TEST_F(NineSliceDraw, TheCacheIsReusedUntilItsKeyChanges)
{
    CSprite* s = Boxed(2);
    CSprite* sharing = MakeSprite(1, 32, 32, 0, 0);
    sharing->SetNineSlice(nullptr);
    // Both sprites now use one cache, so a draw of one must not pick up geometry built for the
    // other, even at equal size and frame.
    sharing->nineSlice = nine;  // one settings struct, two sprites
    nine->tileModes[4] = NINESLICE_REPEAT;
    struct Case {
        const char* what;
        // Sprite, width and frame are passed by reference so that a case can alter the arguments
        // of the second draw.
        void (*change)(CSprite*&, CSprite*, CNineSliceData*, float&, int&);
        bool rebuilt;
    };
    const Case cases[] = {
        {"same draw", [](CSprite*&, CSprite*, CNineSliceData*, float&, int&) {}, false},
        {"size", [](CSprite*&, CSprite*, CNineSliceData*, float& w, int&) { w = 90; }, true},
        {"frame", [](CSprite*&, CSprite*, CNineSliceData*, float&, int& f) { f = 1; }, true},
        {"sprite", [](CSprite*& d, CSprite* other, CNineSliceData*, float&, int&) { d = other; }, true},
        {"dirty", [](CSprite*&, CSprite*, CNineSliceData* n, float&, int&) { n->dirty = true; }, true},
    };
    for (const Case& c : cases) {
        CSprite* drawn = s;
        float w = 100;
        int frame = 0;
        // This draw brings the cache to sprite s, frame 0 and 100 x 40, whatever the previous case
        // left in it.
        drawn->DrawStretched(frame, 0, 0, w, 40, 0xFFFFFF, 1);
        // Called to discard the first draw's output, so that the vertices read below come from the
        // second draw alone.
        Vertices();
        nine->positions[0] = 1234;  // a mark that only a rebuild removes
        c.change(drawn, sharing, nine, w, frame);
        drawn->DrawStretched(frame, 0, 0, w, 40, 0xFFFFFF, 1);
        const std::vector<DrawnVertex> v = Vertices();
        EXPECT_FALSE(v.empty()) << c.what;
        if (!v.empty()) {
            // The draw is at the origin without scaling, so a reused cache shows the mark
            // unchanged as the first vertex's x.
            EXPECT_EQ(v[0].x == 1234, !c.rebuilt) << c.what;
        }
    }
    // Undoes the sharing, so that after the test only one sprite still points to the struct.
    sharing->nineSlice = nullptr;
}

TEST_F(NineSliceDraw, LargeCachedGeometryGoesOutInBoundedBatches)
{
    CSprite* s = MakeSprite(1, 32, 32, 0, 0);
    nine = NineSliceOn(s, 15);  // a 2 x 2 centre
    nine->tileModes[4] = NINESLICE_REPEAT;
    // The centre cell is 400 - 30 = 370 pixels each way, or 185 copies of 2. At one quad per copy
    // that makes 34225 quads, 205350 vertices.
    s->DrawStretched(0, 0, 0, 400, 400, 0xFFFFFF, 1);
    const std::vector<spritetest::DrawnCall> calls = Drawn();
    size_t total = 0;
    for (const auto& c : calls) {
        // The limit is 16383 vertices, a whole number of triangles, so a full batch does not cut
        // one in two.
        EXPECT_LE(c.vertices.size(), 5461u * 3u);
        total += c.vertices.size();
    }
    EXPECT_GT(calls.size(), 1u);
    // The sum catches triangles dropped or sent twice where one batch ends and the next begins.
    EXPECT_EQ(total, size_t(nine->vertexCount));
}

TEST_F(NineSliceDraw, BordersThatLeaveNoCentreGiveFiniteVertices)
{
    CSprite* s = MakeSprite(1, 32, 32, 0, 0);
    // Two borders of 16 use up the 32 pixels, leaving a source centre of size 0 for a target
    // centre of 68 x 28. Scaling or counting copies by dividing by that size would give infinity
    // or NaN.
    nine = NineSliceOn(s, 16);
    for (int mode : {NINESLICE_STRETCH, NINESLICE_REPEAT}) {
        nine->tileModes[4] = mode;
        nine->dirty = true;
        s->DrawStretched(0, 0, 0, 100, 60, 0xFFFFFF, 1);
        const std::vector<DrawnVertex> v = Vertices();
        // The corners still have pixels to show, so an empty result would be wrong too, and would
        // let the loop below pass without checking anything.
        EXPECT_FALSE(v.empty()) << mode;
        for (const DrawnVertex& d : v) {
            EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << mode;
            EXPECT_TRUE(std::isfinite(d.u) && std::isfinite(d.v)) << mode;
        }
    }
}

}  // namespace
