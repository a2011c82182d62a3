// The profile list and the profile lifecycle: first start, selection, renaming, deletion and a
// damaged list, over the save area's files.
#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/save/ProfileGame.h"

using ksl::Value;

// The tests below reach these names through v::, as members of the global scope or of a struct.
// profiletest_texts builds a struct with a single localized text, used by the test of the hidden
// mode.
KSL_VAR(check_impossible)
KSL_VAR(enable_impossible)
KSL_VAR(GetState)
KSL_VAR(notification_impossible_unlock)
KSL_STRUCT(profiletest_texts, v::notification_impossible_unlock)

// The neighbours of the profile tests do nothing.
KSL_SCRIPT_DECLARED(profiletest_nothing) { return {}; }

namespace savetest {
namespace {

// The names of a folder's files.
std::set<std::string> Files(const std::string& folder)
{
    // A set compares equal whatever order the system lists the files in. A folder that can't be
    // opened gives an empty set, and names starting with a dot, "." and ".." among them, are left
    // out.
    std::set<std::string> out;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') out.insert(entry->d_name);
        closedir(dir);
    }
    return out;
}

using ProfilesTest = ProfileTest;

// The save area starts without a profile, so load_last_profile has no name to select and must make
// P1, record it in the list and write a save that verifies. The list, the save and the settings
// are read back from their files, the tutorial flag from memory.
TEST_F(ProfilesTest, AFirstStartCreatesAndSelectsP1)
{
    std::string list, current, verified, version, combos;
    Value tutorial;
    size_t menus = 0, mainMenus = 0, palettes = 0;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        // Rebound after StartUp, which binds the same names to the script that does nothing and
        // would replace the recorders.
        const gametest::Recorder& refresh = Rebind(c, "refresh_profile_menus");
        const gametest::Recorder& mainMenu = Rebind(c, "create_main_menu");
        const gametest::Recorder& swap = Rebind(c, "swap_palette");
        OnMenu(c, "load_last_profile");
        menus = refresh.calls.size();
        mainMenus = mainMenu.calls.size();
        palettes = swap.calls.size();
        const Value map = ksl::json_decode(c, Call(c, "load_file_buffer", Path(c, "profiles/profiles.json")));
        list = Names(c, map);
        current = ksl::ds_map_find_value(c, map, "current_player").str();
        const Value data = Call(c, "file_get_verified", Path(c, "profiles/p1.sav"));
        verified = data.isUndefined() ? "no" : "yes";
        version = ksl::ds_map_find_value(c, data, "v").str();
        combos = ksl::ds_map_find_value(c, data, "combos").str();
        // Slot 20 holds the tutorial flag. It is on in memory while the profile's file already
        // says 0, so a later load from that file finds it off.
        tutorial = Value(Get(Value(obj::game_obj), "user_settings"))[20];
    });
    EXPECT_EQ(list, "P1");
    EXPECT_EQ(current, "P1");
    EXPECT_EQ(verified, "yes");
    EXPECT_EQ(version, "1");
    EXPECT_EQ(combos, "0");
    EXPECT_TRUE(static_cast<bool>(tutorial)) << "the tutorial is on in memory";
    const auto settings = ReadFile(File("profiles/p1_settings.ini"));
    ASSERT_TRUE(settings);
    EXPECT_NE(settings->find("tutorial=\"0"), std::string::npos) << *settings;
    EXPECT_EQ(menus, 1u);
    EXPECT_EQ(mainMenus, 2u) << "one from the selection, one at the end";
    EXPECT_EQ(palettes, 1u);
}

// A recorded name counts only while the list still holds it: "gone" falls back to "a", and so does
// a list with no current_player.
TEST_F(ProfilesTest, LoadLastProfileSelectsTheRecordedOneWhileListedElseTheFirst)
{
    const struct {
        const char* json;
        const char* selected;
    } cases[] = {
        {R"({"player_list":["a","b"],"current_player":"b"})", "b"},
        {R"({"player_list":["a","b"],"current_player":"gone"})", "a"},
        {R"({"player_list":["a","b"]})", "a"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.json);
        std::string selected;
        RunOnce([&](ksl::Frame& c) {
            Call(c, "save_file_buffer", Path(c, "profiles/profiles.json"), row.json);
            StartUp(c);
            OnMenu(c, "load_last_profile");
            selected = Value(Get(Value(obj::game_obj), "current_player")).str();
        });
        EXPECT_EQ(selected, row.selected);
    }
}

// No profile save exists in this test, so a damaged list without a usable backup ends up empty,
// with nothing to rebuild it from. "[1,2]" is sound JSON but no object, and {"other":1} is an
// object without the list; both count as damaged.
TEST_F(ProfilesTest, ADamagedListFallsBackToItsBackupElseToAnEmptyListAndIsKept)
{
    const struct {
        const char* list;
        const char* backup;  // null: none
        const char* players;
    } cases[] = {
        {"not json", R"({"player_list":["b"]})", "b"},
        {R"({"other":1})", nullptr, ""},
        {"[1,2]", "garbage", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.list);
        // The ".invalid" file of the row before may remain; the comparison at the end shows that
        // this row's list has replaced it.
        std::remove(File("profiles/profiles.json.backup").c_str());
        std::string players;
        RunOnce([&](ksl::Frame& c) {
            Call(c, "save_file_buffer", Path(c, "profiles/profiles.json"), row.list);
            if (row.backup) Call(c, "save_file_buffer", Path(c, "profiles/profiles.json.backup"), row.backup);
            StartUp(c);
            players = Players(c);
        });
        EXPECT_EQ(players, row.players);
        const auto invalid = ReadFile(File("profiles/profiles.json.invalid"));
        ASSERT_TRUE(invalid);
        // c_str() ends the comparison at the zero byte that save_file_buffer adds after the text.
        EXPECT_EQ(invalid->c_str(), std::string(row.list));
    }
}

TEST_F(ProfilesTest, RenamingWritesTheNewFilesOnlyWhenTheFileSafeNameChanges)
{
    // Bob to bob: one file-safe name, so the profile's files stay as they are.
    std::string players;
    std::optional<std::string> before;
    std::set<std::string> filesBefore;
    // Frame 1 makes and selects Bob and records the folder's state; frame 2 renames him. The
    // profile list in memory lives on between the frames, while the key is set in each.
    Run(2, [&](ksl::Frame& c, int frame) {
        c.global()[v::SaveSigningKey] = kTestKey;
        if (frame == 1) {
            StartUp(c);
            Call(c, "add_player_entry", "Bob");
            OnMenu(c, "select_player", "Bob");
            before = ReadFile(File("profiles/bob.sav"));
            filesBefore = Files(saveDir + "profiles");
        } else {
            OnMenu(c, "rename_player_entry", "Bob", "bob");
            players = Players(c);
        }
    });
    EXPECT_EQ(players, "bob");
    EXPECT_EQ(Files(saveDir + "profiles"), filesBefore);
    EXPECT_EQ(ReadFile(File("profiles/bob.sav")), before);
}

// The 42 drops go into the live map, are saved as ann's and must come back from anna.sav through
// file_get_verified, so the moved data must carry a matching signature. The list keeps the order
// of adding, "zed,anna"; sorted by name, anna would come first.
TEST_F(ProfilesTest, RenamingAnnToAnnaMovesHerDataAndSettingsAndKeepsHerPlace)
{
    std::string players, drops, current;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        Call(c, "add_player_entry", "zed");
        Call(c, "add_player_entry", "ann");
        OnMenu(c, "select_player", "ann");
        ksl::ds_map_set(c, Get(Value(obj::game_obj), "player_data"), "drops", 42);
        Call(c, "save_score");
        Call(c, "save_score");  // so that ann.sav has a ".backup"
        OnMenu(c, "rename_player_entry", "ann", "anna");
        players = Players(c);
        current = Value(Get(Value(obj::game_obj), "current_player")).str();
        drops = ksl::ds_map_find_value(c, Call(c, "file_get_verified", Path(c, "profiles/anna.sav")), "drops").str();
    });
    EXPECT_EQ(players, "zed,anna");
    EXPECT_EQ(current, "anna");
    EXPECT_EQ(drops, "42");
    EXPECT_TRUE(Exists(File("profiles/anna_settings.ini")));
    // The backups must go too, or old data would stay on disk under the file-safe name of a later
    // profile called ann.
    for (const char* gone : {"ann.sav", "ann.sav.backup", "ann_settings.ini", "ann_settings.ini.backup"})
        EXPECT_FALSE(Exists(File(std::string("profiles/") + gone))) << gone;
}

TEST_F(ProfilesTest, RenamingWritesTheNewNamesFilesBeforeDeletingTheOldOnes)
{
    // A crash between the two steps must leave the profile on disk under one of its names.
    std::vector<std::string> deleted;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        Call(c, "add_player_entry", "ann");
        OnMenu(c, "select_player", "ann");
        // Replaced just before the renaming, so that only its deletions are recorded, in the order
        // they are made.
        const gametest::Recorder& deletes = ReplaceBuiltin("file_delete");
        OnMenu(c, "rename_player_entry", "ann", "anna");
        for (const gametest::RecordedCall& call : deletes.calls) deleted.push_back(call.args.at(0));
    });
    // Gives the place of the first deletion whose path ends in the suffix, or the number of
    // deletions when there is none. The leading slash ties the suffix to the whole file name:
    // "/ann.sav" matches neither anna.sav nor ann.sav.backup.
    auto first = [&](const std::string& suffix) {
        return std::find_if(deleted.begin(), deleted.end(),
                            [&](const std::string& path) { return path.ends_with(suffix); }) - deleted.begin();
    };
    // Needed before the next check: were ann.sav not deleted, its place would be the end of the
    // list and an earlier deletion of the other file would pass. The cast keeps both sides signed.
    ASSERT_LT(first("/ann.sav"), long(deleted.size()));
    EXPECT_LT(first("/anna.sav.temp"), first("/ann.sav")) << "the new save's safe write runs first";
}

// Deleting the selected profile leaves the list empty, and the outcome is that of a first start: a
// new P1 with a save of its own. The menu must be on page 3 afterwards.
TEST_F(ProfilesTest, DeletingTheOnlyProfileSelectsANewP1OnTheProfileSelectPage)
{
    std::string players, current, page;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        Call(c, "add_player_entry", "ann");
        OnMenu(c, "select_player", "ann");
        OnMenu(c, "delete_player_data", "ann");
        players = Players(c);
        current = Value(Get(Value(obj::game_obj), "current_player")).str();
        page = Value(Get(Value(obj::menu_obj), "page")).str();
    });
    EXPECT_EQ(players, "P1");
    EXPECT_EQ(current, "P1");
    EXPECT_EQ(page, "3");
    EXPECT_FALSE(Exists(File("profiles/ann.sav")));
    EXPECT_TRUE(Exists(File("profiles/p1.sav")));
}

// Every selection reloads the settings from the profile's file, so the end of the tutorial must
// be on disk before another profile is made, chosen and deleted.
TEST_F(ProfilesTest, AFinishedTutorialStaysFinishedAcrossOtherProfiles)
{
    // A tutorial object without events of its own: only its list of boxes left.
    Substitute(obj::tutorial_obj, "profiletest_bare");
    Value inMemory;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        OnMenu(c, "load_last_profile");
        // The settings page left once while the tutorial was still on.
        Call(c, "save_settings");
        // The object is made by hand with one entry in its list, so a single progress_tutorial
        // call reaches the end and removes it.
        const Value tutorial = ksl::instance_create_depth(c, 0, 0, 0, obj::tutorial_obj);
        Set(tutorial, "tutorials", ksl::array_create(c, 1, 0));
        Call(c, "progress_tutorial");
        ASSERT_FALSE(bool(ksl::instance_exists(c, obj::tutorial_obj))) << "the last box ended it";
        Call(c, "add_player_entry", "ann");
        // Selecting ann and then P1 makes P1's settings come from its file again, so slot 20 ends
        // off only if the tutorial's end was written there.
        OnMenu(c, "select_player", "ann");
        OnMenu(c, "select_player", "P1");
        OnMenu(c, "delete_player_data", "ann");
        inMemory = Value(Get(Value(obj::game_obj), "user_settings"))[20];
    });
    EXPECT_FALSE(static_cast<bool>(inMemory));
    const auto settings = ReadFile(File("profiles/p1_settings.ini"));
    ASSERT_TRUE(settings);
    EXPECT_NE(settings->find("tutorial=\"0"), std::string::npos) << *settings;
}

TEST_F(ProfilesTest, ADeletedProfilesTemporaryCopyGoesWithIt)
{
    // Left behind, the copy would be promoted for the next profile of the same file-safe name.
    std::string drops;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        OnMenu(c, "select_player", "ann");
        ksl::ds_map_set(c, Get(Value(obj::game_obj), "player_data"), "drops", 42);
        // The copy is signed properly, so a bad signature can't be what keeps it from being taken
        // as a save; its deletion must do that.
        Call(c, "save_file_buffer", Path(c, "profiles/ann.sav.temp"),
             save::SignedText(c, ksl::json_encode(c, Get(Value(obj::game_obj), "player_data"))));
        Call(c, "delete_player_files", "ann");
        EXPECT_FALSE(Exists(File("profiles/ann.sav.temp")));
        // "Ann" and "ann" have the same file-safe name, so this profile looks for the very files
        // just deleted. A drops value of 42 would mean the old copy came back.
        OnMenu(c, "select_player", "Ann");
        drops = ksl::ds_map_find_value(c, Get(Value(obj::game_obj), "player_data"), "drops").str();
    });
    EXPECT_EQ(drops, "undefined");
}

// The hidden mode through selection with the real unlock scripts: announced once, recorded in
// that profile's settings, hidden for a profile without it, listed again on reselection.
TEST_F(ProfilesTest, ReselectingAProfileWithTheImpossibleModeListsItWithoutANotification)
{
    struct Step {
        const char* name;
        bool impossible;
        size_t notes;
        int state;  // the entry's state after the selection; -1: not checked
    };
    // The notes are a running total: 1 after the first selection and unchanged from then on, since
    // bea does not have the mode and the third step finds it recorded by the first.
    const Step steps[] = {{"tulvenmarbock", true, 1, 3}, {"bea", false, 1, -1}, {"tulvenmarbock", true, 1, 3}};
    std::vector<std::string> seen;
    RunOnce([&](ksl::Frame& c) {
        // The real scripts are taken before StartUp, which binds both names to the script that
        // does nothing, and are put back after it.
        const Value check = Value(c.global()[v::check_impossible]), enable = Value(c.global()[v::enable_impossible]);
        StartUp(c);
        c.global()[v::check_impossible] = check;
        c.global()[v::enable_impossible] = enable;
        Set(Value(obj::game_obj), "localized", profiletest_texts(c, "impossible"));
        const gametest::Recorder& notes = Rebind(c, "create_notification");
        for (const Step& step : steps) {
            OnMenu(c, "select_player", step.name);
            const Value game = obj::game_obj;
            EXPECT_EQ(bool(Get(game, "impossible")), step.impossible) << step.name;
            EXPECT_EQ(notes.calls.size(), step.notes) << step.name;
            if (step.state >= 0) {
                EXPECT_EQ(ksl::callMember(c, Get(game, "scaffolding"), v::GetState, "impossible").i32(), step.state)
                    << step.name << ": the reset leaves no new mark";
            }
        }
    });
    const auto settings = ReadFile(File("profiles/tulvenmarbock_settings.ini"));
    ASSERT_TRUE(settings);
    EXPECT_NE(settings->find("impossible"), std::string::npos) << *settings;
}

// Both files carry a signature of 4 digits where SHA-1 gives 40, so neither the save nor its
// backup can be used. select_player must then put a new map in player_data and write it out: the
// version reads 1 and ann.sav verifies again.
TEST_F(ProfilesTest, ASaveFailingWithItsBackupLeavesAFreshLiveMap)
{
    bool live = false;
    std::string version, verified;
    RunOnce([&](ksl::Frame& c) {
        StartUp(c);
        for (const char* name : {"profiles/ann.sav", "profiles/ann.sav.backup"})
            Call(c, "save_file_buffer", Path(c, name), "{\"drops\":1}#0000#");
        OnMenu(c, "select_player", "ann");
        const Value data = Get(Value(obj::game_obj), "player_data");
        live = static_cast<bool>(ksl::ds_exists(c, data, save::kDsMap));
        version = ksl::ds_map_find_value(c, data, "v").str();
        verified = Call(c, "file_get_verified", Path(c, "profiles/ann.sav")).isUndefined() ? "no" : "yes";
    });
    EXPECT_TRUE(live);
    EXPECT_EQ(version, "1");
    EXPECT_EQ(verified, "yes") << "memory and the file agree";
}

}  // namespace
}  // namespace savetest

namespace savetest {
namespace {

TEST_F(ProfilesTest, TheTitlePagesSelectionThenTheStatisticsPageAcrossFrames)
{
    // Frame 1 starts the controller with the language file beside the data file, frame 2 leaves
    // the title page, frame 3 opens the statistics page.
    WriteEnglish();
    std::vector<std::string> titles;
    size_t rows = 0;
    Run(3, [&](ksl::Frame& c, int frame) {
        c.global()[v::SaveSigningKey] = kTestKey;
        if (frame == 1) {
            StartUp(c);
            Call(c, "save_settings");
            // Comes after StartUp, because the language is read from slot 19 of the settings
            // loaded there.
            Localize(c);
        } else if (frame == 2) {
            OnMenu(c, "load_last_profile");
        } else {
            // The rows are read as soon as the object is made, within the same frame, so its
            // creation must already have filled them.
            const Value stat = ksl::at(ksl::instance_create_depth(c, 0, 0, 0, obj::stats_obj), v::stat);
            rows = size_t(stat.length());
            // A row is an array whose first element tells its kind: 0 marks a title, with its text
            // in the second element.
            for (int i = 0; i < stat.length(); ++i)
                if (Value(stat[i])[0] == Value(0)) titles.push_back(Value(Value(stat[i])[1]).str());
        }
    });
    for (const char* name : {"game_settings.ini", "profiles/profiles.json", "profiles/p1.sav", "profiles/p1_settings.ini"})
        EXPECT_TRUE(Exists(File(name))) << name;
    EXPECT_EQ(rows, 98u) << "P1's save holds no score yet";
    // The language file gives each key as its own text, so the titles show keys; the second has
    // the profile's name in front.
    EXPECT_EQ(titles, (std::vector<std::string>{"stats_scores", "P1 stats_stats"}));
}

}  // namespace
}  // namespace savetest
