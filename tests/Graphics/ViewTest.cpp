// The 2-D view, the visible region and bounds, the viewport and the draw depth.
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Graphics_View.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"

#include <gtest/gtest.h>

namespace {

using gfxtest::GraphicsDeviceTest;

TEST(VisibleRegion, IsTheBoxAroundTheRotatedView)
{
    struct Case {
        float x, y, w, h, angle;
        FloatRect want;
    };
    const Case cases[] = {
        {10, 20, 200, 100, 0, {9.001f, 19.001f, 210.999f, 120.999f}},
        // Below a thousandth of a degree the view counts as unrotated.
        {10, 20, 200, 100, 0.0005f, {9.001f, 19.001f, 210.999f, 120.999f}},
        {0, 0, 200, 100, 90, {50, -50, 150, 150}},
        {0, 0, 200, 100, -90, {50, -50, 150, 150}},
        {0, 0, 200, 100, 180, {0, 0, 200, 100}},
        {0, 0, 100, 100, 45, {50 - 70.7107f, 50 - 70.7107f, 50 + 70.7107f, 50 + 70.7107f}},
    };
    for (const Case& c : cases) {
        Graphics_SetVisibleRegion(c.x, c.y, c.w, c.h, c.angle);
        const FloatRect& r = Graphics_GetVisibleRegion();
        EXPECT_NEAR(r.x1, c.want.x1, 1e-3f) << c.angle;
        EXPECT_NEAR(r.y1, c.want.y1, 1e-3f) << c.angle;
        EXPECT_NEAR(r.x2, c.want.x2, 1e-3f) << c.angle;
        EXPECT_NEAR(r.y2, c.want.y2, 1e-3f) << c.angle;
    }
}

TEST(DrawDepth, IsClampedToTheDepthRange)
{
    const float saved = GR_Depth;
    const float cases[][2] = {{20000, 16000}, {-20000, -16000}, {16000, 16000}, {-3.5f, -3.5f}, {0, 0}};
    for (const auto& c : cases) {
        Draw_SetDepth(c[0]);
        EXPECT_EQ(GR_Depth, c[1]) << c[0];
    }
    GR_Depth = saved;
}

// (x, y) of the room through world x view x projection, in clip space.
void ToClip(float x, float y, float out[2])
{
    float m[16];
    Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, m);
    out[0] = x * m[0] + y * m[4] + m[12];
    out[1] = x * m[1] + y * m[5] + m[13];
}

TEST_F(GraphicsDeviceTest, View2DMapsTheViewOntoTheScreen)
{
    struct Case {
        float angle;
        float corner[2];  // where the view's top-left room corner lands in clip space
    };
    // The room's y axis points down the screen; a view turned by 90 degrees shows the room turned.
    const Case cases[] = {{0, {-1, 1}}, {90, {-1, -1}}, {180, {1, -1}}, {270, {1, 1}}};
    for (const Case& c : cases) {
        Graphics_SetView2D(100, 50, 200, 200, c.angle);
        EXPECT_EQ(GR_ViewArea.x, 100);
        EXPECT_EQ(GR_ViewArea.angle, c.angle);
        float p[2];
        ToClip(200, 150, p);  // centre
        EXPECT_NEAR(p[0], 0, 1e-4f) << c.angle;
        EXPECT_NEAR(p[1], 0, 1e-4f) << c.angle;
        ToClip(100, 50, p);
        EXPECT_NEAR(p[0], c.corner[0], 1e-4f) << c.angle;
        EXPECT_NEAR(p[1], c.corner[1], 1e-4f) << c.angle;
    }
    float m[16];
    Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, m);
    const float z = (0 * m[2] + 0 * m[6] + m[14]);  // depth 0 of the room sits mid-range
    EXPECT_NEAR(z, 15999.0f / 31999.0f, 1e-6f);
}

TEST_F(GraphicsDeviceTest, VisibleBoundsFollowTheWorldMatrix)
{
    Graphics_SetView2D(0, 0, 300, 200, 0);
    const FloatRect plain = Graphics_GetVisibleBounds();
    // The region is grown by 0.999 and the corners truncated toward zero.
    EXPECT_EQ(plain.x1, 0);
    EXPECT_EQ(plain.y1, 0);
    EXPECT_EQ(plain.x2, 300);
    EXPECT_EQ(plain.y2, 200);

    float t[16];
    Matrix_BuildTranslation(t, 10, 20, 0);
    Matrix_SetAndInvalidate(MATRIX_WORLD, t);
    EXPECT_TRUE(Graphics_VisibleBoundsStale());
    const FloatRect moved = Graphics_GetVisibleBounds();
    EXPECT_FALSE(Graphics_VisibleBoundsStale());
    EXPECT_EQ(moved.x1, -10);
    EXPECT_EQ(moved.y1, -20);
    EXPECT_EQ(moved.x2, 290);
    EXPECT_EQ(moved.y2, 180);

    // A world matrix that cannot be inverted is used as it stands.
    float flat[16];
    Matrix_BuildTranslation(flat, 10, 20, 0);
    flat[10] = 0;
    Matrix_SetAndInvalidate(MATRIX_WORLD, flat);
    const FloatRect asIs = Graphics_GetVisibleBounds();
    EXPECT_EQ(asIs.x1, 9);
    EXPECT_EQ(asIs.y2, 220);
}

TEST_F(GraphicsDeviceTest, BoundsAreRecomputedOnlyWhenStale)
{
    Graphics_SetView2D(0, 0, 100, 100, 0);
    Graphics_GetVisibleBounds();
    Graphics_SetVisibleRegion(500, 500, 100, 100, 0);
    EXPECT_TRUE(Graphics_VisibleBoundsStale());  // a new region makes the old bounds wrong
    EXPECT_EQ(Graphics_GetVisibleBounds().x1, 499);
    Graphics_InvalidateVisibleBounds();
    EXPECT_TRUE(Graphics_VisibleBoundsStale());
    Graphics_UpdateVisibleBounds();
    EXPECT_FALSE(Graphics_VisibleBoundsStale());
}

TEST_F(GraphicsDeviceTest, ViewportIsKeptOnlyWithADevice)
{
    Graphics_SetViewport(1, 2, 30, 40);
    EXPECT_EQ(Graphics_GetViewport().width, 30);
    EXPECT_EQ(Graphics_GetViewport().y, 2);
    GR_D3D_Device = nullptr;
    Graphics_SetViewport(0, 0, 5, 5);
    EXPECT_EQ(Graphics_GetViewport().width, 30);
}

}  // namespace
