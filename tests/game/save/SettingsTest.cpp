// The numbered settings and their two INI files: defaults, the files' bytes, what each save
// keeps, rewrites and backs up, and get_set_setting.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"

using ksl::Value;

namespace savetest {
namespace {

using SettingsTest = SaveTest;

// user_settings as script printing shows each slot, and whether slot 19 is a text.
std::vector<std::string> Slots(const Value& settings)
{
    std::vector<std::string> out;
    for (int i = 0; i < settings.length(); ++i) out.push_back(settings[i].str());
    return out;
}

// Nothing is on disk, so every slot shows its default. The load has to come first, as it fills the
// user_settings that the save writes out.
TEST_F(SettingsTest, FirstStartTakesTheDefaultsAndWritesOnlyTheMachineFile)
{
    std::vector<std::string> slots;
    bool languageIsText = false;
    RunOnce([&](ksl::Frame& c) {
        Call(c, "load_settings");
        Call(c, "save_settings");
        const Value settings = Get(Value(obj::game_obj), "user_settings");
        slots = Slots(settings);
        languageIsText = settings[19].isString();
    });
    EXPECT_EQ(slots, (std::vector<std::string>{"0", "0.50", "1", "1", "0", "3", "1", "1", "1", "1", "1", "0",
                                               "-1", "1", "0", "4", "0", "0", "0", "default", "0", "1", "1"}));
    EXPECT_TRUE(languageIsText);
    // The whole file is compared, which fixes the order of the keys, the CRLF line ends, the
    // quotes and the six decimals of numbers. Soundtest is absent because its slot, 12, holds -1.
    EXPECT_EQ(ReadFile(File("game_settings.ini")),
              "[user_settings]\r\nlanguage=\"default\"\r\nrotate_screen=\"0.000000\"\r\ngame_volume=\"1.000000\"\r\n"
              "fullscreen=\"1.000000\"\r\n");
    // No current player was set in this test, and saving must not create a profiles folder for
    // one.
    EXPECT_FALSE(Exists(File("profiles")));
}

// In each row the file already holds soundtest 1 and slot 12 is set to the row's number before
// saving. With -1 the save skips the key, so the earlier line stays as it was; with 0 the line is
// rewritten to "0.000000".
TEST_F(SettingsTest, SoundtestIsWrittenOnlyWhenSetAndAnEarlierKeyStays)
{
    const std::string earlier = "[user_settings]\r\nsoundtest=\"1.000000\"\r\n";
    const struct {
        double soundtest;
        const char* written;  // the key's line afterwards
    } cases[] = {
        {-1, "soundtest=\"1.000000\""},
        {0, "soundtest=\"0.000000\""},
        {1, "soundtest=\"1.000000\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.soundtest);
        // Put back for each row, because the save of the row before may have changed the line.
        WriteFile(File("game_settings.ini"), earlier);
        RunOnce([&](ksl::Frame& c) {
            Call(c, "load_settings");
            Call(c, "get_set_setting", 12, row.soundtest);
            Call(c, "save_settings");
        });
        const std::string ini = ReadFile(File("game_settings.ini")).value_or("");
        EXPECT_NE(ini.find(row.written), std::string::npos) << ini;
        // The first and the last match being at the same place means the key stands there once:
        // the save replaces the line and doesn't add a second.
        EXPECT_EQ(ini.find("soundtest"), ini.rfind("soundtest")) << ini;
    }
    // With an empty file there is no earlier key to survive, so any soundtest found afterwards
    // would have come from the save itself.
    WriteFile(File("game_settings.ini"), "");
    RunOnce([&](ksl::Frame& c) {
        Call(c, "load_settings");
        Call(c, "save_settings");
    });
    EXPECT_EQ(ReadFile(File("game_settings.ini")).value_or("").find("soundtest"), std::string::npos)
        << "the default -1 is never written";
}

// Two saves run after one load. The first shows what is dropped or kept from the files on disk,
// and the second, with slot 16 changed, shows what each backup holds.
TEST_F(SettingsTest, ProfileFileIsRewrittenFromScratchAndBothFilesAreBackedUp)
{
    const std::string oldProfile = "[user_settings]\r\nstray=\"7\"\r\nkb_das=\"9.000000\"\r\n";
    const std::string oldMachine = "[user_settings]\r\nwindow=\"2\"\r\nfullscreen=\"0.000000\"\r\n";
    WriteFile(File("profiles/annRmarie_settings.ini"), oldProfile);
    WriteFile(File("game_settings.ini"), oldMachine);
    std::vector<std::string> loaded;
    std::string withoutImpossible, machineBefore;
    RunOnce([&](ksl::Frame& c) {
        // Set before loading, because the profile's settings file is found by the current player's
        // name.
        Set(Value(obj::game_obj), "current_player", "Ann-Marie");
        Call(c, "load_settings");
        loaded = Slots(Get(Value(obj::game_obj), "user_settings"));
        Call(c, "save_settings");
        // Both files are read between the saves: these bytes are what the backups are compared
        // with at the end.
        withoutImpossible = ReadFile(File("profiles/annRmarie_settings.ini")).value_or("");
        machineBefore = ReadFile(File("game_settings.ini")).value_or("");
        // Slot 16 is the "impossible" key. It was 0 in the first save, which left the key out; now
        // it is on and has to appear.
        Call(c, "get_set_setting", 16, true);
        Call(c, "save_settings");
    });
    EXPECT_EQ(loaded[14], "9") << "kb_das from the profile's file";
    EXPECT_EQ(loaded[3], "0") << "fullscreen from the machine's file";
    // A key that no slot holds, such as stray, is lost when the profile's file is rebuilt, while
    // kb_das comes back because the load put its 9 in slot 14.
    EXPECT_EQ(withoutImpossible.find("stray"), std::string::npos) << withoutImpossible;
    EXPECT_EQ(withoutImpossible.find("impossible"), std::string::npos) << withoutImpossible;
    EXPECT_NE(withoutImpossible.find("kb_das=\"9.000000\""), std::string::npos) << withoutImpossible;
    const std::string profile = ReadFile(File("profiles/annRmarie_settings.ini")).value_or("");
    EXPECT_NE(profile.find("impossible=\"1.000000\""), std::string::npos) << profile;
    // The backup goes back one save only: it holds the first save's output, and the text put there
    // at the start of the test is gone.
    EXPECT_EQ(ReadFile(File("profiles/annRmarie_settings.ini.backup")), withoutImpossible)
        << "the profile's backup is the file the save replaced";
    const std::string machine = ReadFile(File("game_settings.ini")).value_or("");
    // Unlike stray in the profile's file, the unknown key window survives both saves.
    EXPECT_NE(machine.find("window=\"2\""), std::string::npos) << "the machine file is written in place";
    EXPECT_EQ(ReadFile(File("game_settings.ini.backup")), machineBefore) << "a copy of the file before the last save";
    EXPECT_NE(machineBefore.find("window=\"2\""), std::string::npos);
    EXPECT_FALSE(Exists(File("game_settings.ini.temp")));
}

// The first call passes no value and only reads the default 0. The second stores and answers the
// new value, and the third, again without one, shows that it stayed. Slot 19 shows that a text is
// taken as well as a number.
TEST_F(SettingsTest, GetSetSettingStoresOnlyAGivenValue)
{
    std::vector<std::string> answers;
    RunOnce([&](ksl::Frame& c) {
        Call(c, "load_settings");
        answers.push_back(Call(c, "get_set_setting", 20).str());
        answers.push_back(Call(c, "get_set_setting", 20, true).str());
        answers.push_back(Call(c, "get_set_setting", 20).str());
        answers.push_back(Call(c, "get_set_setting", 19, "fr").str());
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "1", "1", "fr"}));
}

}  // namespace
}  // namespace savetest
