// The profile screens through the runner with a played raw input file: from the player select
// page a new player "bo" typed on the on-screen keyboard and accepted, then the statistics page
// opened and left; the save area's files are the same on a second run.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/RawInput.h"
#include "tests/game/save/SaveGame.h"
#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

namespace screenstest {
namespace {

// Plays the typing and the final cancel from recorded keys. SetUp lays out the presses as a list
// of records and passes the file through the arguments; the frame callback then loads the profiles
// at frame 1, reads the saved results and opens the statistics page at frame 70, and notes the
// final page at frame 80. The test body does this twice, removing the profiles and game settings
// before each run, and compares the files left behind byte for byte.
constexpr int kArrowRight = 39, kArrowDown = 40, kX = 88, kZ = 90;
// Three empty records plus 16 keys at two records each make 35, well before frame 70; the cancel
// at 75 falls between opening the statistics page and reading the final page at 80.
constexpr int kStatsFrame = 70, kCancelRecord = 75, kFrames = 80;
const char* const kFiles[] = {"profiles/profiles.json", "profiles/p1.sav", "profiles/p1_settings.ini", "profiles/bo.sav",
                              "profiles/bo_settings.ini", "game_settings.ini"};

class ProfileScreensRunTest : public ProfileFlowGame {
protected:
    void SetUp() override
    {
        ProfileFlowGame::SetUp();
        frameMicros = 1000000 / 60;
        for (const char* name : {"draw_set_font", "draw_set_colour", "draw_rectangle", "draw_set_halign"}) ReplaceBuiltin(name);
        ReplaceBuiltin("string_width").answer = 14;
        ReplaceBuiltin("string_height").answer = 9;
        const char* tests = std::getenv("PRISMVALE_TEST_DATA");
        const auto english = savetest::ReadFile(std::string(tests ? tests : "tests") + "/../game/data/folder/localization/en_us.csv");
        ASSERT_TRUE(english);
        // Localize reads the languages from the data folder at frame 1, so the file must be in
        // place before the run.
        savetest::WriteFile(programDir + "/data/localization/en_us.csv", *english);
        // On page 3 (P1, new player, ...): new player; on the keyboard b [1, 1], o [4, 2] and ok
        // [8, 3]; cancel on the statistics page.
        std::vector<std::vector<int>> held(3);
        // On the keyboard one down and one right from [0, 0] reach b at [1, 1]; one down and three
        // rights more reach o at [4, 2]; one down and four rights reach ok at [8, 3].
        for (int key : {kArrowDown, kX, kArrowDown, kArrowRight, kX, kArrowDown, kArrowRight, kArrowRight, kArrowRight, kX,
                        kArrowDown, kArrowRight, kArrowRight, kArrowRight, kArrowRight, kX}) {
            held.push_back({key});
            // The empty record releases the key; without it repeated rights would look like a
            // single long press.
            held.push_back({});
        }
        held.resize(kCancelRecord);
        held.push_back({kZ});
        held.resize(kFrames);
        const std::string path = programDir + "/profiles.raw";
        ASSERT_TRUE(gametest::WriteRawInput(path, held));
        arguments = {"-playback", path};
    }
};

TEST_F(ProfileScreensRunTest, ANewPlayerTypedOnTheKeyboardThenTheStatisticsPage)
{
    std::map<std::string, std::string> runs[2];
    for (auto& files : runs) {
        if (&files != runs) Silence();
        // The second run must not find the first one's "bo" or settings, or the two would start
        // from different states.
        std::filesystem::remove_all(saveDir + "profiles");
        std::filesystem::remove(saveDir + "game_settings.ini");
        std::string list, current, verified, typedPage, statsPage;
        EXPECT_EQ(Run(kFrames,
                      [&](ksl::Frame& c, int frame) {
                          if (frame == 1) {
                              BindText(c);
                              Value fonts = ksl::array_create(c, 2, 0);
                              Set(Value(obj::game_obj), "font", fonts);
                              StartUp(c, savetest::kTestKey);
                              Localize(c);
                              OnMenu(c, "load_last_profile");
                              Show(c, 3, 0, 0);
                          } else if (frame == kStatsFrame) {
                              typedPage = Menu("page").str();
                              // Reads the file instead of the map in memory, so the list and
                              // current player are shown to have been saved.
                              const Value folder = save::WorkingDirectory(c) + "profiles/";
                              const Value map = ksl::json_decode(c, Call(c, "load_file_buffer", folder + "profiles.json"));
                              const Value names = ksl::ds_map_find_value(c, map, "player_list");
                              for (int i = 0; i < ksl::ds_list_size(c, names).i32(); ++i)
                                  list += (i ? "," : "") + ksl::ds_list_find_value(c, names, i).str();
                              current = ksl::ds_map_find_value(c, map, "current_player").str();
                              verified = Call(c, "file_get_verified", folder + "bo.sav").isUndefined() ? "no" : "yes";
                              // With both files deleted here, finding them at the end shows that
                              // they were written again after this point.
                              std::filesystem::remove(saveDir + "game_settings.ini");
                              std::filesystem::remove(saveDir + "profiles/bo_settings.ini");
                              Show(c, 13, 0, 0);
                          } else if (frame == kFrames) {
                              statsPage = Menu("page").str();
                          }
                      }),
                  0);
        EXPECT_EQ(typedPage, "9");
        EXPECT_EQ(list, "P1,bo");
        EXPECT_EQ(current, "bo");
        EXPECT_EQ(verified, "yes");
        EXPECT_EQ(statsPage, "9") << "left with cancel";
        for (const char* name : kFiles) {
            const auto bytes = savetest::ReadFile(saveDir + name);
            EXPECT_TRUE(bytes) << name;
            files[name] = bytes.value_or("");
        }
    }
    EXPECT_EQ(runs[1], runs[0]);
}

}  // namespace
}  // namespace screenstest
