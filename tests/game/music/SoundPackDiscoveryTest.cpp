// Discovery of the sound packs: the built-in and the player's track lists, the packs found in
// the music folder of the save area and beside the game, archives unpacked once and only inside
// their folder, names that would leave the music folder dropped, and the player's list written
// back through the safe write.
#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/TestSupport/BuiltPrograms.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/game/music/MusicGame.h"

// Runs load_music_packs against folders laid out on disk and compares the resulting track lists,
// the player's list file and the log. Put lays files into the save area or beside the game,
// Discover runs the function on the audio object and returns its trackmap as text, and UserFile
// reads the written list back in the same text form, so memory and disk can be compared with the
// same kind of string. Tests that discover more than once in a run reset trackmap to undefined in
// between, as it is at start-up. Archives are written with WriteZip, and file checks that need no
// frame follow RunOnce.
KSL_VAR(load_music_packs)

namespace musictest {
namespace {

// Paths are joined in two ways here: saveDir already ends in a slash, programDir does not.
class SoundPackDiscoveryTest : public MusicTest {
protected:
    // Files put down before the run: a name starting "program/" goes beside the game, any
    // other into the save area.
    void Put(const std::map<std::string, std::string>& files)
    {
        for (const auto& [name, bytes] : files) {
            // The prefix is eight characters long, so "program/data/tracklist.json" becomes
            // "/data/tracklist.json" under programDir.
            if (name.rfind("program/", 0) == 0) WriteFile(programDir + "/" + name.substr(8), bytes);
            else WriteFile(saveDir + name, bytes);
        }
    }
    // Discovery, run as the audio object runs it; answers the lists of trackmap.
    std::string Discover(ksl::Frame& c)
    {
        // Running the method's index inside With makes the audio object self, so trackmap is set
        // on the instance that the next line reads.
        for (auto _ : ksl::With(c, Value(audio))) ksl::call(c, ksl::method_get_index(c, c.global()[v::load_music_packs]));
        return Lists(c, Get(Value(audio), "trackmap"));
    }
    // The player's list on disk in the form of Lists; nullopt when not written.
    std::optional<std::string> UserFile(const std::string& name = "user_tracklist.json") const
    {
        // A file that was not written gives nullopt, while one written with empty lists gives
        // "standard: | rush:". The cases rely on this difference.
        const std::optional<std::string> text = ReadFile(saveDir + name);
        if (!text) return std::nullopt;
        json_object* map = json_tokener_parse(text->c_str());
        std::string out;
        for (const char* mode : music::kModes) {
            out += std::string(out.empty() ? "" : " | ") + mode + ":";
            json_object* list = nullptr;
            // A mode absent from the file leaves list null, and the loop below then adds no names
            // after the mode's colon.
            json_object_object_get_ex(map, mode, &list);
            for (size_t i = 0; list && i < json_object_array_length(list); ++i)
                out += std::string(" ") + json_object_get_string(json_object_array_get_idx(list, i));
        }
        // This frees the whole tree. The lists and strings taken from it are borrowed, so they
        // have to be copied into out before this point.
        json_object_put(map);
        return out;
    }
};

TEST_F(SoundPackDiscoveryTest, TrackListsAndFoldersMakeTheListsAndThePlayersFile)
{
    const std::string packs = "data/music/";
    // The rows use one string form for both results: lists is what the game offers, userFile what
    // is saved for the player. Packs from the built-in list appear only in the first, as with
    // "standard: a b" against "standard: b". In the last row "...zip" without ".zip" leaves "..",
    // which seen from data/music/ is data/ itself; the data.json placed there would make it look
    // like a pack.
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        const char* lists;
        std::optional<std::string> userFile;
    } cases[] = {
        {"nothing at all: two empty lists, no user file", {}, "standard: | rush:", std::nullopt},
        {"a built-in entry whose folder is gone is dropped, and the user file written",
         {{"program/data/tracklist.json", R"({"standard": ["gone", "here"], "rush": []})"},
          {"program/" + packs + "here/data.json", Description()}},
         "standard: here | rush:", "standard: | rush:"},
        {"a rush pack joins the rush list; a pack without info the standard one",
         {{packs + "fast/data.json", Description("rush")}, {packs + "plain/data.json", Description("")}},
         "standard: plain | rush: fast", "standard: plain | rush: fast"},
        {"other modes and other cases are listed nowhere",
         {{packs + "upper/data.json", Description("Rush")}, {packs + "long/data.json", Description("marathon")}},
         "standard: | rush:", std::nullopt},
        {"a folder lacking a needed key is skipped",
         {{packs + "partial/data.json", R"({"progressions": {}, "drop_groups": {}, "move_groups": {},)"
                                        R"( "clear_groups": {}, "combo_groups": {}})"},
          {packs + "broken/data.json", "{not json"}},
         "standard: | rush:", std::nullopt},
        {"a pack the built-in list names is not added; a user entry it has is dropped",
         {{"program/data/tracklist.json", R"({"standard": ["a"]})"},
          {"user_tracklist.json", R"({"standard": ["a", "b"], "rush": []})"},
          {packs + "a/data.json", Description()},
          {packs + "b/data.json", Description()}},
         "standard: a b | rush:", "standard: b | rush:"},
        {"built-in entries in file order, then the player's",
         {{"program/data/tracklist.json", R"({"standard": ["z", "y"], "rush": []})"},
          {"user_tracklist.json", R"({"standard": ["x", "w"], "rush": []})"},
          {packs + "z/data.json", Description()}, {packs + "y/data.json", Description()},
          {packs + "x/data.json", Description()}, {packs + "w/data.json", Description()}},
         "standard: z y x w | rush:", "standard: x w | rush:"},
        {"names that would leave the music folder, and lists that are no lists, are dropped",
         {{"user_tracklist.json", R"({"standard": ["..", "../data", "a/b", "", ".", "ok"], "rush": 5})"},
          {packs + "ok/data.json", Description()},
          {packs + "a/b/data.json", Description()}},
         "standard: ok | rush:", "standard: ok | rush:"},
        {"an archive whose name without \".zip\" is \"..\" stands for no folder",
         {{packs + "...zip", "not unpacked: its folder would be the data folder"}, {"data/data.json", Description()}},
         "standard: | rush:", std::nullopt},
    };
    RunOnce([&](ksl::Frame& c) {
        for (const auto& row : cases) {
            SCOPED_TRACE(row.what);
            // All rows share one run and one pair of folders, so the files of the row before have
            // to go first, or its packs would be found again.
            std::system(("rm -rf '" + saveDir + "data' '" + saveDir + "user_tracklist.json' '" + programDir + "/data'").c_str());
            Put(row.files);
            // Without this the lists built for the row before would still be on the audio object.
            Set(Value(audio), "trackmap", Value());
            EXPECT_EQ(Discover(c), row.lists);
            EXPECT_EQ(UserFile(), row.userFile);
            // The readme is expected in every row, even where no pack exists, because the removal
            // above takes it away each time. Its content ends in a zero byte, which is added as a
            // char since a string built from the literal alone stops before it.
            EXPECT_EQ(ReadFile(saveDir + "data/music/SOUNDPACKS_GO_HERE.txt"),
                      std::string("This is the folder where you should put soundpacks you've downloaded! For more info, "
                                  "visit https://prismvale.example/community") +
                          '\0');
        }
    });
}

// No damaged list or description stops the start: an unlisted pack's description is not offered,
// a listed one stays offered with the defaults, the player's list
// (written back by discovery) is kept aside as ".invalid", the built-in one is left as it is;
// each with one log line naming the file.
TEST_F(SoundPackDiscoveryTest, DamagedListsAndDescriptionsAreSkippedOrSetAsideWithOneLine)
{
    // 1200 nested arrays with matching brackets are well-formed JSON, so what stops these files is
    // the limit of 1000 levels and not a syntax error.
    const std::string packs = "data/music/", deep = std::string(1200, '[') + std::string(1200, ']');
    // The logged column holds only the part of the line from the file name on, or less, since the
    // full text may carry a path. In the row on entries that are no names the count of 3 is made
    // up of 5, null and the whole object under rush, which counts once.
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        const char* lists;
        const char* logged;
        const char* setAside;  // the save area's file kept as ".invalid", if any
    } cases[] = {
        {"a description nested past the depth limit", {{packs + "deep/data.json", deep}, {packs + "ok/data.json", Description()}},
         "standard: ok | rush:", "deep/data.json: it nests deeper than 1000 levels; the pack is not offered", nullptr},
        {"an archive whose description nests past the depth limit", {{packs + "ok/data.json", Description()}},
         "standard: ok | rush:", "zipped/data.json: it nests deeper than 1000 levels; the pack is not offered", nullptr},
        {"a description that is an array", {{packs + "list/data.json", "[1,2,3]"}}, "standard: | rush:",
         "list/data.json: it is no JSON object; the pack is not offered", nullptr},
        {"a listed pack whose description is an array stays offered",
         {{"user_tracklist.json", R"({"standard": ["list"], "rush": []})"}, {packs + "list/data.json", "[1,2,3]"}},
         "standard: list | rush:",
         "list/data.json: it is no JSON object; the pack shows as Untitled by Unknown and its song plays nothing", nullptr},
        {"a listed pack without a description stays offered",
         {{"program/data/tracklist.json", R"({"standard": ["bare"]})"}, {"program/" + packs + "bare/cover.png", "x"}},
         "standard: bare | rush:",
         "bare/data.json: it is missing; the pack shows as Untitled by Unknown and its song plays nothing", nullptr},
        {"the player's list nested past the depth limit",
         {{"user_tracklist.json", R"({"standard": )" + deep + "}"}, {"program/" + packs + "ok/data.json", Description()}},
         "standard: ok | rush:", "user_tracklist.json: it nests deeper than 1000 levels; kept as", "user_tracklist.json"},
        {"the player's list an array", {{"user_tracklist.json", "[1,2,3]"}}, "standard: | rush:",
         "user_tracklist.json: it is no JSON object; kept as", "user_tracklist.json"},
        {"entries of the player's list that are no names",
         {{"user_tracklist.json", R"({"standard": ["ok", 5, null], "rush": {"a": 1}})"}, {packs + "ok/data.json", Description()}},
         "standard: ok | rush:", "user_tracklist.json: 3 entries are no pack name (first \"standard\": 5); they are left out",
         nullptr},
        {"the built-in list nested past the depth limit",
         {{"program/data/tracklist.json", deep}, {packs + "ok/data.json", Description()}}, "standard: ok | rush:",
         "tracklist.json: it nests deeper than 1000 levels; its packs are not offered", nullptr},
    };
    gametest::Recorder& debug = ReplaceBuiltin("show_debug_message");
    RunOnce([&](ksl::Frame& c) {
        for (const auto& row : cases) {
            SCOPED_TRACE(row.what);
            // The star stands outside the quotes so that the shell expands it. It also removes the
            // ".invalid" and ".backup" files of earlier rows, which would otherwise upset the
            // checks below.
            std::system(("rm -rf '" + saveDir + "data' '" + saveDir + "user_tracklist.json'* '" + programDir + "/data'").c_str());
            Put(row.files);
            // The archive row is recognised by the word "archive" in its description, so rewording
            // that text, or using the word in another row, changes which rows get the zip. It is
            // written after the cleanup, which would delete it.
            if (std::string(row.what).find("archive") != std::string::npos)
                WriteZip(Music("zipped.zip"), {{"data.json", R"({"info": )" + deep + "}"}});
            Set(Value(audio), "trackmap", Value());
            debug.calls.clear();
            EXPECT_EQ(Discover(c), row.lists);
            std::vector<std::string> lines;
            // Other debug messages may appear during discovery; only those that mention a .json
            // file count as reports on a list or description.
            for (const gametest::RecordedCall& call : debug.calls)
                if (call.args.at(0).find(".json") != std::string::npos) lines.push_back(call.args.at(0));
            // More than one line is as wrong as none. A failure here leaves the lambda, so
            // lines[0] is not read from an empty vector and the remaining rows do not run.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(row.logged), std::string::npos) << lines[0];
            // The set-aside copy has to match the damaged file byte for byte, so that the player
            // loses nothing when the list is written anew.
            if (row.setAside) {
                EXPECT_EQ(ReadFile(saveDir + row.setAside + ".invalid"), row.files.at(row.setAside));
            }
            // Rows without a setAside file must not produce one, which covers a player's list that
            // is readable but has some bad entries.
            EXPECT_FALSE(Exists(saveDir + "user_tracklist.json.invalid") && !row.setAside);
        }
    });
}

TEST_F(SoundPackDiscoveryTest, ASecondStartUpListsAPackOnceAndKeepsThePreviousFileAsBackup)
{
    // On the first pass the pack is known only from its folder; on the second it is both in the
    // player's list and on disk, and still has to appear once.
    Put({{"data/music/fast/data.json", Description("rush")}});
    std::vector<std::string> lists;
    RunOnce([&](ksl::Frame& c) {
        lists.push_back(Discover(c));
        // A start-up: the audio object begins without a track map.
        Set(Value(audio), "trackmap", Value());
        lists.push_back(Discover(c));
    });
    EXPECT_EQ(lists, (std::vector<std::string>{"standard: | rush: fast", "standard: | rush: fast"}));
    EXPECT_EQ(UserFile(), "standard: | rush: fast");
    // The second pass writes the list again and moves the first file to ".backup". Both hold the
    // same list, as nothing changed in between.
    EXPECT_EQ(UserFile("user_tracklist.json.backup"), "standard: | rush: fast");
}

TEST_F(SoundPackDiscoveryTest, OnlyTheFirstNinetyNineEntriesAreLookedAt)
{
    std::map<std::string, std::string> files;
    // 150 folders are well past the limit of 99. Which of them are reached depends on the order of
    // the directory, so the test checks only their number.
    for (int i = 0; i < 150; ++i) files["data/music/pack" + std::to_string(i) + "/data.json"] = Description();
    Put(files);
    // Starts at a value outside the accepted range, so the test fails if the count is never taken.
    int listed = -1;
    RunOnce([&](ksl::Frame& c) {
        Discover(c);
        listed = ksl::ds_list_size(c, ksl::ds_map_find_value(c, Get(Value(audio), "trackmap"), "standard")).i32();
    });
    // The readme discovery writes first may be one of the 99.
    EXPECT_GE(listed, 98);
    EXPECT_LE(listed, 99);
}

TEST_F(SoundPackDiscoveryTest, ArchivesAreUnpackedOnceAndOnlyIntoTheirOwnFolder)
{
    // The loop.ogg in this archive serves as a marker: it is deleted between the passes and would
    // come back if the archive were unpacked again.
    WriteZip(Music("zipped.zip"), {{"data.json", Description()}, {"loop.ogg", "ogg"}});
    // Beside a valid description this archive has entries that point out of its folder: one
    // climbing up, one absolute, and one that climbs only after entering a subfolder, since
    // a/../../b comes down to ../b.
    WriteZip(Music("hostile.zip"), {{"data.json", Description()},
                                    {"../x", "escaped"},
                                    {"/abs", "escaped"},
                                    {"a/../../b", "escaped"}});
    WriteFile(Music("garbage.zip"), "not an archive");
    std::vector<std::string> lists;
    std::string log;
    RunOnce([&](ksl::Frame& c) {
        CaptureConsole console;
        tagIConsole* saved = g_ReleaseLog;
        // The console is a local of this lambda, so the global has to be set back before the
        // lambda ends, or it would point to a destroyed object. Only the first pass is captured.
        g_ReleaseLog = &console;
        lists.push_back(Discover(c));
        g_ReleaseLog = saved;
        log = console.text;
        // Not unpacked again while its folder is there.
        std::remove(Music("zipped/loop.ogg").c_str());
        Set(Value(audio), "trackmap", Value());
        lists.push_back(Discover(c));
    });
    // Equal lists show that the second pass still finds the pack through its folder, without
    // unpacking it.
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_NE(lists[0].find(" zipped"), std::string::npos) << lists[0];
    EXPECT_FALSE(Exists(Music("zipped/loop.ogg")));
    EXPECT_TRUE(Exists(Music("zipped/data.json")));
    // An archive that cannot be opened must leave no folder behind.
    EXPECT_FALSE(Exists(Music("garbage")));
    EXPECT_NE(log.find("Unable to open "), std::string::npos) << log;
    EXPECT_NE(log.find("garbage.zip for decompression\n"), std::string::npos) << log;
    // From data/music/hostile/ the entries ../x and a/../../b lead to x and b in the music folder,
    // and /abs leads to the root or, taken as relative, to the music folder. The same names are
    // also looked for one and two levels higher.
    for (const std::string& outside : {Music("x"), Music("b"), saveDir + "data/x", saveDir + "data/b", saveDir + "x",
                                       saveDir + "b", std::string("/abs"), Music("abs")})
        EXPECT_FALSE(Exists(outside)) << outside;
}

TEST_F(SoundPackDiscoveryTest, PacksInTheSaveAreaAndBesideTheGameAreFoundByEveryReader)
{
    // The same cover image goes into both packs, so a width of 96 in each result shows that the
    // image was really loaded from that place.
    const std::string cover = std::string(PRISMVALE_AUDIO_FIXTURES) + "/cover_96x96.png";
    Put({{"data/music/saved/data.json", Description()},
         {"data/music/saved/cover.png", *ReadFile(cover)},
         {"program/data/music/shipped/data.json", Description()},
         {"program/data/music/shipped/cover.png", *ReadFile(cover)}});
    std::string lists;
    std::vector<std::string> found;
    RunOnce([&](ksl::Frame& c) {
        lists = Discover(c);
        // One path prefix is used for both packs, although one lies in the save area and the other
        // beside the game; each reader has to find both through it.
        const ksl::Value music = game::WorkingDirectory(c) + "data/music/";
        for (const char* pack : {"saved", "shipped"}) {
            const ksl::Value dir = music + pack + "/";
            // Each entry joins the results of three readers: file_exists, whether load_file_buffer
            // returned a string, and the width of the sprite. "saved 1 1 96" means that all three
            // found the pack.
            found.push_back(std::string(pack) + " " + ksl::file_exists(c, dir + "data.json").str() + " " +
                            std::to_string(load_file_buffer(c, dir + "data.json").isString()) + " " +
                            ksl::sprite_get_width(c, ksl::sprite_add(c, dir + "cover.png", 1, false, false, 0, 0)).str());
        }
        for (ksl::Value name = ksl::file_find_first(c, music + "*", 16); !(name == ksl::Value("")); name = ksl::file_find_next(c))
            found.push_back(name.str());
        ksl::file_find_close(c);
    });
    // Neither pack is in a track list, so their order comes from the search of the folders and
    // either one is accepted.
    EXPECT_TRUE(lists == "standard: saved shipped | rush:" || lists == "standard: shipped saved | rush:") << lists;
    // The first two entries come from the loop over the packs and keep their order. The names
    // after them come in directory order, so they are sorted; the readme comes first, as capitals
    // sort before small letters.
    std::sort(found.begin() + 2, found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"saved 1 1 96", "shipped 1 1 96", "SOUNDPACKS_GO_HERE.txt", "saved", "shipped"}));
}

}  // namespace
}  // namespace musictest
