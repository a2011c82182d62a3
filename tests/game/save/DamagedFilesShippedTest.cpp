// The damaged-file cases played by the shipped program: the recorded demo for 600 frames at the
// fixed step (the title left, the profile selected, a marathon game begun), which must end with
// exit 0 and one line naming the damaged file where it lies, the player's data kept.
#include <dirent.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/save/SaveGame.h"

namespace savetest {
namespace {

// Runs the built game as a child process against prepared save folders and judges it by its exit,
// its output and the files it leaves. One table holds the cases; for each, the loop writes the
// files, plays the demo, looks for the expected message and then calls the case's own check.
// Signed builds save texts that pass the game's signature check, and Boards reads back the scores
// that reached the local Steam service. The fixture supplies a temporary folder and skips the test
// when the game or the demo is not built.
constexpr char kId[] = "76561197960287930";  // the local Steam service's own user

// The signed text of a JSON text under the tests' key, Base64 encoded when asked, as the game
// writes it (one zero byte after it).
std::string Signed(const std::string& json, bool base64 = false)
{
    // The script takes the JSON, the key and the Base64 flag as arguments and writes the JSON, a
    // '#', the SHA-1 HMAC in hex and a closing '#'. It needs Python at the path below.
    static const char kScript[] = R"(
import base64, hmac, sys
text = sys.argv[1] + '#' + hmac.new(sys.argv[2].encode(), sys.argv[1].encode(), 'sha1').hexdigest() + '#'
sys.stdout.write(base64.b64encode(text.encode()).decode() if sys.argv[3] == '1' else text)
)";
    const ChildResult r = RunProgram("/usr/bin/python3", {"-c", kScript, json, kTestKey, base64 ? "1" : "0"});
    // The zero byte is added here, after any encoding, so it is never part of the Base64 text or
    // of what is signed.
    return r.out + '\0';
}

// Texts joined into one made to size (GCC 12 warns falsely on chains of + over long texts).
std::string Join(std::initializer_list<std::string_view> parts)
{
    std::string out;
    // Adding up the sizes first lets the text be built in one allocation. The parts are only
    // views, but the result owns its characters.
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    out.reserve(size);
    for (const std::string_view part : parts) out.append(part);
    return out;
}

// The digits are those of kId, which the cases also put into the file's JSON as its id, so the two
// must change together.
constexpr char kPending[] = "profiles/76561197960287930.json";

// The scores the local Steam service holds, every board's file as one text.
std::string Boards(const std::string& steam)
{
    std::string out;
    const std::string folder = steam + "/leaderboards";
    // With no folder the text is empty: a check that a score is present then fails, while a check
    // that one is absent passes.
    if (!std::filesystem::exists(folder)) return out;
    // The order of the files is unspecified, so callers search the text instead of comparing it
    // whole.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out += entry.path().filename().string() + ": " + ReadFile(entry.path().string()).value_or("") + "\n";
    return out;
}

// In file names the hyphen of this player's name becomes R, as in annRmarie.sav, and a list
// rebuilt from that file holds the name in lower case.
const std::string kAnnList = R"({"player_list":["Ann-Marie"],"current_player":"Ann-Marie"})";

// The rows are filled by position, so the order of the fields matters; the last two have defaults
// and may be left out.
struct ShippedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // save-area name, bytes
    // Searched for as an exact part of the program's output; an empty text skips that check.
    std::string logged;  // "{S}" stands for the save area
    // What the save area and the Steam folder hold afterwards; empty when nothing.
    std::function<void(const std::string& save, const std::string& steam)> after = {};
    const char* folder = nullptr;  // the current folder, when not the test's
};

class DamagedFilesShipped : public ::testing::Test {
protected:
    void SetUp() override
    {
        demo = shipped::BuildDir() + "/demo.raw";
        // Skipping leaves SetUp before dir is set and keeps the test body from running.
        if (!shipped::Built(shipped::Game()) || !std::filesystem::exists(demo))
            GTEST_SKIP() << "the Prismvale target (which writes data.win and demo.raw) is not built";
        // mkdtemp writes the final name over the six X's, so this has to be a writable array.
        char pattern[] = "/tmp/prismvale_damaged_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // dir stays empty when SetUp skipped or the folder could not be made, and then there is
        // nothing to remove.
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::string demo, dir;
};

TEST_F(DamagedFilesShipped, EachCasePlaysSixHundredFramesAndNamesTheFileOnce)
{
    // Both texts must outlive the table, because one row's check captures pendingBackup by
    // reference.
    const std::string pending = kPending, pendingBackup = Join({kPending, ".backup"});
    // The messages are matched to the letter, including the order of the settings they name, which
    // is not that of the file: move_speed is second in the profile's settings but reported last.
    const ShippedCase cases[] = {
        {"profile settings out of range",
         {{"profiles/profiles.json", kAnnList},
          {"profiles/annRmarie.sav", Signed(R"({"v":1})")},
          {"profiles/annRmarie_settings.ini",
           "[user_settings]\r\nnext_block_location=\"7\"\r\nmove_speed=\"50\"\r\npreview_opacity=\"99999999\"\r\n"}},
         "Settings file {S}profiles/annRmarie_settings.ini: next_block_location \"7\" is out of range; "
         "preview_opacity \"99999999\" is out of range; move_speed \"50\" is out of range; defaults used", {}},
        {"machine settings out of range",
         {{"game_settings.ini", "[user_settings]\r\nrotate_screen=\"7\"\r\nfullscreen=\"2\"\r\ngame_volume=\"99999999\"\r\n"}},
         "Settings file {S}game_settings.ini: fullscreen \"2\" is out of range; game_volume \"99999999\" is out of range; "
         "rotate_screen \"7\" is out of range; defaults used", {}},
        {"a text for the profile list",
         {{"profiles/profiles.json", R"({"player_list":"Ann-Marie"})"},
          {"profiles/annRmarie.sav", Signed(R"({"v":1,"games_played":3})")}},
         "Profile list {S}profiles/profiles.json: has no list of profiles; kept as {S}profiles/profiles.json.invalid; "
         "rebuilt from 1 profile saves found",
         [](const std::string& save, const std::string&) {
             // The list on disk held a text where the names belong, so the name found here must
             // come from the save file.
             EXPECT_NE(ReadFile(save + "profiles/profiles.json").value_or("").find("\"ann-marie\""), std::string::npos);
             // p1.sav is what a start in an empty save area makes, as the last case shows; finding
             // it here would mean the existing profile had been passed over.
             EXPECT_FALSE(Exists(save + "profiles/p1.sav")) << "no fresh P1";
         }},
        {"profile list and backup damaged",
         {{"profiles/profiles.json", "{\"player_list\":[\"Ann"},
          {"profiles/profiles.json.backup", "garbage"},
          {"profiles/annRmarie.sav", Signed(R"({"v":1,"games_played":3})")}},
         "Profile list {S}profiles/profiles.json: is not a JSON object; kept as {S}profiles/profiles.json.invalid; its "
         "backup is not a JSON object; rebuilt from 1 profile saves found",
         [](const std::string& save, const std::string&) {
             // Neither the list nor its backup can be read in this case, which leaves the name of
             // the save file as the only source.
             EXPECT_NE(ReadFile(save + "profiles/profiles.json").value_or("").find("\"ann-marie\""), std::string::npos);
             EXPECT_FALSE(Exists(save + "profiles/p1.sav")) << "no fresh P1";
         }},
        {"a signed save of the wrong kinds",
         {{"profiles/profiles.json", kAnnList},
          {"profiles/annRmarie.sav",
           Signed(R"({"v":1,"drops":9,"games_played":"lots","high_scores":{"marathon":"x"}})")}},
         "Save file {S}profiles/annRmarie.sav: \"games_played\" is not a count; high scores of \"marathon\" are not a "
         "list; the rest is kept", {}},
        {"a save failing its signature",
         {{"profiles/profiles.json", kAnnList},
          {"profiles/annRmarie.sav", std::string("{\"v\":1}#0000000000000000000000000000000000000000#") + '\0'}},
         "Save file {S}profiles/annRmarie.sav: fails its signature check; kept as {S}profiles/annRmarie.sav.invalid", {}},
        {"forged pending scores",
         {{pending, Signed(Join({R"({"id":")", kId, R"(","Marathon Speedrun":-5,"Rush":900,"Endless":"x"})"}), true)}},
         Join({"Pending-score file {S}", kPending,
               ": \"Endless\" is out of its range; \"Marathon Speedrun\" is out of its range; the rest is kept"}),
         [](const std::string&, const std::string& steam) {
             const std::string boards = Boards(steam);
             // Rush's 900 is the one valid score in the file, so it must arrive although the two
             // entries beside it are refused.
             EXPECT_NE(boards.find("900"), std::string::npos) << boards;
             EXPECT_EQ(boards.find("-5"), std::string::npos) << boards;
         }},
        {"a pending-score file cut short",
         {{pending, Signed(Join({R"({"id":")", kId, R"(","Rush":800})"}), true).substr(0, 30)},
          {pendingBackup, Signed(Join({R"({"id":")", kId, R"(","Rush":700})"}), true)}},
         Join({"Pending-score file {S}", kPending, ": fails its signature check; kept as {S}", kPending, ".invalid"}),
         [&](const std::string& save, const std::string& steam) {
             // Thirty Base64 characters hold at most 22 bytes, which end within the id, long
             // before the signature. The cut file had 800 and its backup 700, so 700 shows which
             // of them was used.
             const std::string boards = Boards(steam);
             EXPECT_NE(boards.find("700"), std::string::npos) << "the backup's score is sent\n" << boards;
             EXPECT_FALSE(Exists(Join({save, kPending}))) << "and not kept to be sent again";
             EXPECT_FALSE(Exists(Join({save, pendingBackup})));
         }},
        {"started from another folder",
         {},
         "",
         [](const std::string& save, const std::string&) {
             // The row supplies no files, so the program must have made both itself, in the save
             // folder and not under the current folder "/".
             EXPECT_TRUE(Exists(save + "game_settings.ini"));
             EXPECT_TRUE(Exists(save + "profiles/p1.sav"));
         },
         "/"},
    };
    for (const ShippedCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The row's index gives each case folders of its own, such as 1/save/ for the second. The
        // closing slash is needed because file names are appended directly.
        const std::string save = dir + "/" + std::to_string(&row - cases) + "/save/";
        const std::string steam = dir + "/" + std::to_string(&row - cases) + "/steam";
        for (const auto& [name, bytes] : row.files) WriteFile(save + name, bytes);
        std::filesystem::create_directories(steam);
        // The seed, the fixed step and the frame limit make the playback repeatable and finite.
        // The key must be the one Signed uses, or every signed file would fail its check.
        const ChildResult run = shipped::Run(shipped::Game(), {"-playback", demo},
                                             {{"PRISMVALE_SEED", "158"},
                                              {"PRISMVALE_FIXED_STEP", "1"},
                                              {"PRISMVALE_MAX_FRAMES", "600"},
                                              {"PRISMVALE_SAVE_DIR", save},
                                              {"PRISMVALE_STEAM_DIR", steam},
                                              {"PRISMVALE_SAVE_SIGNING_KEY", kTestKey}},
                                             row.folder ? row.folder : "");
        // A child that did not exit normally ends the whole test here, while the expectations
        // below let the remaining cases run.
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("###game_end###0"), std::string::npos) << "the frame limit ended it";
        std::string logged = row.logged;
        // Each pass replaces the first mark left, so a message that names two files takes two
        // passes. The loop ends because the folder's path does not contain the mark itself.
        for (size_t at; (at = logged.find("{S}")) != std::string::npos;) logged.replace(at, 3, save);
        if (!logged.empty()) {
            const size_t first = run.out.find(logged);
            EXPECT_NE(first, std::string::npos) << logged << "\n" << run.out;
            // Without this guard a missing message would be searched for from npos + 1, which
            // wraps round to 0, and the "once" check would pass without meaning anything.
            if (first != std::string::npos) {
                EXPECT_EQ(run.out.find(logged, first + 1), std::string::npos) << "once";
            }
        }
        // Called once the child has ended, so the files are in their final state; a row given {}
        // has no check to call.
        if (row.after) row.after(save, steam);
    }
}

}  // namespace
}  // namespace savetest
