// The colour editor through the runner on the shipped game and the headless device, driven by
// keys: from the main menu into the editor, a new palette from the first template, its colour 1
// made redder with the red slider and saved through the confirmation; the player palettes file
// and the notification after it, the editor gone with the selection page; the editor's surface
// opaque; and page 25 against its golden image (PRISMVALE_UPDATE_GOLDEN=1 with
// --gtest_filter='ColorEditorRun*' writes it anew).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace palettetest {
namespace {

constexpr int kUpKey = 38, kDownKey = 40, kRightKey = 39, kX = 88, kZ = 90;
constexpr int kMainMenu = 9, kColourEditorRow = 2;

// A key held for some frames, then a pause of three frames before the next.
struct Press {
    int key, frames = 1;
};

class ColorEditorRunTest : public gametest::ShippedHeadlessGame {
protected:
    void SetUp() override
    {
        ShippedHeadlessGame::SetUp();
        frameMicros = 1000000 / 60;
    }
    // The frames at which each press goes down and up, from frame 2 on.
    void Schedule(const std::vector<Press>& presses)
    {
        int frame = 2;
        for (const Press& p : presses) {
            downs[frame].push_back(p.key);
            ups[frame + p.frames].push_back(p.key);
            starts.push_back(frame);
            frame += p.frames + 3;
        }
        end = frame + 2;
    }
    std::map<int, std::vector<int>> downs, ups;
    std::vector<int> starts;
    int end = 0;
};

TEST_F(ColorEditorRunTest, ANewPaletteMadeRedderIsSavedAndTheEditorPageMatchesItsGolden)
{
    // Into the editor on template 0; colour slot 2, the red slider raised; back to the palette
    // entry, save, down to the save entry, confirm; out of the selection page.
    Schedule({{kX}, {kX}, {kX}, {kDownKey}, {kDownKey}, {kX}, {kDownKey}, {kDownKey}, {kDownKey}, {kRightKey, 40}, {kZ},
              {kUpKey}, {kUpKey}, {kX}, {kX}, {kDownKey}, {kX}, {kZ}});
    const int editorShown = starts[3] - 1, saved = starts[17] - 1;
    Capture(editorShown);
    std::map<int, std::string> pages;
    int templateRed = -1;
    std::string note;
    bool editorAfter = true, previewingAfter = true;
    int seeThrough = -1;
    EXPECT_EQ(Run(end,
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) {
                          ASSERT_TRUE(bool(ksl::instance_exists(c, obj::menu_obj)));
                          Set(Value(obj::menu_obj), "page", kMainMenu);
                          Value selected = ksl::array_create(c, 2, 0);
                          selected[1] = kColourEditorRow;
                          Set(Value(obj::menu_obj), "selected", selected);
                          const Value palettes = Get(Value(obj::game_obj), "palettes");
                          templateRed = int(Value(Value(palettes[0])[1]).i64() & 0xFF);
                      }
                      for (int key : downs[frame]) IO_KeyDown(key, false);
                      for (int key : ups[frame]) IO_KeyUp(key);
                      pages[frame] = Get(Value(obj::menu_obj), "page").str();
                      if (frame == editorShown) {
                          seeThrough = 0;
                          // The palette card's grid and empty cells are drawn half transparent;
                          // with alpha writes off the surface stays opaque.
                          const Value surface = Get(Value(obj::color_editor_obj), "gui_surf");
                          for (int y = 0; y < 180; y += 3)
                              for (int x = 0; x < 320; x += 3)
                                  if ((ksl::surface_getpixel_ext(c, surface, x, y).i64() >> 24 & 0xFF) != 0xFF) ++seeThrough;
                      }
                      if (frame == saved && ksl::instance_exists(c, obj::notification_obj))
                          note = Get(ksl::instance_find(c, obj::notification_obj, 0), "txt").str();
                      if (frame == end - 1) {
                          editorAfter = bool(ksl::instance_exists(c, obj::color_editor_obj));
                          previewingAfter = bool(Get(Value(obj::game_obj), "palette_previewing"));
                      }
                  }),
              0);
    EXPECT_EQ(pages[starts[1] - 1], "23");
    EXPECT_EQ(pages[starts[2] - 1], "24");
    EXPECT_EQ(pages[editorShown], "25");
    EXPECT_EQ(pages[starts[16] - 1], "26");
    EXPECT_EQ(pages[saved], "23");
    EXPECT_EQ(pages[end - 1], "9");
    EXPECT_EQ(seeThrough, 0) << "pixels of the editor's surface that are not opaque";
    EXPECT_FALSE(editorAfter);
    EXPECT_FALSE(previewingAfter);

    // The default player palette is section 0; the new one, section 1.
    const std::string file = savetest::ReadFile(saveDir + "user_palettes.ini").value_or("");
    const size_t section = file.find("[1]\nname=\"\"\nauthor=\"\"\n");
    ASSERT_NE(section, std::string::npos) << file;
    const size_t line = file.find("\n1=", section);
    ASSERT_NE(line, std::string::npos) << file;
    const int red = std::stoi(file.substr(line + 3, 2), nullptr, 16);
    ASSERT_GE(templateRed, 0);
    EXPECT_GT(red, templateRed) << file;
    EXPECT_NE(note, "");
    EXPECT_NE(note, "undefined");

    // The middle column holds only texts, which the text library draws: it is left out, so that
    // the golden shows the page's own drawing.
    Image shot = Captured(editorShown);
    ASSERT_FALSE(shot.pixels.empty());
    const int from = shot.width * 48 / 320, to = shot.width * 160 / 320;
    for (int y = 0; y < shot.height; ++y)
        for (int x = from; x < to; ++x) shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = 0xFF000000;
    goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, "game/golden/color_editor_page.png", {8, 0});
}

}  // namespace
}  // namespace palettetest
