// The shipped game over damaged files of the player's save area, as a player or a modder leaves
// them: each start plays 600 frames and ends with exit status 0, says once what it did with
// each damaged file, naming it where it lies, and keeps the player's unusable files aside as
// ".invalid". A pack's description is read again on the music page and when its song starts:
// those starts play the recorded demo, which goes through both, and still say it once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/StatedZip.h"

namespace {
namespace fs = std::filesystem;

const std::string kDeep = std::string(1200, '[') + std::string(1200, ']');

// A zip archive of one entry, deflated.
std::string Zip(const std::string& name, const std::string& bytes)
{
    char path[] = "/tmp/prismvale_zip_XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_TRUNCATE, &error);
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_RAW);
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return out;
}

TEST(DamagedDataFilesShipped, EveryStartPlaysSixHundredFramesAndSaysOnceWhatItDidWithTheFile)
{
    if (!shipped::Built(shipped::Game())) GTEST_SKIP() << "the game is not built";
    const std::string palette = "[0]\nname=\"x\"\n0=zz\n1=ffffff\n";
    const struct {
        const char* what;
        std::map<std::string, std::string> files;  // in the save area
        std::vector<std::string> lines;             // each said exactly once; "{S}" stands for the save area
        std::vector<std::string> setAside;          // kept as ".invalid"
        bool demo = false;                          // plays the recorded demo
    } cases[] = {
        {"a key code that is a string", {{"keyboard_config.json", R"({"up": ["x"], "down": [40]})"}},
         {"{S}keyboard_config.json: verb \"up\": key code \"x\" is not a code from 0 to 255"}, {}},
        {"bindings nested past the depth limit", {{"keyboard_config.json", kDeep}},
         {"{S}keyboard_config.json: it nests deeper than 1000 levels; kept as {S}keyboard_config.json.invalid, "},
         {"keyboard_config.json"}},
        {"bindings of no verb: an empty object and an array",
         {{"keyboard_config.json", "{}"}, {"gamepad_config.json", "[1,2,3]"}},
         {"{S}keyboard_config.json: it binds no verb", "{S}gamepad_config.json: it is no JSON object"},
         {"keyboard_config.json", "gamepad_config.json"}},
        {"a zipped pack whose description nests past the depth limit", {{"data/music/deep.zip", Zip("data.json", kDeep)}},
         {"{S}data/music/deep/data.json: it nests deeper than 1000 levels; the pack is not offered"}, {}},
        {"a zip bomb among the packs", {{"data/music/bomb.zip", StatedSizesZip({{"big.bin", 1u << 30}})}},
         {"UNZIP: refusing ", "{S}data/music/bomb.zip: it unpacks to more than 256 MiB"}, {}},
        {"track lists nested past the depth limit",
         {{"user_tracklist.json", kDeep}, {"data/tracklist.json", R"({"standard": )" + kDeep + "}"}},
         {"{S}user_tracklist.json: it nests deeper than 1000 levels; kept as",
          "{S}data/tracklist.json: it nests deeper than 1000 levels; its packs are not offered"},
         {"user_tracklist.json"}},
        {"palettes without six colours", {{"user_palettes.ini", palette}, {"data/palettes.ini", "garbage\x01\xff["}},
         {"{S}user_palettes.ini: 1 of its 1 palettes lack six colours; a copy kept as {S}user_palettes.ini.invalid",
          "{S}data/palettes.ini: it holds no palette"},
         {}},
        // The second with a byte-order mark: without one the CSV reader adds its caution about the encoding.
        {"language files that are empty or declare no language",
         {{"data/localization/en_us.csv", ""}, {"data/localization/xx.csv", "\xEF\xBB\xBFmenu_play,Play\n"}},
         {"{S}data/localization/en_us.csv: it has no language_id row with a text",
          "{S}data/localization/xx.csv: it has no language_id row with a text"},
         {}},
        {"the first pack's description nested past the depth limit",
         {{"data/music/glass_garden/data.json", R"({"info": )" + kDeep + "}"}},
         {"{S}data/music/glass_garden/data.json: it nests deeper than 1000 levels; "
          "the pack shows as Untitled by Unknown and its song plays nothing"},
         {}, true},
        {"the first pack's description no JSON object", {{"data/music/glass_garden/data.json", "[1,2,3]"}},
         {"{S}data/music/glass_garden/data.json: it is no JSON object; "
          "the pack shows as Untitled by Unknown and its song plays nothing"},
         {}, true},
    };
    const std::string demo = shipped::BuildDir() + "/demo.raw";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.demo && !fs::exists(demo)) continue;
        char save[] = "/tmp/prismvale_damaged_XXXXXX";
        ASSERT_TRUE(mkdtemp(save));
        for (const auto& [name, bytes] : row.files) {
            fs::create_directories(fs::path(save + ("/" + name)).parent_path());
            std::ofstream(save + ("/" + name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        std::vector<std::string> arguments;
        if (row.demo) arguments = {"-playback", demo};
        const ChildResult run = shipped::Run(shipped::Game(), arguments,
                                             {{"PRISMVALE_SAVE_DIR", save}, {"PRISMVALE_FIXED_STEP", "1"},
                                              {"PRISMVALE_MAX_FRAMES", "600"}, {"PRISMVALE_SEED", "158"}});
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("###game_end###0"), std::string::npos) << "the frame limit ended it";
        const std::string said = run.out + run.err;
        std::vector<std::string> expected;
        for (std::string line : row.lines) {
            for (size_t at; (at = line.find("{S}")) != std::string::npos;) line.replace(at, 3, save + std::string("/"));
            const size_t at = said.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << said;
            EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "said twice: " << line;
            expected.push_back(line);
        }
        // Any other line naming a damaged file, however spelled, is a second line about it.
        for (size_t from = 0, end; from < said.size(); from = end + 1) {
            end = std::min(said.find('\n', from), said.size());
            const std::string line = said.substr(from, end - from);
            for (const auto& [name, bytes] : row.files) {
                if (line.find("/" + name) == std::string::npos) continue;
                EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                        [&](const std::string& e) { return line.find(e) != std::string::npos; }))
                    << "a second line about " << name << ": " << line;
            }
        }
        for (const std::string& name : row.setAside) {
            std::ifstream in(save + ("/" + name + ".invalid"), std::ios::binary);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), row.files.at(name))
                << name;
        }
        fs::remove_all(save);
    }
}

}  // namespace
