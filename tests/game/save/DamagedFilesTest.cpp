// The player's files damaged by hand, by a crash or by a forger: settings, the profile list and
// profile saves read back with each damaged value at its default or dropped, an unusable file
// kept as ".invalid", the rest kept, and one log line naming the file where it lies.
#include <map>
#include <string>
#include <vector>

#include "tests/game/save/ProfileGame.h"

using ksl::Value;

namespace savetest {
namespace {

// The lines the game logged, as one text.
std::string Lines(const gametest::Recorder& log)
{
    std::string out;
    for (const auto& call : log.calls) out += call.args.at(0) + "\n";
    return out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// JSON arrays nested past the engine's depth limit.
std::string TooDeep() { return std::string(1200, '[') + std::string(1200, ']'); }

using DamagedSettingsTest = SaveTest;

// Writes the table into a machine-wide and a per-profile settings file, loads both, then saves and
// loads again. The slots are read after the first load and the messages of the second are counted,
// so both the repair in memory and the repair on disk are checked.
TEST_F(DamagedSettingsTest, ValuesNotNumbersOrOutOfRangeTakeTheirDefaultsAndTheRestIsKept)
{
    // A row is one ini line and its outcome. For move_speed "50", slot 5 must read "3" and the log
    // must hold: move_speed "50" is out of range. The value of gp_das, "7", is kept and must leave
    // no finding.
    const struct {
        bool machine;
        const char* key;
        const char* text;
        int slot;
        const char* read;  // the slot afterwards, as script printing shows it
        const char* finding;  // "" for a value that is kept
    } cases[] = {
        {false, "next_block_location", "7", 4, "0", "out of range"},
        {false, "move_speed", "50", 5, "3", "out of range"},
        {false, "preview_opacity", "99999999", 1, "0.50", "out of range"},
        {false, "kb_das", "2.5", 14, "0", "out of range"},
        {false, "color_palette", "-1", 0, "0", "out of range"},
        {false, "board_shake", "yes", 2, "1", "not a number"},
        {false, "bloom_intensity", "nan", 6, "1", "not a number"},
        {false, "gp_das", "7", 15, "7", ""},
        {false, "board_zoom", "1", 17, "1", ""},
        {true, "rotate_screen", "7", 18, "0", "out of range"},
        {true, "fullscreen", "2", 3, "1", "out of range"},
        {true, "game_volume", "99999999", 10, "1", "out of range"},
        {true, "soundtest", "-2", 12, "-1", "out of range"},
    };
    std::string machine = "[user_settings]\r\n", profile = "[user_settings]\r\n";
    for (const auto& row : cases) (row.machine ? machine : profile) += std::string(row.key) + "=\"" + row.text + "\"\r\n";
    WriteFile(File("game_settings.ini"), machine);
    // The file name is the file-safe form of "Ann-Marie": lower case, with the hyphen turned into
    // R. It must match the current_player set below, or load_settings would look for another file.
    WriteFile(File("profiles/annRmarie_settings.ini"), profile);

    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    std::vector<std::string> slots;
    std::string again;
    RunOnce([&](ksl::Frame& c) {
        Set(Value(obj::game_obj), "current_player", "Ann-Marie");
        Call(c, "load_settings");
        const Value settings = Get(Value(obj::game_obj), "user_settings");
        for (const auto& row : cases) slots.push_back(settings[row.slot].str());
        // What the next save writes reads back clean.
        Call(c, "save_settings");
        // Counted after the save, so that only messages of the second load enter the difference.
        const size_t before = log.calls.size();
        Call(c, "load_settings");
        again = std::to_string(log.calls.size() - before);
    });
    const std::string lines = Lines(log);
    // Stops on another count, because the references below index the first two calls; the
    // machine's file is reported before the profile's.
    ASSERT_EQ(log.calls.size(), 2u) << "one line for each file\n" << lines;
    const std::string& machineLine = log.calls[0].args.at(0), &profileLine = log.calls[1].args.at(0);
    EXPECT_EQ(machineLine.find("Settings file " + saveDir + "game_settings.ini: "), 0u) << machineLine;
    EXPECT_EQ(profileLine.find("Settings file " + saveDir + "profiles/annRmarie_settings.ini: "), 0u) << profileLine;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(slots[i], row.read);
        const std::string& line = row.machine ? machineLine : profileLine;
        const std::string finding = std::string(row.key) + " \"" + row.text + "\" is " + row.finding;
        // An empty finding marks a value that is kept: the text searched for is then just the key,
        // its value and "is", and it must be absent.
        EXPECT_EQ(line.find(finding) != std::string::npos, *row.finding != '\0') << line;
    }
    EXPECT_EQ(again, "0") << "the defaults were written back";
}

using DamagedProfileListTest = ProfileTest;

// Each row writes a damaged list, makes two profile saves and goes through start-up. The list is
// then replaced by its backup, rebuilt from the saves, or kept with those entries that are names.
// In the first two cases the damaged file must survive as ".invalid".
TEST_F(DamagedProfileListTest, AListWithoutNamesFallsBackToItsBackupElseIsRebuiltFromTheSavesFound)
{
    // Lower-case "ann-marie" marks a rebuilt list, since capitals are lost in a save's file name.
    // The last row keeps "Ann-Marie" because the list itself is still used; 5 and "" are the 2
    // entries dropped from it.
    const struct {
        const char* name;
        std::string list;
        const char* backup;  // null: none
        const char* players;
        const char* logged;
        bool keptAside;
    } cases[] = {
        {"a text for the list", R"({"player_list":"Ann-Marie"})", nullptr, "ann-marie,bob",
         "has no list of profiles; kept as", true},
        {"both damaged", "{\"player_list\":[\"Ann-Mar", "[]", "ann-marie,bob", "rebuilt from 2 profile saves found", true},
        {"too deep", "{\"player_list\":" + TooDeep() + "}", nullptr, "ann-marie,bob", "is not a JSON object", true},
        {"a list, its backup good", R"({"player_list":{"a":1}})", R"({"player_list":["bob"]})", "bob",
         "read from its backup", true},
        {"entries not names", R"({"player_list":["Ann-Marie",5,"bob",""],"current_player":[1],"x":2})", nullptr,
         "Ann-Marie,bob", "2 entries of the list are not names; the last profile is not a name; the rest is kept", false},
    };
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one save folder. A file left by the row before could be read as this
        // row's backup or satisfy the keptAside check. A failing remove is ignored, as there may
        // be no such file.
        std::remove(File("profiles/profiles.json.backup").c_str());
        std::remove(File("profiles/profiles.json.invalid").c_str());
        log.calls.clear();
        std::string players, selected, games;
        RunOnce([&](ksl::Frame& c) {
            Call(c, "save_file_buffer", Path(c, "profiles/profiles.json"), row.list);
            if (row.backup) Call(c, "save_file_buffer", Path(c, "profiles/profiles.json.backup"), row.backup);
            // The same data is saved under two names, so games_played must read 5 whichever
            // profile is selected at the end.
            Profile(c, R"({"v":1,"games_played":5})");
            Call(c, "save_score");
            Set(Value(obj::game_obj), "current_player", "bob");
            Call(c, "save_score");
            Set(Value(obj::game_obj), "current_player", Value());
            StartUp(c);
            players = Players(c);
            OnMenu(c, "load_last_profile");
            selected = Value(Get(Value(obj::game_obj), "current_player")).str();
            games = ksl::ds_map_find_value(c, Get(Value(obj::game_obj), "player_data"), "games_played").str();
        });
        EXPECT_EQ(players, row.players);
        EXPECT_EQ(games, "5") << selected << ": the profile's data is its own";
        const std::string lines = Lines(log);
        // A list whose backup is damaged too must still give a single line, not one for each file
        // tried.
        EXPECT_EQ(Count(lines, "Profile list " + saveDir + "profiles/profiles.json: "), 1u) << lines;
        EXPECT_NE(lines.find(row.logged), std::string::npos) << lines;
        EXPECT_EQ(ReadFile(File("profiles/profiles.json.invalid")).has_value(), row.keptAside);
        if (row.keptAside) {
            // save_file_buffer ends the text with a zero byte, so the kept copy must be the list
            // plus that byte.
            EXPECT_EQ(ReadFile(File("profiles/profiles.json.invalid")), row.list + '\0');
        }
    }
}

// Adds a way to print a decoded map in a fixed form and a way to sign any text as a save, so that
// a test can hand the reader data that passes the signature check but has the wrong shape.
class DamagedSaveTest : public SaveTest {
protected:
    // A map's entries in key order: "key value", maps in braces, lists in brackets.
    static std::string Render(ksl::Frame& c, const Value& map)
    {
        // Sorting by the key's text makes the result independent of the order in which the map
        // yields its keys. The key itself is stored too, as the lookups below need the original
        // value.
        std::map<std::string, Value> keys;
        for (Value key = ksl::ds_map_find_first(c, map); !key.isUndefined(); key = ksl::ds_map_find_next(c, map, key))
            keys.emplace(key.str(), key);
        std::string out;
        for (const auto& [name, key] : keys) {
            const Value value = ksl::ds_map_find_value(c, map, key);
            out += (out.empty() ? "" : ", ") + name + " ";
            // The kind is asked of the map by key, not judged from the value. A nested map is
            // rendered by the same rules, so {"high_scores":{"marathon":[300,100]}} gives:
            // high_scores {marathon [300,100]}.
            if (bool(ksl::ds_map_is_map(c, map, key))) {
                out += "{" + Render(c, value) + "}";
            } else if (bool(ksl::ds_map_is_list(c, map, key))) {
                out += "[";
                for (int i = 0; i < ksl::ds_list_size(c, value).i32(); ++i)
                    out += (i ? "," : "") + ksl::ds_list_find_value(c, value, i).str();
                out += "]";
            } else {
                out += value.str();
            }
        }
        return out;
    }
    std::string Signed(ksl::Frame& c, const std::string& json)
    {
        // The file form is the text, "#", its HMAC and a closing "#". The signature covers the
        // text as given, so even 5, which is no object, passes the signature check.
        return json + "#" + Call(c, "sha1_string_utf8_hmac", kTestKey, json).str() + "#";
    }
};

// A forger signs with the built-in key, a bug could write a wrong kind: the data read is what
// the game can use, and a statistic added to afterwards is a number.
TEST_F(DamagedSaveTest, SignedDataOfTheWrongKindsIsDroppedEntryByEntryOrTheFileKeptAside)
{
    // Damage is judged entry by entry: from marathon's [300,"x",100] only "x" goes, while rush, a
    // text where a list belongs, goes whole. A count can't be negative, so -3 is dropped. The last
    // two rows give no usable object, so the whole file is set aside.
    const struct {
        const char* name;
        std::string json;
        const char* read;  // the map's JSON afterwards; "undefined" when set aside
        const char* logged;
    } cases[] = {
        {"wrong kinds",
         R"({"v":1,"games_played":"lots","drops":4,"max_combo_length":-3,"combos":[1],)"
         R"("high_scores":{"marathon":[300,"x",100],"rush":"no"}})",
         "drops 4, high_scores {marathon [300,100]}, v 1",
         "\"combos\" is not a count; \"games_played\" is not a count; 1 high scores of \"marathon\" are not counts; "
         "high scores of \"rush\" are not a list; \"max_combo_length\" is not a count; the rest is kept"},
        {"high scores a number", R"({"v":1,"high_scores":5})", "v 1", "\"high_scores\" is not a map"},
        {"not an object", "5", "undefined", "is not a JSON object; kept as"},
        {"too deep", "{\"a\":" + TooDeep() + "}", "undefined", "is not a JSON object; kept as"},
    };
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::remove(File(std::string(kSave) + ".invalid").c_str());
        log.calls.clear();
        std::string read, stat;
        RunOnce([&](ksl::Frame& c) {
            Call(c, "save_file_buffer", Path(c, kSave), Signed(c, row.json));
            Set(Value(obj::game_obj), "current_player", "Ann-Marie");
            // verify_savefile takes no path here and works on the save of current_player, which is
            // why that is set first.
            const Value data = Call(c, "verify_savefile");
            // Rendered before the statistic is added, so the entry made by increment_stat does not
            // show in the text.
            read = data.isUndefined() ? "undefined" : Render(c, data);
            if (data.isUndefined()) return;
            Set(Value(obj::game_obj), "player_data", data);
            // In the first row games_played was the text "lots" and has been dropped, so adding 1
            // must give 1, just as in the second row, which never had the entry.
            Call(c, "increment_stat", "games_played", 1);
            stat = ksl::ds_map_find_value(c, data, "games_played").str();
        });
        EXPECT_EQ(read, row.read);
        if (read != "undefined") {
            EXPECT_EQ(stat, "1");
        }
        ASSERT_EQ(log.calls.size(), 1u) << Lines(log);
        const std::string& line = log.calls[0].args.at(0);
        EXPECT_EQ(line.find("Save file " + saveDir + kSave + ": "), 0u) << line;
        EXPECT_NE(line.find(row.logged), std::string::npos) << line;
    }
}

// The JSON is sound and the text has the form Signed gives, with 40 hex digits between the "#"
// signs, so the refusal comes from the signature not matching.
TEST_F(DamagedSaveTest, ASaveFailingItsSignatureIsLoggedWhereItLies)
{
    gametest::Recorder& log = ReplaceBuiltin("show_debug_message");
    RunOnce([&](ksl::Frame& c) {
        Call(c, "save_file_buffer", Path(c, kSave), "{\"v\":1}#0000000000000000000000000000000000000000#");
        Set(Value(obj::game_obj), "current_player", "Ann-Marie");
        Call(c, "verify_savefile");
    });
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].args.at(0), "Save file " + saveDir + kSave + ": fails its signature check; kept as " + saveDir +
                                           kSave + ".invalid");
}

}  // namespace
}  // namespace savetest
