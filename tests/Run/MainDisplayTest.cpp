// A writer-built game drawn through the runner's own frame loop on the headless GL device:
// the Draw event's built-ins and the engine's direct drawing entries reach the screen target.
// And a runner that can make no device stops at start-up with exit code 1.
#include "platform/dialogs/Dialogs.h"
#include "platform/gfx/GfxTesting.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Graphics/PngFixture.h"
#include "tests/gfx/GfxTestUtil.h"

#include <fstream>

namespace maingame {
namespace {

// The device refusal, the dialog responder and the backend variable belong to the whole process,
// so they are cleared even when a test stops at a failed ASSERT.
class MainDisplayTest : public MainGameTest {
protected:
    void TearDown() override
    {
        GfxTesting_RefuseDevices(false);
        dialogs::SetResponder(nullptr);
        unsetenv("PRISMVALE_GFX_BACKEND");
        MainGameTest::TearDown();
    }
};

// Draws one rectangle through the script built-ins and one through the engine's C++ entries, and
// reads pixels back inside the Draw event. The same picture is expected in three successive
// frames.
TEST_F(MainDisplayTest, TheDrawEventsPixelsReachTheScreenTarget)
{
    gfxtest::UseHeadless();
    setenv("PRISMVALE_GFX_BACKEND", "headless", 1);
    const std::string path = WriteGame("game.win");
    // Colours are 0xBBGGRR; pixels read back as 0xAABBGGRR.
    constexpr uint32_t kClear = 0x804020, kRect = 0x00FF00, kDirect = 0x0000FF;
    struct Probe {
        int x, y;
        uint32_t want;
    };
    // The points lie inside the first rectangle, on its top left corner, inside the second one,
    // and on the cleared ground. 45,20 is in the gap between the two, which end and begin at x 40
    // and 50.
    const Probe probes[] = {{20, 20, 0xFF000000u | kRect},   {10, 10, 0xFF000000u | kRect},
                            {55, 15, 0xFF000000u | kDirect}, {100, 100, 0xFF000000u | kClear},
                            {45, 20, 0xFF000000u | kClear},  {5, 5, 0xFF000000u | kClear}};
    std::vector<std::vector<uint32_t>> seen;
    uint32_t framesBefore = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        // Without the application surface the room draws straight into the screen target.
        if (object == "ctrl" && event == "Create") Do(c, "application_surface_enable", 0);
        if (object != "ctrl" || event != "Draw") return;
        // Read while frame 1 is still being drawn, so its own end counts as well: the ends of
        // frames 1, 2 and 3 make the difference of 3.
        if (g_game->frame == 1) framesBefore = Graphics_FrameCounter();
        Do(c, "draw_clear", kClear);
        Do(c, "draw_set_colour", kRect);
        Do(c, "draw_rectangle", 10, 10, 40, 30, 0);
        // From here the colour and the shape go straight to the engine, past the script call, yet
        // must land in the same target.
        Draw_SetColour(int32_t(kDirect));
        Draw_Rectangle(50, 10, 60, 20, false);
        std::vector<uint32_t> pixels;
        for (const Probe& p : probes) pixels.push_back(Display_ReadPixel(p.x, p.y));
        seen.push_back(pixels);
        // Ending the game in the Draw event still lets frame 3 finish, as the counter check below
        // requires.
        if (g_game->frame == 3) GameEnd(c);
    };
    // The run has to succeed and give three readings before the loops compare them by index.
    ASSERT_EQ(Run({"-game", path}), 0);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t f = 0; f < seen.size(); ++f)
        for (size_t i = 0; i < std::size(probes); ++i)
            EXPECT_EQ(seen[f][i], probes[i].want) << "frame " << f + 1 << " at " << probes[i].x << "," << probes[i].y;
    EXPECT_EQ(Graphics_FrameCounter() - framesBefore, 3u) << "each frame ended through the bracket";
}

TEST_F(MainDisplayTest, TheSplashShowsFiveLetterboxedFramesHalfASecondApart)
{
    gfxtest::UseHeadless();
    setenv("PRISMVALE_GFX_BACKEND", "headless", 1);
    // The window size fixes the scale: 640 wide makes the 2:1 image 320 high, so it covers rows 80
    // to 399.
    adjustHeader = [](datawriter::GameHeaderDesc& h) {
        h.windowWidth = 640;
        h.windowHeight = 480;
    };
    const std::string path = WriteGame("game.win");
    // A red image twice as wide as high: in a 4:3 window it fills the width, with bars of
    // (480 - 320) / 2 = 80 rows above and below.
    pngtest::Image image;
    image.width = 4;
    image.height = 2;
    image.rows.assign(4 * 2 * 4, 0xFF);
    // The pixels are four bytes each and start out all 0xFF. Clearing the second and third byte
    // leaves opaque red.
    for (size_t i = 0; i < image.rows.size(); i += 4) image.rows[i + 1] = image.rows[i + 2] = 0;
    const std::vector<uint8_t> png = pngtest::Encode(image);
    std::ofstream(dir + "/splash.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    constexpr uint32_t kRed = 0xFF0000FFu, kBlack = 0xFF000000u;
    // Rows 80 and 399 are the first and last of the image and row 400 the first of the lower bar,
    // so a shift by one row shows. The points at x 2 and 637 show that the width is filled.
    struct Probe {
        int x, y;
        uint32_t want;
    } probes[] = {{320, 40, kBlack}, {320, 80, kRed}, {2, 240, kRed}, {637, 240, kRed}, {320, 399, kRed},
                  {320, 400, kBlack}, {320, 470, kBlack}};
    const int64_t started = clock.NowMicros();
    int64_t atCreate = 0;
    uint32_t frames = 0, framesAtCreate = 0;
    std::vector<uint32_t> pixels;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        // PreCreate is used as the first sign of the game after the splash. The screen target
        // still holds the last splash frame here, so the pixels are read before the room draws
        // over them.
        if (object == "ctrl" && event == "PreCreate") {
            atCreate = clock.NowMicros();
            framesAtCreate = Graphics_FrameCounter() - frames;
            for (const Probe& p : probes) pixels.push_back(Display_ReadPixel(p.x, p.y));
        }
        if (object == "ctrl" && event == "Step") GameEnd(c);
    };
    // The hook holds this variable by reference, so it must be set before Run, where the hook
    // subtracts it.
    frames = Graphics_FrameCounter();
    ASSERT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(framesAtCreate, 5u);
    // Five frames have four gaps between them, 2,000,000 microseconds in all. A wait after the
    // last frame would make it 2,500,000.
    EXPECT_EQ(atCreate - started, 4 * 500000) << "four waits of half a second, on the game's clock";
    ASSERT_EQ(pixels.size(), std::size(probes));
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], probes[i].want) << probes[i].x << "," << probes[i].y;
}

// The refusal must be in place before Run, which makes the device. The run has to end by itself
// with code 1, before any event, after telling the user the reason.
TEST_F(MainDisplayTest, WithoutADeviceStartUpStopsWithExitCodeOne)
{
    GfxTesting_RefuseDevices(true);
    std::vector<std::string> shown;
    // Answers each dialog with ok and keeps its prompt, so the test can look for the message
    // without anyone at the screen.
    dialogs::SetResponder([&](const dialogs::Request& r) {
        shown.push_back(r.prompt);
        dialogs::Answer a;
        a.ok = true;
        return a;
    });
    const std::string path = WriteGame("game.win");
    EXPECT_EQ(Run({"-game", path}), 1);
    EXPECT_TRUE(Frame(1).empty()) << "no frame ran";
    bool toldWhy = false;
    // Searches all prompts for a part of the text, so other dialogs or added details do not break
    // the test.
    for (const std::string& s : shown) toldWhy |= s.find("Failed to start the graphics") != std::string::npos;
    EXPECT_TRUE(toldWhy) << ::testing::PrintToString(shown);
}

}  // namespace
}  // namespace maingame
