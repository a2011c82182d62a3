// A window resized by its user while the game runs on the headless shell and Mesa: the next
// size check adapts the view, and the bloom makes its work surfaces again at its next draw.
#include <string>

#include "platform/window/WindowTesting.h"
#include "tests/game/board/ScreenGame.h"

using ksl::Value;

namespace gametest {
namespace {

using WindowResizeRunTest = GameHarness;

TEST_F(WindowResizeRunTest, ViewFollowsTheNewWindowSize)
{
    headlessDevice = true;
    gameAssets = true;
    gameView = true;
    PlaceLightController();
    Place(obj::bloom_obj);
    const Value game = obj::game_obj;
    Place(AddDrawObject("resize_bloom", {nullptr, [&](ksl::Frame& c, int) { Call(c, "draw_bloom", 0, 0, 1, 0); }}));
    int adaptedAt = -1;
    std::string before, after;
    bool remade = false;
    Run(16, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            SetEntry(*this, game, "user_settings", 6, 1);
            Set(game, "palette_previewing", false);
            ksl::window_set_size(c, 1920, 1080);
            // As the controller's Create does; it remembers the window size.
            Call(c, "update_screen_ratio");
        }
        if (frame == 10) window::testing::HeadlessUserResize(1280, 720);
        // As the controller's Begin Step does every frame.
        Call(c, "check_screen_ratio");
        const Value area = Get(game, "screen_area");
        const Value camera = game::BuiltinVariable(c, "view_camera", 0);
        const std::string seen = Get(area, "scale").str() + " " + ksl::camera_get_view_width(c, camera).str() + "x" +
                                 ksl::camera_get_view_height(c, camera).str() + " at " +
                                 ksl::camera_get_view_x(c, camera).str() + "," + ksl::camera_get_view_y(c, camera).str();
        if (frame == 9) before = seen + " " + Get(game, "prev_window_width").str();
        if (adaptedAt < 0 && frame >= 10 && Get(game, "prev_window_width").real() == 1280) {
            adaptedAt = frame;
            after = seen + " " + Get(game, "prev_window_width").str();
            EXPECT_FALSE(bool(ksl::surface_exists(c, Get(Value(obj::bloom_obj), "surf_ping"))));
        }
        if (adaptedAt >= 0 && frame == adaptedAt + 2) {
            const Value app = game::BuiltinVariable(c, "application_surface");
            EXPECT_EQ(ksl::surface_get_width(c, app).real(), 320);
            EXPECT_EQ(ksl::surface_get_height(c, app).real(), 180);
            remade = bool(ksl::surface_exists(c, Get(Value(obj::bloom_obj), "surf_ping"))) &&
                     bool(ksl::surface_exists(c, Get(Value(obj::bloom_obj), "surf_pong")));
        }
    });
    EXPECT_EQ(before, "6 320x180 at 0,0 1920");
    EXPECT_EQ(after, "4 320x180 at 0,0 1280");
    EXPECT_GE(adaptedAt, 10);
    EXPECT_TRUE(remade);
}

}  // namespace
}  // namespace gametest
