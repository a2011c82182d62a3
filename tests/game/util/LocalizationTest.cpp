// The localisation tables through the runner: language files in data/localization/ beside the
// data file, their order and fallbacks, the setting, the localized struct's keys and the
// language change with its menu and mode names.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/util/localized_keys.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"
#include "tests/game/GameHarness.h"

using ksl::Value;

KSL_VAR(user_settings)
KSL_VAR(localized)
KSL_VAR(pages)
KSL_VAR(game_mode_names)

namespace gametest {
namespace {

// Every member the localized struct has, as the screens read them.
const std::vector<std::string> kLocalizedKeys(std::begin(localization::kLocalizedKeys),
                                               std::end(localization::kLocalizedKeys));

using Rows = std::vector<std::pair<std::string, std::string>>;

// Supplies what init_localization reads, language files on disk and a settings array on game_obj,
// and turns script values into strings so that a test can compare whole lists at once. The tests
// write their files first and call the scripts inside Run, where a Frame exists.
class LocalizationTest : public GameHarness {
protected:
    // A language file in data/localization/ of the program folder: a byte-order mark, then
    // key,text rows ended by CR LF; the text goes as it is (quote it where it needs quotes).
    void WriteLanguage(const std::string& name, const Rows& rows, const std::string& extra = "")
    {
        // mkdir makes one level at a time, so data has to come before data/localization. The
        // results are ignored because a second file in the same test finds both folders already
        // there.
        const std::string folder = programDir + "/data/localization/";
        mkdir((programDir + "/data").c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        std::string bytes = "\xEF\xBB\xBF";
        // Nothing is quoted or escaped: {"empty_de", ""} becomes the line empty_de, with nothing
        // after the comma, and a comma inside a text would start another field.
        for (const auto& [key, text] : rows) bytes += key + "," + text + "\r\n";
        // The extra bytes follow the last CR LF. With no rows they are the whole file after the
        // byte-order mark, which is how the damaged files are written.
        bytes += extra;
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the caller goes on. Binary mode keeps the CR LF pairs and the mark as they
        // are on every platform.
        std::ofstream(folder + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // The texts of an array, as script printing shows them, numbers marked with #.
    static std::vector<std::string> Texts(const Value& array)
    {
        std::vector<std::string> out;
        for (int i = 0; i < array.length(); ++i) out.push_back(Shown(array[i]));
        return out;
    }
    // The mark keeps a number apart from a text with the same digits: the number 0 shows as #0 and
    // the string "0" as 0. Without it a missing translation and a text of "0" would look alike.
    static std::string Shown(const Value& value) { return (value.isString() ? "" : "#") + value.str(); }
    // The selection is an index into the loaded languages and not an id: with en_us and de_de
    // loaded, 0 is English and 1 is German.
    Value Selected(ksl::Frame& c) { return ksl::variable_global_get(c, "__localization_selected_id"); }
    std::string Text(ksl::Frame& c, const char* key) { return Shown(Call(c, "get_localization", key)); }
    // game_obj's settings: 23 slots of 0, slot 19 the language.
    void GiveSettings(ksl::Frame& c, const Value& language)
    {
        Value settings = ksl::array_create(c, 23, 0);
        settings[19] = language;
        Set(Value(obj::game_obj), "user_settings", settings);
    }
};

// Covers the order of the languages, the fallback of single keys and three ways to select: a known
// id, an unknown id and "default". The lists are filled in the order of the calls, so the position
// in a list tells which step gave a value.
TEST_F(LocalizationTest, LoadsEnglishFirstAndFallsBackToIt)
{
    // Each key is named for the reason German should not answer it: only_en has no German row,
    // empty_de an empty field and zero_de a 0. The key digits has a text in both files, so English
    // must not show through there.
    WriteLanguage("en_us.csv", {{"language_id", "en_us"},
                                {"language_name", "English"},
                                {"hello", "Hello"},
                                {"only_en", "English only"},
                                {"empty_de", "E"},
                                {"zero_de", "Zero"},
                                {"digits", "D"}});
    // Sorted either side of en_us.csv; a blank line and a key of digits are skipped.
    WriteLanguage("aa_de.csv",
                  {{"language_id", "de_de"},
                   {"language_name", "Deutsch"},
                   {"hello", "Hallo"},
                   {"empty_de", ""},
                   {"zero_de", "0"},
                   {"digits", "2"},
                   {"only_de", "Nur deutsch"},
                   {"123", "digit key"}},
                  "\r\n");
    PlaceLightController();
    std::vector<std::string> ids, names, german, english, found;
    std::vector<std::string> selected, slot19;
    std::vector<size_t> saves;
    Run(1, [&](ksl::Frame& c, int) {
        // The recorder counts the calls of save_settings from before the language is first set, so
        // a save made by init_localization itself would show up in the first count.
        Recorder& save = Rebind(c, "save_settings");
        GiveSettings(c, "de_de");
        Call(c, "init_localization", "de_de");
        ids = Texts(Call(c, "get_localization_language_ids"));
        names = Texts(Call(c, "get_localization_language_names"));
        selected.push_back(Selected(c).str());
        for (const char* key : {"hello", "only_en", "empty_de", "zero_de", "digits", "only_de", "missing"})
            german.push_back(Text(c, key));
        Call(c, "set_localization_language", "en_us");
        selected.push_back(Selected(c).str());
        for (const char* key : {"hello", "only_de", "missing"}) english.push_back(Text(c, key));
        for (const char* name : {"Deutsch", "English", "Klingon"})
            found.push_back(Shown(Call(c, "get_localization_id_from_name", name)));
        // First of three readings. It covers init_localization and the change to en_us, the next
        // one adds the unknown id and the last one adds "default", which gives 0, 0, 1.
        saves.push_back(save.calls.size());
        // No file declares xx_xx. The selection must be 0 afterwards, and slot 19 must still hold
        // the de_de from GiveSettings, which also shows that the earlier change to en_us was not
        // stored.
        Call(c, "set_localization_language", "xx_xx");
        selected.push_back(Selected(c).str());
        slot19.push_back(Get(Value(obj::game_obj), "user_settings")[19].str());
        saves.push_back(save.calls.size());
        // What ends up in slot 19 is the id that "default" stands for here, en_us, and not the
        // word itself.
        Call(c, "set_localization_language", "default");
        selected.push_back(Selected(c).str());
        slot19.push_back(Get(Value(obj::game_obj), "user_settings")[19].str());
        saves.push_back(save.calls.size());
    });
    EXPECT_EQ(ids, (std::vector<std::string>{"en_us", "de_de"}));
    EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch"}));
    // The key digits has the German text 2, which comes back as the number 2 and so shows as #2.
    // The key missing is in neither file and gives an empty string, not a number.
    EXPECT_EQ(german, (std::vector<std::string>{"Hallo", "English only", "E", "Zero", "#2", "Nur deutsch", ""}))
        << "English where German has no row, an empty field or 0; a digit text is a number; \"\" for no key";
    // The two failures differ: only_de is known to some language and gives the number 0, while
    // missing is known to none and gives an empty string.
    EXPECT_EQ(english, (std::vector<std::string>{"Hello", "#0", ""})) << "a key only German has gives 0 in English";
    // The names are looked up while English is selected, and Deutsch is still found. An unknown
    // name gives the number -1 and not a string.
    EXPECT_EQ(found, (std::vector<std::string>{"de_de", "en_us", "#-1"}));
    EXPECT_EQ(selected, (std::vector<std::string>{"1", "0", "0", "0"}));
    EXPECT_EQ(slot19, (std::vector<std::string>{"de_de", "en_us"})) << "only \"default\" is stored";
    EXPECT_EQ(saves, (std::vector<size_t>{0, 0, 1})) << "only \"default\" saves the settings";
}

// Neither file is en_us.csv and both use the same language_name, so the order in which the files
// are found decides the selected language as well as the answer to a lookup by name.
TEST_F(LocalizationTest, WithoutEnglishTheFirstFileFoundIsLanguageZero)
{
    WriteLanguage("one.csv", {{"language_id", "aa_aa"}, {"language_name", "Same"}, {"hello", "One"}});
    WriteLanguage("two.csv", {{"language_id", "bb_bb"}, {"language_name", "Same"}, {"hello", "Two"}});
    PlaceLightController();
    std::vector<std::string> ids, seen;
    Run(1, [&](ksl::Frame& c, int) {
        Rebind(c, "save_settings");
        GiveSettings(c, "default");
        // Called without an argument, unlike the test above; slot 19 holds "default" at this
        // point.
        Call(c, "init_localization");
        ids = Texts(Call(c, "get_localization_language_ids"));
        seen = {Selected(c).str(), Text(c, "hello"), Shown(Call(c, "get_localization_id_from_name", "Same"))};
    });
    // Stops here if a file was not loaded, because ids[0] is read next.
    ASSERT_EQ(ids.size(), 2u);
    // The test does not fix which file is found first, so the expected text follows from the ids:
    // if ids[0] is aa_aa then hello must be One, otherwise Two.
    const std::string first = ids[0] == "aa_aa" ? "One" : "Two";
    EXPECT_EQ(seen, (std::vector<std::string>{"0", first, ids[0]}))
        << "\"default\" finds no en_us and selects language 0; a shared name answers the earlier file";
}

TEST_F(LocalizationTest, WithoutLanguageFilesTheGameStillStarts)
{
    PlaceLightController();
    std::vector<std::string> seen;
    Run(1, [&](ksl::Frame& c, int) {
        Rebind(c, "save_settings");
        GiveSettings(c, "default");
        Call(c, "init_localization");
        // The struct is still built with no language loaded, and its member holds an empty string,
        // so a reader gets a string to draw and not a missing member.
        seen = {Selected(c).str(), Text(c, "hello"), Shown(Get(Call(c, "get_localized_struct"), "menu_settings"))};
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "", ""}));
}

// Language files are the modders' to add: none of them stops the start (an empty one is read
// as no rows), and a file that declares no language is left out with one line.
TEST_F(LocalizationTest, DamagedLanguageFilesNeverStopTheStart)
{
    // One row per set of files. The ids stay empty when no language was loaded, and logged holds a
    // fragment for each expected message, in order.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // raw bytes
        std::vector<std::string> ids, texts;                     // hello, bye in English
        std::vector<std::string> logged;
    } cases[] = {
        {"an empty English file", {{"en_us.csv", ""}}, {}, {"", ""}, {"en_us.csv: it has no language_id row with a text"}},
        {"a file without its language", {{"en_us.csv", "language_id,en_us\r\nhello,Hi\r\n"}, {"xx.csv", "hello,Yo\r\n"}},
         {"en_us"}, {"Hi", ""}, {"xx.csv: it has no language_id row with a text"}},
        {"two good files", {{"en_us.csv", "language_id,en_us\r\nhello,Hi\r\n"}, {"de.csv", "language_id,de_de\r\nbye,Tschuess\r\n"}},
         {"en_us", "de_de"}, {"Hi", "#0"}, {}},
    };
    PlaceLightController();
    // Put in place once for all the cases, which is why its calls are cleared at the start of each
    // one.
    Recorder& debug = ReplaceBuiltin("show_debug_message");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Files of an earlier case would otherwise be loaded again: xx.csv of the second case
        // would add its message to the third, which expects none. The quotes keep a folder name
        // with spaces in one piece.
        std::system(("rm -rf '" + programDir + "/data/localization'").c_str());
        // No rows are passed, so the file is the byte-order mark and then the raw bytes. The empty
        // English file therefore holds just the three bytes of the mark.
        for (const auto& [name, bytes] : row.files) WriteLanguage(name, {}, bytes);
        debug.calls.clear();
        std::vector<std::string> ids, texts;
        Run(1, [&](ksl::Frame& c, int) {
            Rebind(c, "save_settings");
            GiveSettings(c, "en_us");
            Call(c, "init_localization", "en_us");
            // With no language loaded the struct has no language_id member. The ids are asked for
            // only when it is there, and otherwise stay empty, as the first case expects.
            if (ksl::variable_struct_exists(c, ksl::variable_global_get(c, "__localization_struct"), "language_id"))
                ids = Texts(Call(c, "get_localization_language_ids"));
            // In the second case no loaded file has bye, which gives an empty string. In the third
            // German has it and English does not, which gives #0.
            texts = {Text(c, "hello"), Text(c, "bye")};
        });
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(texts, row.texts);
        std::vector<std::string> lines;
        // Other debug messages may be recorded during the start, so only those that mention
        // language_id are counted.
        for (const RecordedCall& call : debug.calls)
            if (call.args.at(0).find("language_id") != std::string::npos) lines.push_back(call.args.at(0));
        // The loop below indexes row.logged by the same i, so the counts must agree first. A
        // failure here leaves the test and skips the remaining cases.
        ASSERT_EQ(lines.size(), row.logged.size());
        // Only a fragment is compared, so text before or after it in the message may change
        // freely.
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(row.logged[i]), std::string::npos) << lines[i];
    }
}

// Both files are made from the key list itself, with two keys held back: settings_on is missing in
// German and track_locked in both. That gives one key that falls back to English and one without a
// text anywhere.
TEST_F(LocalizationTest, TheLocalizedStructHoldsExactlyTheScreensKeys)
{
    Rows english{{"language_id", "en_us"}}, german{{"language_id", "de_de"}};
    for (const std::string& key : kLocalizedKeys) {
        english.push_back({key, "en " + key});
        if (key != "settings_on" && key != "track_locked") german.push_back({key, "de " + key});
    }
    // The loop above gave track_locked to English only, and this takes it out again.
    const auto noText = [](const auto& row) { return row.first == "track_locked"; };
    english.erase(std::remove_if(english.begin(), english.end(), noText), english.end());
    WriteLanguage("en_us.csv", english);
    WriteLanguage("de_de.csv", german);
    PlaceLightController();
    std::vector<std::string> members, wrong;
    bool distinct = false;
    Run(1, [&](ksl::Frame& c, int) {
        Rebind(c, "save_settings");
        GiveSettings(c, "de_de");
        Call(c, "init_localization", "de_de");
        const Value first = Call(c, "get_localized_struct");
        const Value again = Call(c, "get_localized_struct");
        // Both structs are still held here, so different addresses really mean two objects and not
        // one address used twice.
        distinct = first.object() != again.object();
        const Value names = ksl::variable_struct_get_names(c, first);
        for (int i = 0; i < names.length(); ++i) members.push_back(names[i].str());
        for (const std::string& key : kLocalizedKeys) {
            // With German selected, menu_settings wants "de menu_settings", settings_on wants its
            // English text and track_locked an empty string.
            const std::string want = key == "settings_on" ? "en settings_on" : key == "track_locked" ? "" : "de " + key;
            for (const Value& s : {first, again}) {
                const std::string got = Shown(ksl::variable_struct_get(c, s, key));
                // Mismatches are gathered and reported once with their count, so one broken rule
                // does not print hundreds of failures.
                if (got != want) wrong.push_back(key + ": " + got);
            }
        }
    });
    // Both lists are sorted because the order of the member names is not part of what is checked.
    std::sort(members.begin(), members.end());
    std::vector<std::string> expected = kLocalizedKeys;
    std::sort(expected.begin(), expected.end());
    // The expected members come from the same table, so a key dropped from it would go unnoticed
    // without this count. Adding or removing a key means changing the number too.
    EXPECT_EQ(kLocalizedKeys.size(), 249u);
    EXPECT_EQ(members, expected) << "exactly the screens' keys; language_id is not one";
    // The message, and with it front() on the list, is evaluated only when the check fails, so an
    // empty list is never read.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
    EXPECT_TRUE(distinct) << "each call builds a new struct";
}

// Follows one change to German and one back to the default, and checks all that has to move
// together: the stored id, the texts, the menu instance and the mode names.
TEST_F(LocalizationTest, ChangingTheLanguageRebuildsTextsMenuAndModeNames)
{
    const Rows modes = {{"mode_marathon", "Marathon"}, {"mode_endless", "Endless"}, {"mode_rush", "Rush"},
                        {"mode_intense", "Intense"},   {"mode_relaxed", "Relaxed"}, {"mode_impossible", "Impossible"}};
    // Only English has settings_on, so finding On after the change to German shows that the
    // fallback also works in the rebuilt struct.
    Rows english{{"language_id", "en_us"}, {"settings_on", "On"}}, german{{"language_id", "de_de"}};
    for (const auto& [key, text] : modes) {
        english.push_back({key, text});
        german.push_back({key, text + "-de"});
    }
    WriteLanguage("en_us.csv", english);
    WriteLanguage("de_de.csv", german);
    PlaceLightController();
    // The menu object's first page reads the input object and draws a prompt over a sprite the
    // small file lacks.
    Place(obj::input_obj);
    Rebind("draw_menu_btn_prompt");
    const int32_t oldMenu = Place(obj::menu_obj);
    std::vector<std::string> seen;
    std::vector<std::string> modeNames;
    size_t saves = 0;
    Run(1, [&](ksl::Frame& c, int) {
        Recorder& save = Rebind(c, "save_settings");
        GiveSettings(c, "en_us");
        Call(c, "init_localization", "en_us");
        // Page 15 is taken out, changed and put back level by level, so the old menu surely holds
        // the 4. The new menu must show the same 4, which proves the value was carried over and
        // not built afresh.
        Value settingsPage = Value(Get(Value(oldMenu), "pages"))[15];
        settingsPage[1] = 4;
        Value pages = Get(Value(oldMenu), "pages");
        pages[15] = settingsPage;
        Set(Value(oldMenu), "pages", pages);
        Call(c, "change_game_language_setting", "de_de");
        // Read before the second change, so the expected 1 belongs to the change to German alone.
        saves = save.calls.size();
        const Value game = obj::game_obj;
        const Value localized = Get(game, "localized");
        // Index 0 is the only menu there is, as instance_number must give 1. A different id from
        // oldMenu means the old instance was replaced.
        const Value menu = ksl::instance_find(c, obj::menu_obj, 0);
        const Value instancesLayer = Layer_FindByName(g_CurrentRoom, "Instances")->id;
        seen = {Get(game, "user_settings")[19].str(),
                Get(localized, "mode_rush").str(),
                Get(localized, "settings_on").str(),
                ksl::instance_number(c, obj::menu_obj).str(),
                menu == Value(oldMenu) ? "the old menu" : "a new menu",
                Get(menu, "layer") == instancesLayer ? "on Instances" : "elsewhere",
                Value(Get(menu, "pages"))[15][1].str()};
        modeNames = Texts(Get(game, "game_mode_names"));
        // Without an argument the language goes back to the default: slot 19 must read en_us and
        // mode_rush must lose its -de.
        Call(c, "change_game_language_setting");
        seen.push_back(Get(game, "user_settings")[19].str());
        seen.push_back(Get(Get(game, "localized"), "mode_rush").str());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"de_de", "Rush-de", "On", "1", "a new menu", "on Instances", "4", "en_us",
                                              "Rush"}));
    // Rush is third in the files but fifth here, so the order comes from the script and not from
    // the rows.
    EXPECT_EQ(modeNames, (std::vector<std::string>{"Marathon-de", "Endless-de", "Intense-de", "Relaxed-de", "Rush-de",
                                                   "Impossible-de"}))
        << "UpdateGameModeNames ran as game_obj after the texts changed";
    EXPECT_EQ(saves, 1u);
}

}  // namespace
}  // namespace gametest
