// Surfaces in a running game on the headless device: drawn into and drawn in the Draw event,
// lost with a display reset and made again by the game.
#include "runner/Graphics/Surface.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Run/MainTestGame.h"

#include <map>

namespace maingame {
namespace {

using MainSurfaceTest = MainHeadlessGameTest;

constexpr uint32_t kOpaqueRed = 0xFF0000FF;

TEST_F(MainSurfaceTest, ADisplayResetFreesTheSurfaceAndTheGameMakesItAgain)
{
    const std::string path = WriteGame("game.win");
    double surface = -1;
    std::vector<int> createdAt;
    std::map<int, uint32_t> texel, screen;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        const int frame = g_game->frame;
        // Without the application surface the room draws straight into the screen target.
        if (event == "Create") Do(c, "application_surface_enable", 0);
        if (event == "Step" && frame == 2) {
            // As a window resize arms it: the display is reset some frames later.
            Do(c, "window_set_size", Get(c, "window_get_width") + 16, Get(c, "window_get_height"));
        } else if (event == "Draw") {
            if (surface < 0 || Do(c, "surface_exists", surface).real() == 0) {
                surface = Do(c, "surface_create", 16, 16).real();
                createdAt.push_back(frame);
            }
            Do(c, "surface_set_target", surface);
            Do(c, "draw_clear", 255);
            Do(c, "surface_reset_target");
            Do(c, "draw_surface", surface, 0, 0);
            texel[frame] = uint32_t(Do(c, "surface_getpixel_ext", surface, 1, 1).real());
            uint32_t* read = ReadScreenPixels(1, 1, 1, 1);
            screen[frame] = read ? read[0] : 0;
            MemoryManager::Free(read);
            if (frame == 20) GameEnd(c);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    ASSERT_EQ(createdAt.size(), 2u) << "made at the start and once after the reset";
    EXPECT_EQ(createdAt[0], 1);
    EXPECT_GT(createdAt[1], 2);
    EXPECT_LT(createdAt[1], 20);
    for (int frame = 1; frame <= 20; ++frame) {
        EXPECT_EQ(texel[frame], kOpaqueRed) << frame;
        EXPECT_EQ(screen[frame], kOpaqueRed) << frame;
    }
}

}  // namespace
}  // namespace maingame
