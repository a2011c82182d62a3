// A written game that draws through the built-ins in its Draw and Draw GUI events: a sprite,
// text in its own font, a surface and primitives, on the headless device; its screenshot
// matches the golden image our backend made. And a Step that turns draw events off: no Draw
// event runs and the frame is not presented.
#include <string>

#include "platform/gfx/GfxDevice.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/gfx/GfxTestUtil.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;

// Shared by the window, the room and the size expected of the golden image; changing either number
// calls for a new golden.
constexpr int kWidth = 128, kHeight = 96;

// A 8 x 8 sprite, red with a blue top row; a glyph sheet with "A" (a white block) and "B" (a
// white frame).
void WriteAssets(datawriter::DataWriter& w)
{
    using namespace datawriter;
    Image sprite(8, 8), glyphs(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // These image colours are written 0xRRGGBBAA, unlike the 0xBBGGRR of the draw calls
            // further down.
            sprite.Set(x, y, y == 0 ? 0x0000FFFFu : 0xFF0000FFu);
            glyphs.Set(x, y, 0xFFFFFFFFu);
            const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
            glyphs.Set(8 + x, y, edge ? 0xFFFFFFFFu : 0);
        }
    PackOptions options;
    options.pageWidth = options.pageHeight = 64;
    // One entry for each packed frame, in the same order: the glyph sheet is the one kept whole,
    // since the font addresses its letters by their place on the sheet.
    options.keepWhole = {false, true};
    const PackedPages packed = PackFrames({sprite, glyphs}, options);
    // The order follows PackFrames: entries[0] is the sprite and entries[1] the glyph sheet. The
    // sprite and the font refer to these, so they are written afterwards.
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);

    SpriteDesc spr;
    spr.name = "spr_box";
    spr.width = spr.height = 8;
    // The box edges are inclusive, so 8 pixels end at 7.
    spr.bboxRight = spr.bboxBottom = 7;
    spr.frames = {entries[0]};
    WriteSprt(w, {spr}, false);

    FontDesc font;
    font.name = "fnt_blocks";
    font.displayName = "Blocks";
    font.entry = entries[1];
    font.first = 'A';
    font.last = 'B';
    // B is taken from x 8 on the sheet, where the loop above put the white frame.
    font.glyphs = {{'A', 0, 0, 8, 8, 10, 0, {}}, {'B', 8, 0, 8, 8, 10, 0, {}}};
    // The version of a default header, which holds as long as the fixture's adjustHeader leaves
    // the version alone.
    WriteFont(w, {font}, GameHeaderDesc{}.bytecodeVersion);
    WriteTxtr(w, EncodePages(packed), false);
}

// Sets the extra chunks and the header and room changes that make up the drawn game. They must be
// in place before the test calls WriteGame.
class MainDrawGame : public MainHeadlessGameTest {
protected:
    void SetUp() override
    {
        MainHeadlessGameTest::SetUp();
        extraChunks = WriteAssets;
        adjustHeader = [](datawriter::GameHeaderDesc& h) {
            h.windowWidth = kWidth;
            h.windowHeight = kHeight;
            // The golden was drawn with linear filtering.
            h.infoFlags |= DISPLAY_FLAG_LINEAR_FILTER;
        };
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            rooms[0].width = kWidth;
            rooms[0].height = kHeight;
            rooms[0].colour = 0x202020;
        };
    }
};

// Frame 1 draws everything and saves the screenshot, and the Step of frame 2 ends the game. The
// picture is compared only after the run, from the file in the save directory.
TEST_F(MainDrawGame, TheScreenshotOfSpritesTextSurfaceAndPrimitivesMatchesTheGolden)
{
    const std::string path = WriteGame("game.win");
    double surface = -1;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") CreatePainter(c);
        if (object == "ctrl" && event == "Draw" && g_game->frame == 1) {
            surface = Do(c, "surface_create", 16, 16).real();
            // Until the target is reset, drawing goes into the surface: a green ground with a
            // magenta square from 4 to 11. Without the reset the sprites below would land there
            // and not on the screen.
            Do(c, "surface_set_target", surface);
            Do(c, "draw_clear", 0x00FF00);
            Do(c, "draw_set_colour", 0xFF00FF);
            Do(c, "draw_rectangle", 4, 4, 11, 11, 0);
            Do(c, "surface_reset_target");
            Do(c, "draw_sprite", 0, 0, 8, 8);
            // Doubled to 16 x 16 and tinted yellow. The tint multiplies, so the red body stays
            // red, while the blue top row, which has no red or green, turns black.
            Do(c, "draw_sprite_ext", 0, 0, 24, 8, 2, 2, 0, 0x00FFFF, 1);
            Do(c, "draw_surface", surface, 48, 8);
            Do(c, "draw_set_font", 0);
            Do(c, "draw_set_colour", 0xFFFFFF);
            CallByName(c, "draw_text", {ksl::Value(8.0), ksl::Value(40.0), ksl::Value("ABBA")});
            Do(c, "draw_set_colour", 0x0080FF);
            Do(c, "draw_line_width", 8, 60, 120, 60, 3);
            // The draw colour outlasts the event, so white is put back before other drawing
            // follows.
            Do(c, "draw_set_colour", 0xFFFFFF);
        }
        if (object == "painter" && event == "DrawGUI" && g_game->frame == 1) {
            Do(c, "draw_set_colour", 0xFF8000);
            Do(c, "draw_rectangle", 80, 70, 120, 90, 0);
            // With colours as 0xBBGGRR the corners are red, green and blue in that order, which
            // makes a swap of red and blue visible in the golden.
            Do(c, "draw_triangle_colour", 8, 90, 40, 90, 24, 70, 0x0000FF, 0x00FF00, 0xFF0000, 0);
            Do(c, "draw_set_colour", 0xFFFFFF);
        }
        // DrawGUIEnd comes after DrawGUI, so the saved picture holds the room and the GUI layer.
        if (object == "painter" && event == "DrawGUIEnd" && g_game->frame == 1)
            CallByName(c, "screen_save", {ksl::Value("shot.png")});
        if (object == "ctrl" && event == "Step" && g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);

    const std::vector<uint32_t> pixels =
        goldentest::ExpectMatchesGolden(dir + "/save/shot.png", "draw_game.png", kWidth, kHeight);
    // The screenshot is opaque wherever the game drew translucently.
    for (uint32_t p : pixels) ASSERT_EQ(p >> 24, 0xFFu);
}

// On the null device, whose call log shows each presentation.
class MainDrawEvents : public MainNullGameTest {
protected:
    // A member is built before SetUp runs, so recording is already on when the game makes its
    // device, and it lasts until the fixture goes.
    gfxtest::RecordNullCalls recording;
};

// Counts the log lines so far that begin with "Present", or 0 while there is no device or no log.
// The count covers the whole log, so callers compare two readings.
size_t Presents()
{
    const GfxCallLog* log = GR_D3D_Device ? GR_D3D_Device->CallLog() : nullptr;
    if (!log) return 0;
    size_t n = 0;
    for (const std::string& line : log->lines) n += line.rfind("Present", 0) == 0;
    return n;
}

// BeginStep comes before its frame is presented, so the difference between two successive readings
// is what the earlier frame presented. Draw events go off in the Step of frame 2, which must
// already cost that same frame its drawing.
TEST_F(MainDrawEvents, TurningDrawEventsOffInStepSkipsDrawingAndPresenting)
{
    const std::string path = WriteGame("game.win");
    std::vector<size_t> presents;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "BeginStep") presents.push_back(Presents());
        if (event == "Step" && g_game->frame == 2) Do(c, "draw_enable_drawevent", 0);
        if (event == "Step" && g_game->frame == 3) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(Frame(1).back(), "ctrl:Draw");
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "mover:Step", "ctrl:EndStep",
                                 "mover:EndStep"}));
    // Frame 3 reaches its BeginStep before its Step ends the game, and so gives the reading that
    // closes frame 2.
    ASSERT_EQ(presents.size(), 3u);
    EXPECT_EQ(presents[1] - presents[0], 1u) << "frame 1 is presented";
    EXPECT_EQ(presents[2] - presents[1], 0u) << "frame 2 is not";
    EXPECT_FALSE(g_DrawEventsEnabled);
    // The switch is global and stays off after the game ends, so it is turned on again for later
    // tests.
    g_DrawEventsEnabled = true;
}

}  // namespace
}  // namespace maingame
