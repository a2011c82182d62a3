// The game's own audio data played through the runner: a game's code streams each menu and lose
// sound and the start loop of every pack on the test device, one after another; and packs'
// sounds found in the save area and beside the game.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Ogg_Audio.h"
#include "tests/Sound/AudioGameFixture.h"
#include "tests/TestSupport/BuiltPrograms.h"
#include "tests/TestSupport/ShippedProgram.h"

namespace audiogame {
namespace {

namespace fs = std::filesystem;

using GameAudioPlayTest = ManualStreamGameRun;

// The start loop's file of each listed pack, as the game names it.
std::vector<std::string> StartLoops(const std::string& data)
{
    std::vector<std::string> files;
    json_object* list = json_object_from_file((data + "/tracklist.json").c_str());
    json_object_object_foreach(list, mode, tracks) {
        (void)mode;
        for (size_t i = 0; i < json_object_array_length(tracks); ++i) {
            const std::string pack = json_object_get_string(json_object_array_get_idx(tracks, i));
            json_object* desc = json_object_from_file((data + "/music/" + pack + "/data.json").c_str());
            json_object *loops = nullptr, *start = nullptr, *audio = nullptr;
            if (json_object_object_get_ex(desc, "loops", &loops) && json_object_object_get_ex(loops, "start", &start) &&
                json_object_object_get_ex(start, "audio", &audio))
                files.push_back("data/music/" + pack + "/" + json_object_get_string(audio));
            json_object_put(desc);
        }
    }
    json_object_put(list);
    return files;
}

TEST_F(GameAudioPlayTest, EachMenuSoundAndEachPacksStartLoopPlaysAudiblyToItsEnd)
{
    const std::string built = shipped::BuildDir() + "/data";
    ASSERT_TRUE(fs::exists(built + "/tracklist.json"));
    fs::copy(built, dir + "/data", fs::copy_options::recursive);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(built + "/audio")) files.push_back("data/audio/" + entry.path().filename().string());
    const std::vector<std::string> loops = StartLoops(built);
    files.insert(files.end(), loops.begin(), loops.end());
    // The menu sounds, the lose sound and the tutorial's three cues, then the packs' start loops.
    ASSERT_EQ(files.size(), 12u + 5u);

    struct Played {
        int loudest = 0;
        bool ended = false;
    };
    std::vector<Played> played(files.size());
    size_t current = 0;
    double voice = -1;
    // Each frame mixes a fifth of a second; a sound not ended 2 s past its length has failed.
    int framesLeft = 0;
    auto step = [&] {
        if (current >= files.size()) return;
        if (voice < 0) {
            const double stream = Call("audio_create_stream", {files[current].c_str()});
            voice = Call("audio_play_sound", {stream, 1, 0});
            framesLeft = int(Call("audio_sound_length", {stream}) * 5) + 10;
            if (voice < 0) framesLeft = 0;
        }
        for (int block = 0; block < 9 && framesLeft > 0; ++block) {
            g_OggAudio.RunPasses();
            const int16_t* out = g_InProcessAudioDevice->Render16(1024);
            for (int i = 0; i < 2048; ++i) played[current].loudest = std::max(played[current].loudest, std::abs(int(out[i])));
        }
        if (Call("audio_is_playing", {voice}) == 0 || --framesLeft <= 0) {
            played[current].ended = Call("audio_is_playing", {voice}) == 0 && framesLeft > 0;
            voice = -1;
            ++current;
        }
    };
    EXPECT_EQ(0, RunSteps(std::vector<std::function<void()>>(400, step)));
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_GT(played[i].loudest, 1000) << files[i];
        EXPECT_TRUE(played[i].ended) << files[i];
    }
}

// Packs the player added live in the save area's music folder, the game's own beside the game:
// streams open from either by the same name.
TEST_F(GameAudioPlayTest, PackSoundsStreamFromTheSaveAreaAndFromBesideTheGame)
{
    const std::string effect = std::string(PRISMVALE_AUDIO_FIXTURES) + "/effect_0.ogg";
    for (const std::string& folder : {dir + "/save/data/music/added/", dir + "/data/music/shipped/"}) {
        fs::create_directories(folder);
        fs::copy_file(effect, folder + "drop.ogg");
    }
    std::vector<double> streams;
    EXPECT_EQ(0, RunSteps({[&] {
        for (const char* path : {"data/music/added/drop.ogg", "data/music/shipped/drop.ogg", "data/music/none/drop.ogg"})
            streams.push_back(Call("audio_create_stream", {path}) >= 0);
    }}));
    EXPECT_EQ(streams, (std::vector<double>{1, 1, 0}));
}

}  // namespace
}  // namespace audiogame
