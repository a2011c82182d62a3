// Surface targets in games with cameras: the active camera's view comes back on reset, and
// 2-D set-ups come from the cache of 16.
#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Camera/Camera_View2D.h"
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/Platform/Console.h"
#include "tests/Graphics/SurfaceFixture.h"

#include <cstring>

namespace {

// Checks what a surface target does to the active camera, and how 2-D set-ups are kept and
// replaced in their cache. The fixture adds new-format mode, an empty set-up cache and a default
// camera to the surface fixture, and each test starts from that state. One test takes a snapshot
// of a camera's matrices, view area and bounds, then sets and resets a target and compares. The
// other drives the frame counter by hand, because cache entries are aged by that stamp.
class SurfaceCamera : public gfxtest::SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        Console_SetNewFormatGame(true);
        Camera_ClearSetUpCache();
        Camera_CreateDefault();
    }
    void TearDown() override
    {
        // Runs first because it pops any targets left on the stack, and a reset makes an earlier
        // camera active again, so the cameras must still exist.
        SurfaceTest::TearDown();
        CameraManager::FreeAll();
        Camera_ClearSetUpCache();
        Console_SetNewFormatGame(false);
        Display_State().frameCounter = 0;
    }
    // Compares bytes, so the matrices must be bit-identical; 0 and -0 would count as different.
    static bool SameMatrix(const float* a, const float* b) { return std::memcmp(a, b, 16 * sizeof(float)) == 0; }
};

TEST_F(SurfaceCamera, ResetRestoresTheActiveCamerasViewMatricesAndBounds)
{
    CCamera* camera = CameraManager::Create();
    camera->viewX = 10;
    camera->viewY = 20;
    camera->viewWidth = 32;
    camera->viewHeight = 16;
    camera->BuildOrthoView(26, 28);
    Camera_SetActive(camera->GetId());
    camera->Apply();
    float view[16], projection[16];
    camera->GetViewMat(view);
    camera->GetProjMat(projection);
    // Read after Apply, so both hold this camera's view and not the fixture's full-screen one.
    const ViewArea area = GR_ViewArea;
    const FloatRect bounds = Graphics_GetVisibleBounds();

    const int32_t id = Make(8, 4);
    ASSERT_TRUE(Surface_SetTarget(id));
    // While the target is set the default camera stands in, with a view of the surface's 8 by 4.
    EXPECT_EQ(Camera_GetActive()->GetId(), Camera_GetDefaultId());
    EXPECT_EQ(GR_ViewArea.width, 8);
    EXPECT_EQ(GR_ViewArea.height, 4);
    EXPECT_EQ(Graphics_GetViewport().width, 8);
    ASSERT_TRUE(Surface_ResetTarget());

    ASSERT_EQ(Camera_GetActive(), camera);
    float nowView[16], nowProjection[16];
    camera->GetViewMat(nowView);
    camera->GetProjMat(nowProjection);
    EXPECT_TRUE(SameMatrix(view, nowView));
    EXPECT_TRUE(SameMatrix(projection, nowProjection));
    EXPECT_FLOAT_EQ(GR_ViewArea.x, area.x);
    EXPECT_FLOAT_EQ(GR_ViewArea.y, area.y);
    EXPECT_FLOAT_EQ(GR_ViewArea.width, area.width);
    const FloatRect after = Graphics_GetVisibleBounds();
    EXPECT_FLOAT_EQ(after.x1, bounds.x1);
    EXPECT_FLOAT_EQ(after.y2, bounds.y2);
    EXPECT_EQ(Graphics_GetViewport().width, kScreenWidth);
}

TEST_F(SurfaceCamera, SetUpsComeFromTheCacheAndTheLeastRecentlyStampedIsReplaced)
{
    CCamera* camera = Camera_FindById(Camera_GetDefaultId());
    ASSERT_TRUE(camera);
    float first[16] = {};
    for (uint32_t i = 0; i < 16; ++i) {
        Display_State().frameCounter = i;
        Camera_SetView2D(float(i), 0, 10, 10, 0, camera);
        EXPECT_FALSE(Camera_LastSetUpWasCached()) << i;
        if (i == 0) camera->GetViewMat(first);
    }
    // The hit restamps set-up 0 from 0 to 100, which leaves set-up 1 as the oldest.
    Display_State().frameCounter = 100;
    Camera_SetView2D(0, 0, 10, 10, 0, camera);
    EXPECT_TRUE(Camera_LastSetUpWasCached());
    float cached[16];
    camera->GetViewMat(cached);
    EXPECT_TRUE(SameMatrix(first, cached));
    EXPECT_FLOAT_EQ(camera->GetViewX(), 0);

    Display_State().frameCounter = 101;
    Camera_SetView2D(99, 0, 10, 10, 0, camera);  // takes the place of set-up 1, stamped 1
    EXPECT_FALSE(Camera_LastSetUpWasCached());
    Camera_SetView2D(0, 0, 10, 10, 0, camera);
    EXPECT_TRUE(Camera_LastSetUpWasCached());
    Camera_SetView2D(2, 0, 10, 10, 0, camera);
    EXPECT_TRUE(Camera_LastSetUpWasCached());
    // Asked for last, because a miss takes an entry itself and could push out one still to be
    // checked.
    Camera_SetView2D(1, 0, 10, 10, 0, camera);
    EXPECT_FALSE(Camera_LastSetUpWasCached());
}

}  // namespace
