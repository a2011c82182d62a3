// The screen area and the window adaptation: the multiplier, camera view, position, ports and
// application surface for window sizes, presets and turns; the record's fresh values, rotation
// setting and presets; the bloom's work surfaces freed; and the full-screen switch that waits
// until no verb is held.
#include <cmath>
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "tests/game/board/ScreenGame.h"

using ksl::Value;

// Names used through v:: below: three methods of the screen area called with callMember, and the
// array of held verbs that verbs_held_obj fills in its Create.
KSL_VAR(SetSizeStandard)
KSL_VAR(SetSizeBoard)
KSL_VAR(UpdateZoom)
KSL_VAR(check)

KSL_OBJECT_EVENT(verbs_held_obj, Create, 0) { c.self()[v::check] = ksl::array_create(c, 14, false); }

namespace gametest {
namespace {

// Indexes into user_settings. With the board zoom at 1 the board preset closes in on the board; at
// 0 it keeps the standard 320 by 180.
constexpr int kBoardZoomSetting = 17, kRotationSetting = 18, kFullscreenSetting = 3;



// One window and what the adaptation must make of it. The multiplier m is the largest whole number
// at which the preset's area fits, at least 1: 1280x1024 allows 4 across and 5 down, so 4. The
// view is the window divided by m, and its position is the centre (160, 90) less half the
// undivided remainder's view, rounded down: 1366 / 4 is 341.5, so x is 160 - 170.75, or -11.
struct Adaptation {
    int window[2];
    bool board;
    int rotate;
    int m;
    int view[2];
    int position[2];
    int port[2];
};

using ScreenAreaTest = ScreenGame;

// Each case builds one line of text in got and one in want, so a failure shows the window together
// with every value that differs.
TEST_F(ScreenAreaTest, AdaptsViewPortAndSurfaceToTheWindow)
{
    // The board rows fit an area of 72 by 136: 1080 / 136 is 7.9, so m is 7. The 300x100 window is
    // lower than 180, so the view grows to 180 high and keeps the 3 to 1 shape, 540 wide. A
    // quarter turn swaps the port's sides, and a window of 0 by 0 counts as 1 by 1.
    const Adaptation cases[] = {
        {{1920, 1080}, false, 0, 6, {320, 180}, {0, 0}, {1920, 1080}},
        {{1920, 1080}, true, 0, 7, {274, 154}, {22, 12}, {1920, 1080}},
        {{1280, 720}, true, 0, 5, {256, 144}, {32, 18}, {1280, 720}},
        {{1280, 1024}, false, 0, 4, {320, 256}, {0, -38}, {1280, 1024}},
        {{2560, 1080}, false, 0, 6, {426, 180}, {-54, 0}, {2560, 1080}},
        {{1366, 768}, false, 0, 4, {341, 192}, {-11, -6}, {1366, 768}},
        {{300, 100}, false, 0, 1, {540, 180}, {-110, 0}, {300, 100}},
        {{1920, 1080}, false, 90, 3, {360, 640}, {-20, -230}, {1080, 1920}},
        {{0, 0}, false, 0, 1, {320, 320}, {0, -70}, {1, 1}},
    };
    const int n = int(std::size(cases));
    PlaceLightController();
    Place(obj::bloom_obj);
    std::vector<std::string> got, want, surfaces;
    // Case k adapts in frame 2k + 1 and reads the surface in the next frame.
    Run(2 * n, [&](ksl::Frame& c, int frame) {
        // Frames 1 and 2 give case 0, frames 3 and 4 case 1, and so on.
        const int k = (frame - 1) / 2;
        if (frame % 2 == 0) {
            // The surface takes the new size when the room is drawn, after the adaptation's frame.
            const Value app = game::BuiltinVariable(c, "application_surface");
            // Completes the line the frame before pushed. The surface is expected at the view's
            // size, not at the port's.
            got.back() += " surface " + ksl::surface_get_width(c, app).str() + "x" + ksl::surface_get_height(c, app).str();
            return;
        }
        const Adaptation& a = cases[k];
        Window(a.window[0], a.window[1]);
        SetSetting(kBoardZoomSetting, 1);
        // Written straight into the record, past the rotation setting, which has its own test.
        Set(Area(), "rotate", a.rotate);
        const Value bloom = obj::bloom_obj;
        // Small surfaces for the adaptation to free; without them the check at the end of the
        // frame would have nothing to find.
        Set(bloom, "surf_ping", ksl::surface_create(c, 8, 8));
        Set(bloom, "surf_pong", ksl::surface_create(c, 8, 8));
        ksl::callMember(c, Area(), a.board ? v::SetSizeBoard : v::SetSizeStandard);

        const Value camera = Camera(c);
        std::string line = std::to_string(a.window[0]) + "x" + std::to_string(a.window[1]) + ": m " +
                           Get(Area(), "scale").str() + " view " + ksl::camera_get_view_width(c, camera).str() + "x" +
                           ksl::camera_get_view_height(c, camera).str() + " at " + ksl::camera_get_view_x(c, camera).str() +
                           "," + ksl::camera_get_view_y(c, camera).str() + " port " +
                           game::BuiltinVariable(c, "view_wport", 0).str() + "x" + game::BuiltinVariable(c, "view_hport", 0).str();
        got.push_back(line);
        want.push_back(std::to_string(a.window[0]) + "x" + std::to_string(a.window[1]) + ": m " + std::to_string(a.m) +
                       " view " + std::to_string(a.view[0]) + "x" + std::to_string(a.view[1]) + " at " +
                       std::to_string(a.position[0]) + "," + std::to_string(a.position[1]) + " port " +
                       std::to_string(a.port[0]) + "x" + std::to_string(a.port[1]) + " surface " +
                       std::to_string(a.view[0]) + "x" + std::to_string(a.view[1]));
        // The edges follow the view; the bloom starts again from fresh surfaces.
        EXPECT_EQ(Value(Get(Area(), "right")) - Get(Area(), "left"), ksl::camera_get_view_width(c, camera)) << line;
        EXPECT_EQ(Value(Get(Area(), "bottom")) - Get(Area(), "top"), ksl::camera_get_view_height(c, camera)) << line;
        for (const char* s : {"surf_ping", "surf_pong"})
            if (bool(ksl::surface_exists(c, Get(bloom, s)))) surfaces.push_back(line + ": " + s + " kept");
    });
    EXPECT_EQ(got, want);
    EXPECT_EQ(surfaces, std::vector<std::string>{});
}

// Frame 1 covers the preset's edges and a window of extreme shape; frame 2 covers the size check
// with the screen turned.
TEST_F(ScreenAreaTest, BoardPresetEdgesAndExtremeWindows)
{
    PlaceLightController();
    std::vector<double> edges;
    double wide = 0, left = 0;
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            SetSetting(kBoardZoomSetting, 1);
            ksl::callMember(c, Area(), v::SetSizeBoard);
            for (const char* e : {"left", "top", "right", "bottom"}) edges.push_back(Get(Area(), e).real());
            // Far wider than the engine's largest surface: the view is cut, the game goes on.
            Window(10000, 100);
            // At a shape of 100 to 1 a view 180 high would be 18000 wide, so the width has to be
            // cut to 8192 or less.
            ksl::callMember(c, Area(), v::SetSizeStandard);
            wide = ksl::camera_get_view_width(c, Camera(c)).real();
        }
        if (frame == 2) {
            // Turned a quarter: the remembered size is the window's own, so nothing changes after.
            Window(1920, 1080);
            Set(Area(), "rotate", 90);
            Call(c, "update_screen_ratio");
            // A mark that a new adaptation would wipe out: for this window, turned, it puts x at
            // -20. If the remembered size were the turned 1080x1920, it would differ from the
            // window and trigger one.
            ksl::camera_set_view_pos(c, Camera(c), 5, 5);
            Call(c, "check_screen_ratio");
            left = ksl::camera_get_view_x(c, Camera(c)).real();
        }
    });
    // The right and bottom edges are position plus view: 22 + 274 and 12 + 154.
    EXPECT_EQ(edges, (std::vector<double>{22, 12, 296, 166}));
    EXPECT_LE(wide, 8192);
    EXPECT_GT(wide, 320);
    EXPECT_EQ(left, 5) << "check_screen_ratio adapted again";
}

// Everything happens in frame 1, in an order that matters: the fresh values are read before the
// rotation and preset calls change the record.
TEST_F(ScreenAreaTest, FreshRecordRotationSettingAndPresets)
{
    PlaceLightController();
    std::vector<std::string> fresh, rotations;
    std::string zoomOff, zoomOn, names;
    bool shared = false;
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame != 1) return;
        const Value area = Area();
        for (const char* f : {"left", "top", "right", "bottom", "center_h", "center_v", "scale", "rotate", "state", "width",
                              "height", "x", "y"})
            fresh.push_back(std::string(f) + " " + Get(area, f).str());
        names = ksl::array_length(c, ksl::variable_struct_get_names(c, area)).str();
        // A second record, made only to compare prototypes.
        const Value other = ScreenArea(c);
        shared = area.object()->prototype == other.object()->prototype &&
                 area.object()->prototype->FindMemberByName("UpdateZoom") != nullptr;

        // Too high, negative and fractional: the setting is brought into 0 to 3, cut to a whole
        // number and written back, and the angle is 90 times the result. So 5 becomes 3 and 270,
        // and 2.7 becomes 2 and 180.
        for (double turns : {5.0, -1.0, 2.7}) {
            SetSetting(kRotationSetting, turns);
            Call(c, "update_screen_rotation");
            rotations.push_back(Value(Get(Game(), "user_settings"))[kRotationSetting].str() + " " + Get(area, "rotate").str());
        }
        // Undoes the 180 the loop left behind.
        Set(area, "rotate", 0);
        SetSetting(kBoardZoomSetting, 0);
        ksl::callMember(c, area, v::SetSizeBoard);
        zoomOff = Get(area, "width").str() + "x" + Get(area, "height").str() + " state " + Get(area, "state").str();
        SetSetting(kBoardZoomSetting, 1);
        // UpdateZoom applies the preset kept in state again, so changing the setting is enough to
        // go from 320x180 to 72x136 while state stays 1.
        ksl::callMember(c, area, v::UpdateZoom);
        zoomOn = Get(area, "width").str() + "x" + Get(area, "height").str() + " state " + Get(area, "state").str();
    });
    EXPECT_EQ(fresh, (std::vector<std::string>{"left 0", "top 0", "right 320", "bottom 180", "center_h 160", "center_v 90",
                                               "scale 1", "rotate 0", "state 0", "width 320", "height 180", "x 0", "y 0"}));
    EXPECT_EQ(names, "15") << "the methods live in the shared prototype, not in each record";
    EXPECT_TRUE(shared);
    EXPECT_EQ(rotations, (std::vector<std::string>{"3 270", "0 0", "2 180"}));
    EXPECT_EQ(zoomOff, "320x180 state 1");
    EXPECT_EQ(zoomOn, "72x136 state 1");
}

// A verb is held in frames 1 and 2 and released in frame 3; fullscreen_obj must wait, switch once
// and then remove itself.
TEST_F(ScreenAreaTest, FullscreenWaitsUntilNoVerbIsHeld)
{
    PlaceLightController();
    AddObject("verbs_held_obj");
    // From here on, placing input_obj gives an object whose only content is 14 verbs, none held,
    // so the test alone decides what is held.
    Substitute(obj::input_obj, "verbs_held_obj");
    Place(obj::input_obj);
    // Recorded instead of made, so the window mode stays as it is and the calls can be counted.
    Recorder& fullscreen = ReplaceBuiltin("window_set_fullscreen");
    std::vector<int> alive;
    int switchedAt = -1;
    Run(6, [&](ksl::Frame& c, int frame) {
        Value held = Get(Value(obj::input_obj), "check");
        if (frame == 1) {
            SetSetting(kFullscreenSetting, 1);
            // One held verb out of the 14 must be enough to block the switch.
            held[9] = true;
            Set(Value(obj::input_obj), "check", held);
            ksl::instance_create_depth(c, 0, 0, 0, obj::fullscreen_obj);
        }
        if (frame == 3) {
            held[9] = false;
            Set(Value(obj::input_obj), "check", held);
        }
        // Keeps the first frame in which the hook finds the call, one later than the step that
        // made it.
        if (switchedAt < 0 && !fullscreen.calls.empty()) switchedAt = frame;
        alive.push_back(ksl::instance_number(c, obj::fullscreen_obj).i32());
    });
    // The hook runs in the harness's End Step, before the object's: the release of frame 3 is
    // seen by the object's End Step of frame 3.
    ASSERT_EQ(fullscreen.calls.size(), 1u);
    EXPECT_EQ(fullscreen.calls[0].args, std::vector<std::string>{"1"});
    EXPECT_EQ(switchedAt, 4);
    // The object is still counted in frame 3, because the hook runs before its End Step, and is
    // gone from frame 4 on.
    EXPECT_EQ(alive, (std::vector<int>{1, 1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace gametest
