// Audio in the frame loop of a running game: the tick stamps the mixer's clock every frame, and
// a game that loops and stops a sound runs clean on the machine's own devices.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "tests/Sound/AudioGameFixture.h"
#include "tests/audio/AudioTestSupport.h"

namespace audiogame {
namespace {

class AudioFrameLoopTest : public AudioGameRun {};

TEST_F(AudioFrameLoopTest, EachFramesTickStampsTheMixersClock)
{
    // The stamp is engine time, which counts from the start: a clock that has not moved since
    // then stamps 0.
    std::vector<int64_t> stamps, engine;
    auto step = [&] {
        stamps.push_back(ALu_GetTickTime());
        engine.push_back(Timing_GetMicros());
        clock.Advance(16667);
    };
    ALu_SetTickTime(-1);
    EXPECT_EQ(0, RunSteps({step, step, step}));
    EXPECT_EQ((std::vector<int64_t>{0, 16667, 33334}), stamps);
    EXPECT_EQ(engine, stamps);

    // Nothing stamps it while audio is off.
    audioOption = false;
    ALu_SetTickTime(-1);
    stamps.clear();
    EXPECT_EQ(0, RunSteps({[&] {
        clock.Advance(16667);
        stamps.push_back(ALu_GetTickTime());
    }}));
    EXPECT_EQ((std::vector<int64_t>{-1}), stamps);
    ALu_SetTickTime(0);
}

// The game's devices as the environment chooses them: SDL's dummy output, or no SDL driver at
// all, which falls back to the null device. The game ends while its music group may still be
// loading: shutdown waits for the load.
TEST_F(AudioFrameLoopTest, ALoopedSoundPlaysAndStopsOnTheMachinesDevices)
{
    for (const char* driver : {"dummy", "prismvale-no-such-driver"}) {
        SCOPED_TRACE(driver);
        audiotest::ScopedEnv env;
        env.Set("SDL_AUDIODRIVER", driver);
        Audio_SetDeviceOpener(nullptr);
        LogCapture log;
        const std::vector<uint8_t> music = datawriter::AudioGroupFile({{WavImage(Sine(), 44100, 1)}, {WavImage(Sine(), 44100, 1)}});
        std::ofstream(dir + "/audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(music.data()), std::streamsize(music.size()));
        std::vector<double> got;
        double voice = -1;
        EXPECT_EQ(0, RunSteps({
                         [&] {
                             voice = Call("audio_play_sound", {0, 1, 1});
                             got.push_back(voice >= 400000);
                         },
                         [&] { got.push_back(Call("audio_is_playing", {voice})); },
                         [&] {
                             Call("audio_stop_sound", {voice});
                             got.push_back(Call("audio_is_playing", {voice}));
                         },
                         [&] {},
                         [&] {},
                         [&] {
                             got.push_back(Call("audio_is_playing", {0}));
                             got.push_back(Call("audio_group_load", {1}));
                         },
                     }));
        EXPECT_EQ((std::vector<double>{1, 1, 0, 0, 1}), got);
        const bool fellBack = log.text().find("Falling back to use dummy output") != std::string::npos;
        EXPECT_EQ(std::string(driver) != "dummy", fellBack) << log.text();
        EXPECT_EQ(std::string::npos, log.text().find("OpenAL error")) << log.text();
    }
}

// Group loads asked for by the game's own event code: one Other 72 event for each load that
// finishes, none for a group that is already loaded.
TEST_F(AudioFrameLoopTest, EachGroupLoadTellsTheGameOnce)
{
    const std::vector<uint8_t> music = datawriter::AudioGroupFile({{WavImage(Sine(), 44100, 1)}, {WavImage(Sine(), 44100, 1)}});
    std::ofstream(dir + "/audiogroup1.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(music.data()), std::streamsize(music.size()));
    audioEvents = true;
    std::vector<std::string> heard;
    onCtrlEvent = [&](const std::string& event) {
        if (event == "AudioGroupLoad")
            heard.push_back(std::to_string(maingame::g_game->frame) + ":" + MapText(async_load, "type") + ":" +
                            std::to_string(int(MapNumber(async_load, "group_id"))));
    };
    auto waitForLoad = [] {
        if (g_AudioGroups.size() > 1 && g_AudioGroups[1]->loadThread) g_AudioGroups[1]->loadThread->Wait();
    };
    LogCapture log;
    std::vector<double> got;
    double voice = -1;
    EXPECT_EQ(0, RunSteps({
                     [&] { got.push_back(Call("audio_group_load", {1})); },
                     waitForLoad,
                     [&] {},
                     [&] {
                         got.push_back(Call("audio_group_load", {1}));
                         voice = Call("audio_play_sound", {1, 1, 1});
                         got.push_back(voice > 400000);
                         got.push_back(Call("audio_group_unload", {1}));
                     },
                     [&] {},
                     [&] {},
                     [&] {},
                     [&] { got.push_back(Call("audio_group_load", {1})); },
                     waitForLoad,
                     [&] {},
                     [&] {},
                 }));
    EXPECT_EQ((std::vector<double>{1, 0, 1, 1, 1}), got);
    ASSERT_EQ(2u, heard.size()) << log.text();
    for (const std::string& h : heard) EXPECT_EQ(":audiogroup_load:1", h.substr(h.find(':')));
    EXPECT_GT(std::stoi(heard[1]), 8);
    size_t loaded = 0;
    for (size_t at = log.text().find("Audio group 1 -> Loaded\n"); at != std::string::npos;
         at = log.text().find("Audio group 1 -> Loaded\n", at + 1))
        ++loaded;
    EXPECT_EQ(2u, loaded) << log.text();
}

}  // namespace
}  // namespace audiogame
