// The player's import of a zipped pack (the dialog and the restart recorded), and discovery as
// the audio object runs it at start-up, twice over the same folder.
#include <optional>
#include <string>
#include <vector>

#include "tests/game/music/MusicGame.h"

namespace musictest {
namespace {

using SoundPackImportTest = MusicTest;

TEST_F(SoundPackImportTest, AChosenArchiveIsUnpackedIntoTheMusicFolderAndTheGameRestarted)
{
    const std::string outside = saveDir + "downloads/";
    WriteZip(outside + "My Pack.zip", {{"data.json", Description()}, {"loop.ogg", "ogg"}});
    WriteZip(outside + "empty.zip", {});
    WriteZip(outside + "..zip", {{"data.json", Description()}});
    const struct {
        const char* what;
        std::string chosen;
        const char* folder;  // expected in the music folder, or null
        std::vector<std::string> files;
        size_t restarts;     // in all so far
    } cases[] = {
        {"cancelled: nothing changes", "", nullptr, {}, 0},
        {"a pack: unpacked, the game restarted", outside + "My Pack.zip", "My Pack", {"data.json", "loop.ogg"}, 1},
        {"an archive without entries: its folder stays, empty", outside + "empty.zip", "empty", {}, 1},
        {"a name that would unpack into the music folder itself: refused", outside + "..zip", "", {}, 1},
    };
    gametest::Recorder& dialog = ReplaceBuiltin("get_open_filename");
    gametest::Recorder& restart = ReplaceBuiltin("game_restart");
    RunOnce([&](ksl::Frame& c) {
        for (const auto& row : cases) {
            SCOPED_TRACE(row.what);
            dialog.answer = row.chosen;
            Call(c, "import_soundpack");
            EXPECT_EQ(dialog.calls.back().args, (std::vector<std::string>{"zip file|*.zip", ""}));
            EXPECT_EQ(restart.calls.size(), row.restarts);
            if (!row.folder) {
                EXPECT_FALSE(Exists(Music()));
                continue;
            }
            EXPECT_TRUE(Exists(Music(row.folder)));
            EXPECT_FALSE(Exists(Music("data.json")));
            for (const std::string& file : row.files) EXPECT_TRUE(Exists(Music(std::string(row.folder) + "/" + file))) << file;
        }
    });
}

// The audio object's start-up runs discovery over two packs and an archive; the next start-up
// writes the player's list again, the same.
TEST_F(SoundPackImportTest, EveryStartUpWritesTheSameListOfTheDroppedPacks)
{
    Substitute(obj::audio_obj, "musictest_discovering_audio_obj");
    WriteFile(Music("one/data.json"), Description());
    WriteFile(Music("two/data.json"), Description("rush"));
    WriteZip(Music("three.zip"), {{"data.json", Description()}});
    std::vector<std::string> lists;
    std::vector<std::optional<std::string>> written;
    for (int run = 0; run < 2; ++run) {
        RunOnce([&](ksl::Frame& c) { lists.push_back(Lists(c, Get(Value(audio), "trackmap"))); });
        written.push_back(ReadFile(saveDir + "user_tracklist.json"));
    }
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], lists[1]);
    for (const char* pack : {" one", " two", " three"}) EXPECT_NE(lists[0].find(pack), std::string::npos) << lists[0];
    ASSERT_TRUE(written[0].has_value());
    EXPECT_EQ(written[0], written[1]);
    for (const char* pack : {"\"one\"", "\"two\"", "\"three\""}) EXPECT_NE(written[0]->find(pack), std::string::npos) << *written[0];
}

}  // namespace
}  // namespace musictest
