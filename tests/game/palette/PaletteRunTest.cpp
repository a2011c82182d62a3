// Palettes through the shipped game on the headless device: a first start loads the built-in
// palettes, writes the default user file and applies the chosen palette, and the miniature
// shows the palette's colours on screen.
#include <string>
#include <utility>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace gametest {
namespace {

using PaletteRunTest = ShippedHeadlessGame;

// The game runs two frames with an extra object that draws the miniature at (10, 10) on the GUI
// layer. In frame 1 the applied colours and those of the chosen palette are copied out of
// game_obj. Afterwards the test checks them, the written user file and single pixels of the
// captured image.
TEST_F(PaletteRunTest, AFirstStartAppliesTheChosenPaletteAndTheMiniatureShowsIt)
{
    double guiWidth = 0;
    Place(AddDrawObject("palettetest_preview_obj", {.gui = [&](ksl::Frame& c, int) {
                            guiWidth = ksl::display_get_gui_width(c).real();
                            Call(c, "draw_palette_preview", 10, 10);
                        }}));
    // The capture has to be asked for before Run; Captured reads it afterwards.
    Capture(2);
    std::vector<uint32_t> colours, chosen;
    int count = 0, builtins = 0;
    EXPECT_EQ(Run(2,
                  [&](ksl::Frame& c, int frame) {
                      if (frame != 1) return;
                      const Value color = Get(Value(obj::game_obj), "color");
                      const Value palettes = Get(Value(obj::game_obj), "palettes");
                      const Value settings = Get(Value(obj::game_obj), "user_settings");
                      // The first user setting is the index of the chosen palette.
                      const Value slot = settings[0];
                      const Value palette = palettes[slot.i32()];
                      for (int k = 0; k < 6; ++k) {
                          colours.push_back(uint32_t(color[k].i64()));
                          chosen.push_back(uint32_t(palette[k].i64()));
                      }
                      count = ksl::array_length(c, palettes).i32();
                      builtins = Get(Value(obj::game_obj), "builtin_palette_count").i32();
                  }),
              0);
    EXPECT_EQ(builtins, 8);
    EXPECT_EQ(count, 9) << "the built-ins and the default";
    EXPECT_EQ(savetest::ReadFile(saveDir + "user_palettes.ini"),
              std::string("[0]\nname=\"\"\nauthor=\"\"\n0=000000\n1=1d2b53\n2=ffffff\n3=ffec27\n4=29adff\n5=ff004d") + '\0');
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours, chosen);

    const Image& shot = Captured(2);
    ASSERT_GT(shot.width, 0);
    ASSERT_GT(guiWidth, 0);
    const double scale = shot.width / guiWidth;
    auto at = [&](int x, int y) {
        // Samples the middle of a GUI unit: at scale 2, x = 14 gives pixel column 29. The mask
        // leaves the 24 colour bits.
        return shot.pixels[size_t((y + 0.5) * scale) * size_t(shot.width) + size_t((x + 0.5) * scale)] & 0xFFFFFF;
    };
    EXPECT_EQ(at(14, 14), colours[0]) << "the backdrop";
    // The tetrad's cells lie at (24, 12), (20, 16), (28, 16) and (24, 20) within the miniature,
    // here moved by 10, and take colours 2 to 5.
    const int cells[4][2] = {{34, 22}, {30, 26}, {38, 26}, {34, 30}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at(cells[k][0], cells[k][1]), colours[size_t(k) + 2]) << "tetrad cell " << k;
}

}  // namespace
}  // namespace gametest
