// prismvale-datatool's sounds and audio groups: a project with a WAV and Ogg sounds builds a
// data file, group files and streamed files that load and list back; a bad sound names its field.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/Runner/Runner_Load.h"
#include "runner/Sound/Audio_Load.h"
#include "runner/Sound/Audio_Sound.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/Sound/OggTestSupport.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"

namespace {

// Builds projects with sounds through the data tool and follows the audio to each place it can end
// up: inside the data file, in a separate group file, or as a streamed file beside the data file.
// The first test lists the result, loads it through the runner and reads the group file by hand to
// compare the stored bytes with the input. The second feeds the tool one faulty project after
// another and expects a message that names the field, and no data file.
class DataToolSoundTest : public LoadLogFixture {
protected:
    static ChildResult Tool(const std::vector<std::string>& args) { return RunProgram(PRISMVALE_DATATOOL, args); }
    std::vector<uint8_t> Read(const std::string& name) const
    {
        std::ifstream in(dir.Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir dir;
};

// The length is given because the text contains zero bytes; without it the string would end after
// five characters. It is just the first 16 bytes of a WAV, enough to be recognised but with no
// sound to play.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

TEST_F(DataToolSoundTest, SoundsAndGroupsBuildLoadAndListBack)
{
    LoadSandbox sandbox;
    const oggtest::Bytes& ogg = oggtest::EncodedTone(1, 22050, 2205);
    // The sources lie in subfolders, and the listing below shows that only the last part of the
    // path is kept: sfx/click.wav becomes click.wav.
    std::filesystem::create_directories(dir.Path("sfx"));
    std::filesystem::create_directories(dir.Path("music"));
    dir.Write("sfx/click.wav", kWav);
    dir.Write("music/theme.ogg", std::string(ogg.begin(), ogg.end()));
    // Covers a WAV in the default group, an Ogg in group 1, a streamed sound and a kind given as a
    // plain number.
    dir.Write("game.json", R"({
  "audio_groups": [{"name": "audiogroup_default"}, {"name": "audiogroup_music"}],
  "sounds": [
    {"name": "snd_click", "kind": "wav", "volume": 0.5, "pitch": 1.25, "file": "sfx/click.wav"},
    {"name": "snd_theme", "kind": "ogg", "group": 1, "file": "music/theme.ogg"},
    {"name": "snd_loop", "kind": "streamed", "file": "music/theme.ogg"},
    {"name": "snd_odd", "kind": 50, "file": "sfx/click.wav"}
  ]
})");
    const ChildResult built = Tool({"build", dir.Path("game.json"), dir.Path("game.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    EXPECT_EQ(ogg, Read("theme.ogg")) << "a streamed sound's file goes beside the data file";

    const ChildResult listed = Tool({"list", dir.Path("game.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // Audio numbers count within a group: snd_click and snd_odd are 0 and 1 in group 0, while
    // snd_theme is 0 again in group 1. The same click.wav is stored once for each sound that uses
    // it, which makes two entries of 16 bytes.
    const std::string lines[] = {
        "  4 sounds\n",
        "  sound 0 \"snd_click\": kind 101, file \"click.wav\", volume 0.5, pitch 1.25, group 0, audio 0\n",
        "  sound 1 \"snd_theme\": kind 102, file \"theme.ogg\", volume 1, pitch 1, group 1, audio 0\n",
        "  sound 2 \"snd_loop\": kind 100, file \"theme.ogg\", volume 1, pitch 1, group 0, audio 0\n",
        "  sound 3 \"snd_odd\": kind 50, file \"click.wav\", volume 1, pitch 1, group 0, audio 1\n",
        "  2 audio groups\n  group 0 \"audiogroup_default\"\n  group 1 \"audiogroup_music\"\n",
        "  2 audio entries\n  audio 0: WAV, 16 bytes\n  audio 1: WAV, 16 bytes\n",
    };
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << listed.out;

    const std::vector<uint8_t> game = Read("game.win");
    ASSERT_TRUE(LoadGame_FromMemory(game.data(), game.size())) << log.text << g_LoadFatal;
    ASSERT_EQ(4u, g_Sounds.size());
    EXPECT_EQ(3, Audio_FindSoundByName("snd_odd"));
    EXPECT_FLOAT_EQ(0.5f, Audio_GetSound(0)->gain);
    ASSERT_NE(nullptr, Audio_GetSound(0)->audioData);
    // The pointer leads to the start of the entry, so the WAV's own bytes begin after the 4-byte
    // length.
    EXPECT_EQ(0, std::memcmp(Audio_GetSound(0)->audioData + 4, kWav.data(), kWav.size()));
    EXPECT_TRUE(Audio_GetSound(2)->streamed);

    // Group 1's file holds the Ogg as its first entry.
    const std::vector<uint8_t> group = Read("audiogroup1.dat");
    // The file must be valid before its words are read: the number of entries at byte 16 and the
    // first entry's offset at byte 20.
    ASSERT_TRUE(AudioGroup_FileIsValid(group.data(), group.size()));
    uint32_t count, entry, length;
    std::memcpy(&count, &group[16], 4);
    std::memcpy(&entry, &group[20], 4);
    ASSERT_EQ(1u, count);
    // Makes sure that the length word and the whole Ogg fit in the file, since the comparisons
    // below read that far without a check of their own.
    ASSERT_LE(size_t(entry) + 4 + ogg.size(), group.size());
    std::memcpy(&length, &group[entry], 4);
    ASSERT_EQ(ogg.size(), length);
    EXPECT_EQ(0, std::memcmp(&group[entry + 4], ogg.data(), ogg.size()));
    RunnerFreeGame();
}

// The WAV written here is good, so a refusal comes from the field under test.
TEST_F(DataToolSoundTest, ABadSoundNamesItsField)
{
    dir.Write("click.wav", kWav);
    dir.Write("notes.txt", "not a sound");
    struct Case {
        const char* json;
        const char* message;
    };
    // A kind may be left out, in which case the contents must still be a WAV or an Ogg. A project
    // without audio_groups has the default group alone, so the allowed range is 0 to 0 and group 1
    // is refused.
    const Case cases[] = {
        {R"({"sounds": [{"name": "a", "file": "missing.wav"}]})", "sounds[0].file: cannot read "},
        {R"({"sounds": [{"name": "a", "file": "notes.txt"}]})", "notes.txt is neither a WAV nor an Ogg file"},
        {R"({"sounds": [{"name": "a", "kind": "ogg", "file": "click.wav"}]})",
         "must be an Ogg file for this kind"},
        {R"({"sounds": [{"name": "a", "file": "click.wav"}, {"name": "a", "file": "click.wav"}]})",
         "sounds[1].name: is used twice"},
        {R"({"sounds": [{"name": "a", "group": 1, "file": "click.wav"}]})", "sounds[0].group: must lie between 0 and 0"},
        {R"({"sounds": [{"name": "a", "kind": "mp3", "file": "click.wav"}]})", "sounds[0].kind: must be \"streamed\""},
        {R"({"sounds": [{"name": "a"}]})", "sounds[0].file: is missing"},
        {R"({"sounds": [{"name": "a", "file": "click.wav", "loud": true}]})", "sounds[0].loud: unknown field"},
        {R"({"audio_groups": []})", "audio_groups: must name at least the default group"},
        {R"({"audio_groups": [{"name": "g"}, {"name": 3}]})", "audio_groups[1].name: must be a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        dir.Write("bad.json", c.json);
        const ChildResult r = Tool({"build", dir.Path("bad.json"), dir.Path("bad.win")});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // The message is tied to the project file by its path, as well as to the field.
        EXPECT_NE(std::string::npos, r.err.find(dir.Path("bad.json") + ": ")) << r.err;
        // The name is the same in every case, so a file written by one case also fails those after
        // it.
        EXPECT_FALSE(std::ifstream(dir.Path("bad.win")).good());
    }
}

}  // namespace
