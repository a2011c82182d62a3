// The controller's post-draw event, which puts the application surface into the window turned
// and scaled, and its GUI-end event, which saves a screenshot the Steam overlay asked for. The
// controller stands in without its start-up: only its screen area and its two draw events.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamScreenshots.h"
#include "platform/steam/SteamTesting.h"
#include "platform/window/Window.h"
#include "game/scripts/util/controller.h"
#include "runner/Function/Function_Date.h"
#include "runner/Steam/Steam_Bridge.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/GameHarness.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;
using Args = std::vector<std::string>;


KSL_VAR(rotate)
KSL_VAR(screen_area)
KSL_STRUCT(presenttest_area, v::rotate)

KSL_OBJECT_EVENT(presenttest_game_obj, Create, 0)
{
    c.self()[v::screen_area] = presenttest_area(c, 0);
    ksl::application_surface_draw_enable(c, false);
}
KSL_OBJECT_EVENT(presenttest_game_obj, Draw, 77) { ksl_Object_game_obj_Draw_77(c.selfInstance(), c.otherInstance()); }
KSL_OBJECT_EVENT(presenttest_game_obj, Draw, 75) { ksl_Object_game_obj_Draw_75(c.selfInstance(), c.otherInstance()); }

// The room's drawing: a transparent blue surface with an opaque red top-left pixel.
KSL_OBJECT_EVENT(presenttest_painter_obj, Draw, 0)
{
    ksl::draw_clear_alpha(c, 0xFF0000, 0);
    ksl::draw_set_colour(c, 0x0000FF);
    ksl::draw_set_alpha(c, 1);
    ksl::draw_point(c, 0, 0);
}

namespace gametest {
namespace {

// Colours as the window shows them (0xBBGGRR): it has no use for the alpha the copy leaves.
constexpr uint32_t kRed = 0x0000FFu, kBlue = 0xFF0000u;

class FramePresentation : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        Substitute(obj::game_obj, "presenttest_game_obj");
        Place(obj::game_obj);
    }
    void SetRotation(int degrees) { Set(Get(Value(obj::game_obj), "screen_area"), "rotate", degrees); }
};

TEST_F(FramePresentation, TheSurfaceFillsTheWindowsHeightFromTheCornerTheRotationChooses)
{
    ReplaceBuiltin("window_get_width").answer = 1920;
    ReplaceBuiltin("window_get_height").answer = 1080;
    ReplaceBuiltin("surface_get_width").answer = 320;
    ReplaceBuiltin("surface_get_height").answer = 180;
    Recorder& surface = ReplaceBuiltin("draw_surface_ext");
    Recorder& blending = ReplaceBuiltin("gpu_set_blendenable");
    Recorder& bloom = Rebind("draw_bloom");
    const struct {
        int rotate;
        const char *x, *y, *scale;
    } cases[] = {
        {0, "0", "0", "6"},
        {180, "1920", "1080", "6"},  // H / SH
        {270, "1920", "0", "3.38"},  // H / SW
        {90, "0", "1080", "3.38"},
    };
    // Each frame's End Step takes the previous frame's calls, then sets the next row's rotation.
    std::vector<std::vector<RecordedCall>> drawn, blended, bloomed;
    const int frames = int(std::size(cases)) + 1;
    Run(frames, [&](ksl::Frame&, int frame) {
        if (frame > 1) {
            drawn.push_back(std::exchange(surface.calls, {}));
            blended.push_back(std::exchange(blending.calls, {}));
            bloomed.push_back(std::exchange(bloom.calls, {}));
        }
        if (frame < frames) SetRotation(cases[frame - 1].rotate);
    });
    ASSERT_EQ(drawn.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        SCOPED_TRACE(k.rotate);
        const std::string rotate = std::to_string(k.rotate);
        ASSERT_EQ(drawn[i].size(), 1u);
        EXPECT_EQ(Args(drawn[i][0].args.begin() + 1, drawn[i][0].args.end()),
                  (Args{k.x, k.y, k.scale, k.scale, rotate, "16777215", "1"}));
        ASSERT_EQ(blended[i].size(), 2u);
        EXPECT_EQ(blended[i][0].args, Args{"0"}) << "off for the surface";
        EXPECT_EQ(blended[i][1].args, Args{"1"}) << "on again after it";
        ASSERT_EQ(bloomed[i].size(), 1u);
        EXPECT_EQ(bloomed[i][0].args, (Args{k.x, k.y, k.scale, rotate}));
    }
}

TEST_F(FramePresentation, TheCopyIsOpaqueAndTurnedOnTheDevice)
{
    headlessDevice = true;
    Place(AddObject("presenttest_painter_obj"));
    for (const int rotate : {0, 180}) {
        SCOPED_TRACE(rotate);
        // The window takes a new size some frames after it is asked for.
        constexpr int kShown = 14;
        Capture(kShown);
        Run(kShown, [&](ksl::Frame& c, int frame) {
            if (frame == 1) {
                ksl::window_set_size(c, 640, 360);
                SetRotation(rotate);
            }
            ksl::surface_resize(c, game::BuiltinVariable(c, "application_surface"), 320, 180);
        });
        const Image& shot = Captured(kShown);
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 360);
        auto at = [&](int x, int y) { return shot.pixels[size_t(y * shot.width + x)] & 0xFFFFFFu; };
        // The marked pixel covers 2 x 2 window pixels at its corner; the transparent rest shows
        // the surface's colour rather than what lay under it.
        const int corner = rotate == 0 ? 0 : 638;
        const int cornerY = rotate == 0 ? 0 : 358;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(at(corner + dx, cornerY + dy), kRed);
        const int beside = rotate == 0 ? 2 : 637;
        EXPECT_EQ(at(beside, cornerY), kBlue);
        EXPECT_EQ(at(320, 180), kBlue);
        EXPECT_EQ(at(639 - corner, 359 - cornerY), kBlue) << "the opposite corner";
    }
}

class Screenshots : public FramePresentation {
protected:
    void SetUp() override
    {
        FramePresentation::SetUp();
        if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
        // The bridge stays enabled once a run with an app id started it: every test starts afresh.
        Steam_ResetForTests();
        struct tm fixed = {};
        fixed.tm_year = 2024 - 1900;
        fixed.tm_mon = 2;
        fixed.tm_mday = 7;
        fixed.tm_hour = 9;
        fixed.tm_min = 5;
        fixed.tm_sec = 2;
        Date_FixCurrentParts(&fixed);
    }
    void TearDown() override
    {
        Date_FixCurrentParts(nullptr);
        FramePresentation::TearDown();
        Steam_ResetForTests();
    }
    // The path of the entry of that name anywhere in the save area ("" for none), wherever the
    // save area puts working_directory.
    std::string Saved(const std::string& name) const
    {
        if (!std::filesystem::exists(saveDir)) return {};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(saveDir))
            if (entry.path().filename() == name) return entry.path().string();
        return {};
    }
    // The overlay asks in frame 1; the request arrives with the next frame's callbacks.
    void RunWithRequest(const FrameHook& then)
    {
        Run(3, [&](ksl::Frame& c, int frame) {
            if (frame == 1) {
                steam::ScreenshotRequested_t request{};
                steam::testing::Broadcast(steam::ScreenshotRequested_t::k_iCallback, &request, sizeof request);
            }
            then(c, frame);
        });
    }
};

TEST_F(Screenshots, ARequestSavesThePngNamedByTheTimeAndHandsItToSteam)
{
    steamAppId = 480;
    std::vector<int> window;
    RunWithRequest([&](ksl::Frame& c, int) {
        window = {int(ksl::window_get_width(c).real()), int(ksl::window_get_height(c).real())};
    });
    const std::string file = Saved("prismvale_2024-3-7_9-5-2.png");
    EXPECT_NE(file.find("/screenshots/prismvale_2024-3-7_9-5-2.png"), std::string::npos) << file;
    int width = 0, height = 0;
    EXPECT_FALSE(pngtest::DecodeFile(file, &width, &height).empty()) << file;
    EXPECT_GT(width, 0);
    const Args added = steam::testing::CallArguments("AddScreenshotToLibrary");
    ASSERT_EQ(added.size(), 1u) << "one request, one screenshot";
    ASSERT_EQ(window.size(), 2u);
    EXPECT_NE(added[0].find(" " + std::to_string(window[0]) + " " + std::to_string(window[1])), std::string::npos)
        << added[0];
    const std::string copy = steam::testing::ScreenshotPath(1);
    EXPECT_TRUE(std::filesystem::exists(copy)) << "the service holds its copy: " << copy;
}

// The local service watches the keys as the overlay does: F12 is the request.
TEST_F(Screenshots, TheScreenshotKeyIsTheOverlaysRequest)
{
    steamAppId = 480;
    const size_t before = steam::testing::CallArguments("AddScreenshotToLibrary").size();
    Run(3, [&](ksl::Frame&, int frame) {
        if (frame != 1) return;
        window::Event key;
        key.type = window::EventType::KeyDown;
        key.vk = key.sidedVk = 123;
        window::InjectEvent(key);
    });
    const std::string file = Saved("prismvale_2024-3-7_9-5-2.png");
    EXPECT_NE(file.find("/screenshots/prismvale_2024-3-7_9-5-2.png"), std::string::npos) << file;
    EXPECT_EQ(steam::testing::CallArguments("AddScreenshotToLibrary").size(), before + 1);
}

TEST_F(Screenshots, WithoutSteamNothingIsWritten)
{
    double answer = 0;
    RunWithRequest([&](ksl::Frame& c, int frame) {
        if (frame == 3) answer = ksl::steam_is_screenshot_requested(c).real();
    });
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(Saved("screenshots"), "") << "the folder is made only by a save";
}

}  // namespace
}  // namespace gametest
