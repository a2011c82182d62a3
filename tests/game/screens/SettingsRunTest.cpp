// The settings through the runner: from the main menu into the settings, keys open the language
// page and confirm a second language (saved, every settings page rebuilt in it on a new menu
// object that still returns to the main menu), toggle the full screen and go back; and page 15
// of the shipped game on the headless device against its golden image
// (PRISMVALE_UPDATE_GOLDEN=1 with --gtest_filter='SettingsGolden*' writes it anew).
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/game/save/SaveGame.h"
#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace screenstest {
namespace {

constexpr int kDown = 40, kX = 88, kZ = 90;
constexpr int kSettings = 15, kMainMenu = 9;

// The second language, as the language files are written: a few of the settings pages' texts,
// the rest falling back to English.
constexpr char kTestish[] =
    "\xEF\xBB\xBFlanguage_id,tt_tt\r\nlanguage_name,Testish\r\nsettings_colors,Farbe\r\nsettings_bloom,Glanz\r\n"
    "settings_board_zoom,Nah\r\nsettings_move_speed,Tempo\r\nsettings_language_choose,Nimm\r\n";

class SettingsRunTest : public ScreensGame {
protected:
    void SetUp() override
    {
        placeMenu = false;
        ScreensGame::SetUp();
        frameMicros = 1000000 / 60;
        for (const char* name : {"play_menu_sfx", "swap_palette", "apply_palette", "draw_palette_preview", "draw_menu_diamond",
                                 "draw_menu_btn_prompt", "draw_main_menu_list"})
            Rebind(name);
        for (const char* name : {"draw_sprite_ext", "draw_set_colour", "draw_set_alpha", "draw_set_halign"})
            ReplaceBuiltin(name);
        ReplaceBuiltin("string_height_ext").answer = 12;
        const char* tests = std::getenv("PRISMVALE_TEST_DATA");
        const auto english =
            savetest::ReadFile(std::string(tests ? tests : "tests") + "/../game/data/folder/localization/en_us.csv");
        ASSERT_TRUE(english);
        savetest::WriteFile(programDir + "/data/localization/en_us.csv", *english);
        savetest::WriteFile(programDir + "/data/localization/tt_tt.csv", kTestish);
    }
    // Each page's labels and descriptions, by "|".
    std::string Texts(int page) const
    {
        std::string out;
        for (int list : {2, 3}) {
            const Value items = List(page, list);
            for (int i = 0; i < items.length(); ++i)
                out += "|" + (list == 2 ? Value(Value(items[i])[0]) : Value(items[i])).str();
        }
        return out;
    }
};

TEST_F(SettingsRunTest, KeysChangeTheLanguageAndTheFullScreenThenGoBack)
{
    // Down to the language entry, confirm; down to the second language, confirm; on the new
    // menu object down to full screen, confirm; back.
    const std::vector<int> keys = {kDown, 0, kDown, 0, kDown, 0, kDown, 0, kX, 0, kDown, 0, kX, 0, kDown, 0,
                                   kDown, 0, kDown, 0, kDown, 0, kDown, 0, kX, 0, kZ, 0};
    // The frames whose end sees a key's effect: one pressed at the end of frame f acts in f + 1.
    constexpr int kLanguagePage = 10, kChanged = 14, kToggled = 26, kBack = 28;
    std::vector<std::string> pages;
    std::string english, testish, saved, parent;
    int32_t firstMenu = -1, menuAfter = -1;
    bool fullscreenBefore = true, fullscreenAfter = false;
    int held = 0;
    EXPECT_EQ(Run(int(keys.size()) + 1,
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) {
                          BindText(c);
                          const Value game(obj::game_obj);
                          Call(c, "init_localization", "en_us");
                          Set(game, "localized", Call(c, "get_localized_struct"));
                          Value preview = ksl::array_create(c, 6, 0);
                          Set(game, "palette_preview", preview);
                          Set(game, "palette_names", ksl::json_parse(c, "[\"P\"]"));
                          Set(game, "palette_authors", ksl::json_parse(c, "[\"\"]"));
                          firstMenu = ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj).i32();
                          english = Texts(kSettings) + Texts(19);
                          Show(c, kMainMenu, 0, 0);
                          OnMenu(c, "go_to_settings");
                          fullscreenBefore = bool(ksl::window_get_fullscreen(c));
                      }
                      pages.push_back(Menu("page").str());
                      if (frame == kChanged) {
                          menuAfter = ksl::instance_find(c, obj::menu_obj, 0).i32();
                          saved = savetest::ReadFile(saveDir + "game_settings.ini").value_or("");
                          testish = Texts(kSettings) + Texts(16) + Texts(17) + Texts(18) + Texts(19);
                          parent = Value(Page(kSettings)[1]).str();
                      }
                      if (frame == kToggled) fullscreenAfter = bool(ksl::window_get_fullscreen(c));
                      if (held) IO_KeyUp(held);
                      held = frame <= int(keys.size()) ? keys[size_t(frame - 1)] : 0;
                      if (held) IO_KeyDown(held, false);
                  }),
              0);
    if (held) IO_KeyUp(held);
    ASSERT_EQ(pages.size(), keys.size() + 1);
    EXPECT_EQ(pages[0], "15");
    EXPECT_EQ(pages[kLanguagePage - 1], "19");
    EXPECT_EQ(pages[kChanged - 2], "19");
    EXPECT_EQ(pages[kChanged - 1], "15") << "on the new menu object";
    EXPECT_NE(menuAfter, firstMenu);
    EXPECT_EQ(parent, "9");
    EXPECT_NE(saved.find("language=\"tt_tt\""), std::string::npos) << saved;
    EXPECT_NE(english.find("|Colours"), std::string::npos) << english;
    for (const char* text : {"|Farbe|", "|Glanz|", "|Nah|", "|Tempo|", "|[lang_spr] Nimm"})
        EXPECT_NE(testish.find(text), std::string::npos) << text << " in " << testish;
    EXPECT_FALSE(fullscreenBefore);
    EXPECT_TRUE(fullscreenAfter);
    EXPECT_EQ(pages[kBack - 2], "15");
    EXPECT_EQ(pages[kBack - 1], "9") << "back to the page that opened the settings";
}

using SettingsGolden = gametest::ShippedHeadlessGame;

TEST_F(SettingsGolden, TheSettingsPageMatchesItsGolden)
{
    constexpr int kShown = 3;
    Capture(kShown);
    std::string page;
    EXPECT_EQ(Run(kShown,
                  [&](ksl::Frame& c, int frame) {
                      if (frame != 1) return;
                      ASSERT_TRUE(bool(ksl::instance_exists(c, obj::menu_obj)));
                      for (auto _ : ksl::With(c, obj::menu_obj)) Call(c, "go_to_settings");
                      page = Get(Value(obj::menu_obj), "page").str();
                  }),
              0);
    EXPECT_EQ(page, "15");
    const Image& shot = Captured(kShown);
    ASSERT_FALSE(shot.pixels.empty());
    goldentest::ExpectMatchesGolden(shot.pixels, shot.width, shot.height, "game/golden/settings_page.png", {8, 0});
}

}  // namespace
}  // namespace screenstest
