// The settings pages as built: page 15's entries over the languages loaded and the sound-test
// slot, the palette choices with unnamed and markup-looking names, the sub-pages, the sorted
// language page, the remapping pages built after them, and the way into the settings with the
// page it returns to.
#include <string>
#include <vector>

#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace screenstest {
namespace {

// Runs the settings builders on the menu object and reads back the page arrays they fill, often
// one field at a time. Prepare supplies the texts and languages and has to come before a build,
// because the labels and the language page are made from them at build time. Entries and their
// descriptions lie in two parallel lists of a page. The two remapping builders are recorders, so
// only their call counts are checked here.
constexpr int kSettings = 15, kSoundTest = 12;

class SettingsMenusTest : public ScreensGame {
protected:
    void SetUp() override
    {
        ScreensGame::SetUp();
        remapKeys = &Rebind("create_remap_kb_menu");
        remapButtons = &Rebind("create_remap_gp_menu");
    }
    // Every text its own key; the languages loaded as names and ids.
    void Prepare(ksl::Frame& c, const std::string& names, const std::string& ids)
    {
        // The names and ids arrive as JSON text with their own quotes, since they go straight
        // between the brackets below.
        std::string json = "{";
        // The text starts as "{", length 1, so the first key gets no comma and the later ones do.
        for (const char* key : kKeys) json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\":\"" + key + "\"";
        Set(Value(obj::game_obj), "localized", ksl::json_parse(c, json + "}"));
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName("__localization_struct")) =
            ksl::json_parse(c, "{\"language_name\":[" + names + "],\"language_id\":[" + ids + "]}");
    }
    // A page's labels, or one field of each entry, joined by "|".
    std::string Field(int page, int field) const
    {
        // Field 0 is the label, 1 the kind, 2 a slot, page or script, and 4 the choices of a
        // select.
        const Value buttons = List(page, 2);
        std::string out;
        for (int i = 0; i < buttons.length(); ++i) out += (i ? "|" : "") + Value(Value(buttons[i])[field]).str();
        return out;
    }
    static constexpr const char* kKeys[] = {
        "settings_colors", "settings_gameplay", "settings_controls", "settings_effects", "settings_language",
        "settings_fullscreen", "settings_rotate_screen", "settings_volume", "settings_soundtest",
        "settings_colors_description", "color_editor_default_name", "settings_off", "settings_on",
        "settings_language_choose", "settings_bloom", "settings_board_zoom", "settings_move_speed",
        "settings_gamepad_rumble", "settings_rumble_extended_description", "settings_map_gamepad"};
    gametest::Recorder* remapKeys = nullptr;
    gametest::Recorder* remapButtons = nullptr;
};

// Names, not ids, decide on the language entry: two ids are loaded in each case, yet the entry
// appears only with two names. The sound test shows for slot values 0 and 1 and is left out for
// -1, 2 and 0.5.
TEST_F(SettingsMenusTest, TheSettingsPageOverLanguagesAndTheSoundTestSlot)
{
    const std::string base = "settings_colors|settings_gameplay|settings_controls|settings_effects|";
    const std::string rest = "settings_fullscreen|settings_rotate_screen|settings_volume";
    // The tests' data file runs in debug mode: its entry comes last.
    const std::string debug = "|Reset Achievements";
    const struct {
        const char* names;
        double soundTest;
        std::string labels;
    } cases[] = {
        {"\"English\"", -1, base + rest + debug},
        {"\"English\",\"Deutsch\"", -1, base + "[lang_spr] settings_language|" + rest + debug},
        {"\"English\"", 0, base + rest + "|settings_soundtest" + debug},
        {"\"English\"", 1, base + rest + "|settings_soundtest" + debug},
        {"\"English\"", 2, base + rest + debug},
        {"\"English\"", 0.5, base + rest + debug},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.labels);
            Prepare(c, k.names, "\"en\",\"de\"");
            Call(c, "get_set_setting", kSoundTest, k.soundTest);
            Show(c, 4, 1, 2);
            OnMenu(c, "create_settings_menu");
            EXPECT_EQ(Field(kSettings, 0), k.labels);
            // An optional entry must be added to both lists, or the descriptions after it would
            // belong to the wrong entries.
            EXPECT_EQ(List(kSettings, 3).length(), List(kSettings, 2).length()) << "a description per entry";
            EXPECT_EQ(Value(Page(kSettings)[1]).real(), 9);
            EXPECT_EQ(Menu("page").real(), 4) << "no builder turns the page";
            EXPECT_EQ(Menu("selected").str(), "[ 1,2 ]");
        }
        // The page is now that of the last case, with neither optional entry. The kind tells how
        // to read field 2: gameplay has kind 0 and page 17, volume kind 4 and slot 10, the debug
        // entry kind 1 and a script.
        EXPECT_EQ(Field(kSettings, 1), "3|0|0|0|2|3|4|1") << "kinds";
        EXPECT_EQ(Field(kSettings, 2), "0|17|18|16|3|18|10|function reset_steam_achievements") << "slots and pages";
        EXPECT_EQ(Value(Value(List(kSettings, 3))[7]).str(), "Reset Steam achievements");
        EXPECT_EQ(Value(Value(List(kSettings, 2))[5])[4].str(), "[ \"0\",\"90\",\"180\",\"270\" ]");
        EXPECT_EQ(Value(List(kSettings, 3))[0].str(), "settings_colors_description");
        // Once more at the menu object's creation.
        EXPECT_EQ(remapKeys->calls.size(), std::size(cases) + 1);
        EXPECT_EQ(remapButtons->calls.size(), std::size(cases) + 1);
        Show(c, 0, 0, 0);
    });
}

// An unnamed palette is numbered by its position after the built-in ones, not by how many unnamed
// came before. With 2 built in, index 2 gives 0 and index 4 gives 2, because "M" at index 3 uses
// up 1.
TEST_F(SettingsMenusTest, PaletteChoicesNumberTheUnnamedAndEscapeNames)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, "\"English\"", "\"en\"");
        Set(Value(obj::game_obj), "palette_names", ksl::json_parse(c, "[\"A\",\"B\",\"\",\"M\",\"\",\"[x]\"]"));
        Set(Value(obj::game_obj), "builtin_palette_count", 2);
        OnMenu(c, "create_settings_menu");
        EXPECT_EQ(Value(Value(List(kSettings, 2))[0])[4].str(),
                  "[ \"A\",\"B\",\"color_editor_default_name 0\",\"M\",\"color_editor_default_name 2\",\"[[x]\" ]");
    });
}

// A number in field 2 means nothing without its kind: 20 is a slot on page 17, where the kind is
// 2, but a page on page 18, where it is 0.
TEST_F(SettingsMenusTest, SubPagesAndTheSortedLanguagePage)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, "\"Zed\",\"Alpha\",\"Zed\",\"Mid\"", "\"z1\",\"a\",\"z2\",\"m\"");
        OnMenu(c, "create_settings_menu");
        EXPECT_EQ(Field(16, 1), "4|2|2|2|2|2|2");
        EXPECT_EQ(Field(16, 2), "6|9|2|22|7|8|21");
        EXPECT_EQ(Field(17, 1), "3|4|3|2|2");
        EXPECT_EQ(Field(17, 2), "17|1|4|11|20");
        EXPECT_EQ(Value(Value(List(17, 2))[0])[4].str(), "[ \"settings_off\",\"settings_on\" ]") << "zoom, a select";
        EXPECT_EQ(Field(18, 1), "3|3|3|2|0|0");
        EXPECT_EQ(Field(18, 2), "5|14|15|13|20|21");
        EXPECT_EQ(Value(Value(List(18, 2))[1])[4].str(), "[ \"0\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\" ]");
        EXPECT_EQ(Value(List(18, 3))[3].str(), "settings_rumble_extended_description");
        for (int page : {16, 17, 18, 19}) EXPECT_EQ(Value(Page(page)[1]).real(), kSettings) << page;
        EXPECT_EQ(Field(19, 0), "Alpha|Mid|Zed|Zed");
        // Ids follow the sorted name's first place in the loaded list: "Zed" stands there first
        // with z1, so both its entries carry z1.
        EXPECT_EQ(Field(19, 3), "a|m|z1|z1") << "a name's first language";
        EXPECT_EQ(Field(19, 2), "function change_game_language_setting|function change_game_language_setting|"
                                "function change_game_language_setting|function change_game_language_setting");
        EXPECT_EQ(Value(List(19, 3))[0].str(), "[lang_spr] settings_language_choose");
        EXPECT_EQ(Value(Page(19)[0]).str(), Global(c, "language_page_layout").str());
        for (int page : {15, 16, 17, 18}) EXPECT_EQ(Value(Page(page)[0]).str(), Global(c, "settings_page_layout").str()) << page;
    });
}

// The way in writes the page it came from into the parent field. A build sets 9 there as well, so
// 2 and 22 are the telling cases.
TEST_F(SettingsMenusTest, TheSettingsReturnToThePageThatOpenedThemUntilARebuild)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, "\"English\"", "\"en\"");
        for (int from : {9, 2, 22}) {
            Show(c, from, 3, 4);
            OnMenu(c, "go_to_settings");
            EXPECT_EQ(Value(Page(kSettings)[1]).real(), from);
            EXPECT_EQ(Menu("page").real(), kSettings);
            EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
        }
        // A rebuild while page 15 is on show puts the parent back to 9 but leaves the player on
        // the page.
        OnMenu(c, "create_settings_menu");
        EXPECT_EQ(Value(Page(kSettings)[1]).real(), 9);
        EXPECT_EQ(Menu("page").real(), kSettings);
        Show(c, 0, 0, 0);
    });
}

}  // namespace
}  // namespace screenstest
