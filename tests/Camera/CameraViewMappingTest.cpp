// Window points reach room coordinates through the room's real cameras, as start-up connects
// the view mapping to them.
#include "runner/IO/ViewMapping.h"
#include "runner/Run/StartUp_Hooks.h"
#include "tests/Camera/CameraTestUtil.h"

namespace cameratest {
namespace {

class CameraViewMapping : public CameraGame {
protected:
    void TearDown() override
    {
        ViewMapping_SetCameraLookup(nullptr);
        ViewMapping_Reset();
        Display_Mapping() = DisplayMapping{};
        CameraGame::TearDown();
    }
};

TEST_F(CameraViewMapping, WindowPointsFollowTheCameraEvenRightAfterItMoved)
{
    Start(1000, 1000, {View(100, 50, 320, 240)});
    ViewMapping_SetCameraLookup(StartUp_CameraMatrices);
    DisplayMapping& d = Display_Mapping();
    d.surfaceInUse = true;
    d.surfaceWidth = d.backBufferWidth = d.targetWidth = 320;
    d.surfaceHeight = d.backBufferHeight = d.targetHeight = 240;
    const int32_t camera = ViewCamera()->GetId();
    ViewMapping_Set(0, 0, 0, 320, 240, 100, 50, 320, 240, 0.0f, -1, camera);
    struct Case {
        int32_t wx, wy, roomX, roomY;
    };
    const Case before[] = {{160, 120, 260, 170}, {0, 0, 100, 50}, {320, 240, 420, 290}};
    for (const Case& c : before) {
        int32_t rx = 0, ry = 0;
        Window_WindowToViewRoom(0, c.wx, c.wy, &rx, &ry);
        EXPECT_EQ(rx, c.roomX) << c.wx << "," << c.wy;
        EXPECT_EQ(ry, c.roomY) << c.wx << "," << c.wy;
    }
    // Moved, not yet drawn: the lookup brings the matrices up to date.
    Call("camera_set_view_pos", {N(camera), N(300), N(400)});
    int32_t rx = 0, ry = 0;
    Window_WindowToViewRoom(0, 160, 120, &rx, &ry);
    EXPECT_EQ(rx, 460);
    EXPECT_EQ(ry, 520);
    // A camera that is gone maps nothing.
    CameraMatrices m;
    EXPECT_FALSE(StartUp_CameraMatrices(camera + 1000, true, &m));
}

}  // namespace
}  // namespace cameratest
