// A writer-built layered game run through the runner on the headless device whose code finds the
// room's "Background" layer background by name and tints it, as the game's palette does: the
// frame drawn next shows the new colour, over the sprite or as a fill without one, and a
// background animated per step shows its sprite's next frame each step.
#include <string>

#include "tests/Graphics/PngFixture.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace maingame {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// Pixels 0xRRGGBBAA: sprite 0 one white 8 × 8 frame, sprite 1 two frames, red then green.
void WriteAssets(datawriter::DataWriter& w)
{
    using namespace datawriter;
    Image white(8, 8), red(8, 8), green(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            white.Set(x, y, 0xFFFFFFFFu);
            red.Set(x, y, 0xFF0000FFu);
            green.Set(x, y, 0x00FF00FFu);
        }
    PackOptions options;
    options.pageWidth = options.pageHeight = 64;
    const PackedPages packed = PackFrames({white, red, green}, options);
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
    SpriteDesc plain, animated;
    plain.name = "spr_white";
    animated.name = "spr_blink";
    for (SpriteDesc* s : {&plain, &animated}) {
        s->width = s->height = 8;
        s->bboxRight = s->bboxBottom = 7;
    }
    plain.frames = {entries[0]};
    animated.frames = {entries[1], entries[2]};
    WriteSprt(w, {plain, animated}, true);
    WriteTxtr(w, EncodePages(packed), true);
}

class MainLayerBackground : public MainHeadlessGameTest {
protected:
    void SetUp() override
    {
        MainHeadlessGameTest::SetUp();
        extraChunks = WriteAssets;
        adjustHeader = [](datawriter::GameHeaderDesc& h) {
            h.windowWidth = kWidth;
            h.windowHeight = kHeight;
        };
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            using namespace datawriter;
            RoomDesc& r = rooms[0];
            r.width = kWidth;
            r.height = kHeight;
            r.format = 2;
            // The white sprite across the whole view.
            RoomLayerDesc back;
            back.name = "Background";
            back.id = 10;
            back.type = LAYER_BACKGROUND;
            back.depth = 200;
            back.background.sprite = 0;
            back.background.htiled = back.background.vtiled = 1;
            // One frame a step, at (32, 16).
            RoomLayerDesc blink;
            blink.name = "Blink";
            blink.id = 11;
            blink.type = LAYER_BACKGROUND;
            blink.depth = 100;
            blink.x = 32;
            blink.y = 16;
            blink.background.sprite = 1;
            blink.background.imageSpeed = 1;
            blink.background.speedType = 1;
            r.layers = {back, blink};
        };
    }

    // The pixel (0xAABBGGRR) of a saved frame.
    uint32_t Pixel(int frame, int x, int y) const
    {
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels =
            pngtest::DecodeFile(dir + "/save/frame" + std::to_string(frame) + ".png", &w, &h);
        if (w != kWidth || h != kHeight || pixels.empty()) {
            ADD_FAILURE() << "no frame " << frame;
            return 0;
        }
        return pixels[size_t(y) * size_t(w) + size_t(x)];
    }
};

TEST_F(MainLayerBackground, TheBlendSetByCodeTintsTheNextFrame)
{
    const std::string path = WriteGame("game.win", "MainTest", 2);
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        const int frame = g_game->frame;
        if (object == "ctrl" && event == "Create") CreatePainter(c);
        if (object == "ctrl" && event == "Step" && frame >= 2) {
            const ksl::Value id = CallByName(c, "layer_background_get_id", {ksl::Value("Background")});
            // Frame 2 tints the sprite blue; frame 3 takes the sprite away and fills with 0xFF8000.
            if (frame == 3) CallByName(c, "layer_background_sprite", {id, ksl::Value(-1)});
            CallByName(c, "layer_background_blend", {id, ksl::Value(frame == 2 ? 0xFF0000 : 0xFF8000)});
        }
        if (object == "painter" && event == "DrawGUIEnd" && frame <= 3)
            CallByName(c, "screen_save", {ksl::Value("frame" + std::to_string(frame) + ".png")});
        if (object == "ctrl" && event == "Step" && frame == 4) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    const struct {
        int frame;
        uint32_t background, blink;
        const char* what;
    } cases[] = {
        {1, 0xFFFFFFFFu, 0xFF00FF00u, "the sprite as it is; the blinking one a step on, at frame 1"},
        {2, 0xFFFF0000u, 0xFF0000FFu, "tinted blue; frame 0 again"},
        {3, 0xFFFF8000u, 0xFF00FF00u, "filled with the colour; frame 1"},
    };
    for (const auto& k : cases) {
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{60, 44}, std::pair{20, 30}})
            EXPECT_EQ(Pixel(k.frame, x, y), k.background) << std::hex << "frame " << k.frame << " at " << std::dec
                                                          << x << ", " << y << ": " << k.what;
        EXPECT_EQ(Pixel(k.frame, 36, 20), k.blink) << std::hex << "frame " << k.frame << ": " << k.what;
        EXPECT_EQ(Pixel(k.frame, 44, 20), k.background) << "the blinking background is not tiled";
    }
}

}  // namespace
}  // namespace maingame
