// The music select page through the runner on the headless Mesa device, over the game's own
// packs with the game's sprites and cover shader: the default cover and the locked cover show in
// the palette's colours 0 and 2.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/music/AlbumGame.h"

using ksl::Value;

namespace musictest {
namespace {

// Dark and light of the covers (0xBBGGRR); colour 0 is dark, so it takes the covers' black.
constexpr int kDark = 0x640000, kLight = 0x00B4C8, kFrameColour = 0x006400;
constexpr int kQuasar = 3, kSummerShower = 1;  // the standard list's packs without a cover, locked

class MusicSelectRunTest : public AlbumGame {
protected:
    void SetUp() override
    {
        AlbumGame::SetUp();
        headlessDevice = true;
        gameAssets = true;
        gameView = true;
        Substitute(obj::audio_obj, "musictest_discovering_audio_obj");
        Place(obj::input_obj);
        Place(obj::menu_obj);
        const std::string built = shipped::BuildDir() + "/data";
        ASSERT_TRUE(std::filesystem::exists(built + "/tracklist.json")) << "the game's audio is not built";
        std::filesystem::copy(built, programDir + "/data", std::filesystem::copy_options::recursive);
    }
    // The cover's pixel at (x, y) of its 96 x 96, drawn at (112, 42) of the 320 x 180 view and
    // stretched with it to the surface, as 0xBBGGRR.
    static int CoverPixel(const Image& image, int x, int y)
    {
        const int px = int((112 + x + 0.5) * image.width / 320), py = int((42 + y + 0.5) * image.height / 180);
        return int(image.pixels[size_t(py * image.width + px)] & 0xFFFFFF);
    }
    static bool Near(int got, int want)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs((got >> shift & 0xFF) - (want >> shift & 0xFF)) > 1) return false;
        return true;
    }
};

TEST_F(MusicSelectRunTest, CoversShowInThePaletteThroughTheShader)
{
    // Each frame's hook runs before the frame is drawn.
    Capture(1, Source::ApplicationSurface);
    Capture(2, Source::ApplicationSurface);
    std::string shown;
    ASSERT_EQ(Run(2,
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) {
                          BindNeighbours(c);
                          g_lockStates["soundpack_summershower"] = 0;
                          Value palette = ksl::array_create(c, 4, 0);
                          palette[0] = kDark;
                          palette[1] = kFrameColour;
                          palette[2] = kLight;
                          Set(Value(obj::game_obj), "color", palette);
                          Value selected = ksl::array_create(c, 2, 0);
                          selected[0] = kQuasar;
                          Set(Value(obj::menu_obj), "selected", selected);
                          Set(Value(obj::menu_obj), "page", 11);
                          Set(Value(obj::menu_obj), "state", 2);
                      } else if (frame == 2) {
                          shown = Entry(c, kQuasar);
                          Value selected = ksl::array_create(c, 2, 0);
                          selected[0] = kSummerShower;
                          Set(Value(obj::menu_obj), "selected", selected);
                          for (auto _ : ksl::With(c, obj::album_obj)) {
                              Set(Album(), "track_num", kSummerShower);
                              Call(c, "load_album_info");
                          }
                      }
                  }),
              0);
    EXPECT_EQ(shown, "Quasar/Prismvale/default");
    const Image& plain = Captured(1, Source::ApplicationSurface);
    const Image& locked = Captured(2, Source::ApplicationSurface);
    ASSERT_GE(plain.width, 320);
    ASSERT_EQ(locked.width, plain.width);
    // The record's black hole and white label; the padlock's white body and black keyhole.
    const struct {
        const Image* image;
        int x, y, colour;
        const char* what;
    } probes[] = {
        {&plain, 48, 48, kDark, "the record's hole"},
        {&plain, 48, 40, kLight, "the record's label"},
        {&plain, 2, 2, kDark, "the record's ground"},
        {&locked, 48, 48, kLight, "the padlock's body"},
        {&locked, 48, 58, kDark, "the keyhole"},
    };
    for (const auto& p : probes) {
        const int got = CoverPixel(*p.image, p.x, p.y);
        EXPECT_TRUE(Near(got, p.colour)) << p.what << ": " << std::hex << got << " for " << p.colour;
    }
}

}  // namespace
}  // namespace musictest
