// Window points to room, view and GUI coordinates and back, through this frame's view records.
#include <gtest/gtest.h>

#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Platform/Console.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"

namespace {

// Filled positionally: slot, room rectangle, port rectangle. Leaving off the last value keeps
// surface at -1, which marks a view that does not draw into a surface.
struct ViewSpec {
    int slot;
    float roomX, roomY, roomW, roomH;
    int portX, portY, portW, portH;
    int surface = -1;
};

// The display mapping, view records, console mode and current room are global, so they are reset
// before and after a test to keep one setup out of the next.
class ViewMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Display_Mapping() = DisplayMapping{};
        ViewMapping_Reset();
        Console_SetNewFormatGame(false);
        ViewMapping_SetCameraLookup(nullptr);
        IO_Init();
    }
    void TearDown() override
    {
        if (m_room) Room_Destroy(m_room);
        g_CurrentRoom = nullptr;
        Display_Mapping() = DisplayMapping{};
        ViewMapping_Reset();
        Console_SetNewFormatGame(false);
        ViewMapping_SetCameraLookup(nullptr);
        IO_End();
    }
    // A current room whose views are the ones given, mapped as the frame's draw maps them.
    void RoomWithViews(std::initializer_list<ViewSpec> views)
    {
        // Overwrites m_room without freeing it, so a second call within a test must be preceded by
        // Room_Destroy.
        m_room = Room_Create();
        m_room->width = 2000;
        m_room->height = 2000;
        m_room->viewsEnabled = true;
        for (const ViewSpec& v : views) {
            RoomView* view = m_room->views[v.slot];
            view->visible = true;
            view->xview = v.roomX;
            view->yview = v.roomY;
            view->wview = v.roomW;
            view->hview = v.roomH;
            view->xport = v.portX;
            view->yport = v.portY;
            view->wport = v.portW;
            view->hport = v.portH;
            view->angle = 0.0f;
            view->surface = v.surface;
            view->camera = -1;
        }
        g_CurrentRoom = m_room;
        ViewMapping_UpdateFromRoom(m_room);
    }
    // Surface, back buffer and target share one size, so a window pixel equals a surface pixel.
    static void OneToOneDisplay(int w, int h)
    {
        DisplayMapping& d = Display_Mapping();
        d.surfaceInUse = true;
        d.surfaceWidth = d.backBufferWidth = d.targetWidth = w;
        d.surfaceHeight = d.backBufferHeight = d.targetHeight = h;
    }
    CRoom* m_room = nullptr;
};

// With the aspect kept, the smaller scale wins and the leftover is split evenly. For 640x360 in
// 1280x1024 the scale is 2, the height 720 and the top bar (1024 - 720) / 2 = 152. For 640x480 in
// 1600x600 it is 1.25, giving width 800 and side bars of 400.
TEST_F(ViewMappingTest, ApplicationSurfaceRectangle)
{
    struct Case {
        int surfaceW, surfaceH, backW, backH;
        bool keepAspect, inUse;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {640, 360, 1280, 1024, true, true, 0, 152, 1280, 872},   // taller window: bars above and below
        {640, 480, 1600, 600, true, true, 400, 0, 1200, 600},    // wider window: bars left and right
        {640, 360, 1280, 1024, false, true, 0, 0, 1280, 1024},   // stretched
        {640, 360, 1280, 1024, true, false, 0, 0, 1280, 1024},   // no surface this frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.backW << "x" << c.backH << " keep " << c.keepAspect);
        DisplayMapping& d = Display_Mapping();
        d.surfaceWidth = c.surfaceW;
        d.surfaceHeight = c.surfaceH;
        d.backBufferWidth = d.targetWidth = c.backW;
        d.backBufferHeight = d.targetHeight = c.backH;
        d.keepAspect = c.keepAspect;
        d.surfaceInUse = c.inUse;
        // Starting at -1 exposes an output that was not written, since 0 is an expected value.
        int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
        Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y1, c.y1);
        EXPECT_EQ(x2, c.x2);
        EXPECT_EQ(y2, c.y2);
    }
}

// The offset into the port is scaled by room size over port size and added to the view's room
// origin. In the last case 64 * 320 / 640 + 100 = 132 and 48 * 240 / 480 + 100 = 124.
TEST_F(ViewMappingTest, WindowToRoomPicksTheView)
{
    struct Case {
        const char* what;
        std::initializer_list<ViewSpec> views;
        int wx, wy, roomX, roomY, viewUnder;
    };
    const Case cases[] = {
        {"overlapping views map through the higher one",
         {{0, 0, 0, 320, 240, 0, 0, 640, 480}, {1, 1000, 1000, 320, 240, 0, 0, 640, 480}}, 100, 100, 1050, 1050, 1},
        {"a point in no view maps through the lowest counting view",
         {{0, 0, 0, 320, 240, 0, 0, 320, 240}, {1, 500, 0, 320, 240, 320, 0, 320, 240}}, 100, 400, 100, 400, -1},
        {"a view drawing into a surface is never used",
         {{0, 0, 0, 640, 480, 0, 0, 640, 480}, {1, 1000, 1000, 640, 480, 0, 0, 640, 480, 7}}, 10, 20, 10, 20, 0},
        {"a scaled port", {{2, 100, 100, 320, 240, 0, 0, 640, 480}}, 64, 48, 132, 124, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (m_room) Room_Destroy(m_room);
        // The last case fills slot 2 alone, so records left in slots 0 and 1 would compete with
        // it.
        ViewMapping_Reset();
        OneToOneDisplay(640, 480);
        RoomWithViews(c.views);
        int rx = 0, ry = 0;
        Window_MouseToRoom(c.wx, c.wy, &rx, &ry);
        EXPECT_EQ(rx, c.roomX);
        EXPECT_EQ(ry, c.roomY);
        EXPECT_EQ(Window_ViewUnderPoint(c.wx, c.wy), c.viewUnder);
    }
}

// Turning by 0.005 degrees about the centre (50000, 50000) shifts the corner by 50000 * sin(0.005)
// = 4.36, seen as 4 and -4. The way back ignores so small an angle and gives exactly 0. The view
// is huge so that the shift reaches whole pixels.
TEST_F(ViewMappingTest, SmallAnglesOnlyCountFromWindowToRoom)
{
    OneToOneDisplay(100000, 100000);
    ViewMapping_Set(3, 0, 0, 100000, 100000, 0, 0, 100000, 100000, 0.005f, -1, -1);
    int rx = 0, ry = 0;
    Window_WindowToViewRoom(3, 0, 0, &rx, &ry);
    EXPECT_EQ(rx, 4);
    EXPECT_EQ(ry, -4);
    int wx = -1, wy = -1;
    Window_RoomToViewWindow(3, 0.0f, 0.0f, &wx, &wy);
    EXPECT_EQ(wx, 0);
    EXPECT_EQ(wy, 0);
    // Records past the table and inactive ones leave the outputs alone, or at the rounded input.
    rx = ry = 77;
    Window_WindowToViewRoom(32, 5, 5, &rx, &ry);
    Window_WindowToViewRoom(4, 5, 5, &rx, &ry);
    EXPECT_EQ(rx, 77);
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    Window_RoomToViewWindow(40, 2.5f, 3.5f, &wx, &wy);
    EXPECT_EQ(wx, 2);
    EXPECT_EQ(wy, 4);
    EXPECT_EQ(ViewMapping_ActiveCount(), 1);
    ViewMapping_Clear(3);
    // Clearing a slot twice must not lower the count twice.
    ViewMapping_Clear(3);
    EXPECT_EQ(ViewMapping_ActiveCount(), 0);
}

// Returns false for ids other than 5, leaving out untouched. The translation sits in elements 12
// and 13.
bool TestCamera(int32_t id, bool, CameraMatrices* out)
{
    if (id != 5) return false;
    // Room = 100 x ndc + 200 across, 50 x ndc + 300 down; and its inverse.
    const float inv[16] = {100, 0, 0, 0, 0, 50, 0, 0, 0, 0, 1, 0, 200, 300, 0, 1};
    const float fwd[16] = {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 1, 0, -2, -6, 0, 1};
    for (int i = 0; i < 16; ++i) {
        out->invViewProj[i] = inv[i];
        out->viewProj[i] = fwd[i];
    }
    return true;
}

// The port becomes ndc from -1 to 1 with -1 at the top, then goes through invViewProj. The point
// (640, 0) is ndc (1, -1), so the room point is 100 + 200 = 300 and -50 + 300 = 250. Back again,
// 300 * 0.01 - 2 = 1 lands on the right edge, 640.
TEST_F(ViewMappingTest, CameraModeMapsThroughTheCamera)
{
    Console_SetNewFormatGame(true);
    ViewMapping_SetCameraLookup(TestCamera);
    OneToOneDisplay(640, 480);
    ViewMapping_Set(0, 0, 0, 640, 480, 0, 0, 640, 480, 0.0f, -1, 5);
    ViewMapping_Set(1, 0, 0, 640, 480, 0, 0, 640, 480, 0.0f, -1, 9);
    int rx = 0, ry = 0;
    Window_WindowToViewRoom(0, 320, 240, &rx, &ry);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 300);
    Window_WindowToViewRoom(0, 640, 0, &rx, &ry);
    EXPECT_EQ(rx, 300);
    EXPECT_EQ(ry, 250);
    int wx = 0, wy = 0;
    Window_RoomToViewWindow(0, 300.0f, 350.0f, &wx, &wy);
    EXPECT_EQ(wx, 640);
    EXPECT_EQ(wy, 480);
    // A camera id that names no camera writes nothing.
    rx = ry = -9;
    Window_WindowToViewRoom(1, 320, 240, &rx, &ry);
    EXPECT_EQ(rx, -9);
}

TEST_F(ViewMappingTest, MouseOfADevice)
{
    RoomWithViews({{0, 100, 50, 640, 480, 0, 0, 640, 480}});
    IO_MouseMove(30, 40);
    IO_Update();
    EXPECT_EQ(Window_GetMouseX(0), 130);
    EXPECT_EQ(Window_GetMouseY(0), 90);
    EXPECT_EQ(Window_GetDeviceRawX(0), 30);
    EXPECT_EQ(Window_ViewMouseY(0), 90);
    // Device 10 reads as a plain 0, not as window point 0 mapped through the view, which would be
    // 100.
    EXPECT_EQ(Window_GetMouseX(10), 0);
    EXPECT_EQ(Window_GetDeviceRawX(10), 0);
    // Without a room the raw window position is the answer.
    g_CurrentRoom = nullptr;
    // m_room still holds the room here, so TearDown can free it.
    EXPECT_EQ(Window_GetMouseX(0), 30);
}

// The matrix is applied as given, not inverted: 5 * 2 + 10 = 20 and 6 * 3 + 20 = 38.
TEST_F(ViewMappingTest, GUITransform)
{
    const float scaleAndMove[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    float gx = 0, gy = 0;
    Window_ToGUI(5, 6, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 5);
    Window_SetGUITransform(scaleAndMove);
    Window_ToGUI(5, 6, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 20);
    EXPECT_FLOAT_EQ(gy, 38);
    // The fixture does not reset the GUI transform, so the test puts the identity back itself.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Window_SetGUITransform(identity);
}

}  // namespace
