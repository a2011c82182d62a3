// The application surface drawn into the window on the null device: the rectangle it fills,
// letterboxed to its own aspect when asked, and the render states it leaves.
#include <algorithm>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/Run_Draw.h"
#include "tests/Graphics/DrawCapture.h"

namespace {

// Each test gets a fresh surface map and a 640 x 480 view at 0, 0, so the captured vertices can be
// compared directly with the rectangle asked for.
class DrawApplicationSurface : public gfxtest::DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Surface_MakeMap();
        Graphics_SetView2D(0, 0, 640, 480, 0);
    }
    void TearDown() override
    {
        Surface_FreeAll();
        Surface_ReleaseMap();
        TexturePage_FreeAll();
        // The area is shared by the whole process; a later test would otherwise start with the one
        // drawn here.
        Window_AppSurfaceArea() = WindowArea{};
        DrawCaptureTest::TearDown();
    }
};

// The smaller of the two scales wins and the rest is split evenly. 320 x 120 into 640 x 480 scales
// by 2 to 640 x 240, leaving 120 above and below; 100 x 200 scales by 2.4 to 240 x 480, leaving
// 200 at each side.
TEST_F(DrawApplicationSurface, KeepAspectShrinksTheRectangleToTheSurfacesShape)
{
    struct Case {
        int32_t width, height;
        bool keep;
        float x1, y1, x2, y2;
        const char* why;
    } cases[] = {
        {320, 120, true, 0, 120, 640, 360, "wider: bars above and below"},
        {100, 200, true, 200, 0, 440, 480, "taller: bars at the sides"},
        {320, 240, true, 0, 0, 640, 480, "the same shape fills it"},
        {320, 120, false, 0, 0, 640, 480, "stretched without keep-aspect"},
    };
    for (const Case& k : cases) {
        const int32_t id = Surface_Create(k.width, k.height, -1);
        ASSERT_TRUE(Surface_Exists(id));
        const uint32_t blend = GPUState_GetRenderState(GPU_RS_BLENDENABLE);
        // Drawn hands over what was captured so far, so this call empties the capture and the next
        // one holds the surface's draw alone.
        Drawn();
        Room_DrawApplicationSurface(id, 0, 0, 640, 480, k.keep, true);
        const std::vector<gfxtest::DrawnCall> calls = Drawn();
        ASSERT_EQ(calls.size(), 1u) << k.why;
        // The box starts inside out, so the first vertex sets all four edges and the order of the
        // vertices does not matter.
        float x1 = 1e9f, y1 = 1e9f, x2 = -1e9f, y2 = -1e9f;
        for (const gfxtest::DrawnVertex& v : calls[0].vertices) {
            x1 = std::min(x1, v.x), y1 = std::min(y1, v.y), x2 = std::max(x2, v.x), y2 = std::max(y2, v.y);
            EXPECT_EQ(v.colour, 0xFFFFFFFFu) << k.why;
        }
        EXPECT_FLOAT_EQ(x1, k.x1) << k.why;
        EXPECT_FLOAT_EQ(y1, k.y1) << k.why;
        EXPECT_FLOAT_EQ(x2, k.x2) << k.why;
        EXPECT_FLOAT_EQ(y2, k.y2) << k.why;
        EXPECT_EQ(GPUState_GetRenderState(GPU_RS_BLENDENABLE), blend) << "the states come back";
        const WindowArea area = Window_AppSurfaceArea();
        EXPECT_EQ(area.left, int32_t(k.x1)) << "the window records the drawn area: " << k.why;
        EXPECT_EQ(area.right, int32_t(k.x2)) << k.why;
        // Only left and right follow the drawn rectangle. Top and bottom span the back buffer even
        // for the 320 x 120 case, which is drawn from y 120 to 360.
        EXPECT_EQ(area.top, 0) << k.why;
        EXPECT_EQ(area.bottom, GR_D3D_BackBufferHeight) << k.why;
        Surface_Free(id, true);
    }
}

TEST_F(DrawApplicationSurface, OnlyADrawThatResetsTheStatesRecordsTheDrawnArea)
{
    const int32_t id = Surface_Create(100, 200, -1);
    // Four different marks show whether the area was written: a recording draw of this surface
    // would put 200 and 440 into left and right.
    Window_AppSurfaceArea() = WindowArea{1, 2, 3, 4};
    Room_DrawApplicationSurface(id, 0, 0, 640, 480, true, false);
    const WindowArea area = Window_AppSurfaceArea();
    EXPECT_EQ(area.left, 1);
    EXPECT_EQ(area.right, 3);
    Window_AppSurfaceArea() = WindowArea{};
    Surface_Free(id, true);
}

// No surface is made here, so the id 12345 names none.
TEST_F(DrawApplicationSurface, ASurfaceWithoutATextureDrawsNothing)
{
    Drawn();
    Room_DrawApplicationSurface(12345, 0, 0, 640, 480, true, true);
    EXPECT_TRUE(Drawn().empty());
}

}  // namespace
