// The audio error log (written only while the sound test is on, its first entry kept), the
// file check of song loading, the guards around audio calls and the release of a loaded song.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/music/MusicGame.h"

// Names the global variable from which the cleanup test takes the function to call.
KSL_VAR(cleanup_audio)

namespace musictest {
namespace {

using AudioErrorLogTest = MusicTest;
using gametest::Recorder;

// Copies the entries out oldest first, so that a test can compare them after the run, when the
// frame is no longer at hand.
std::vector<std::string> Log(ksl::Frame& c)
{
    std::vector<std::string> entries;
    const ksl::Value log = ksl::at(ksl::Value(obj::audio_obj), v::error_log);
    for (int i = 0; i < ksl::ds_list_size(c, log).i32(); ++i) entries.push_back(ksl::ds_list_find_value(c, log, i).str());
    return entries;
}

// The space and the two line feeds are written even without a detail, so code 8 alone gives
// "Missing bpm " and then the line feeds.
TEST_F(AudioErrorLogTest, EntriesAreMessageSpaceDetailAndTwoLineFeeds)
{
    std::vector<std::string> log;
    RunOnce([&](ksl::Frame& c) {
        Call(c, "log_audio_error", 8);
        Call(c, "log_audio_error", 5, "next");
        Call(c, "log_audio_error", 2, "drops");
        // An undefined detail has to read the same as one left out: nothing between the space and
        // the line feeds.
        Call(c, "log_audio_error", 0, ksl::Value());
        Call(c, "log_audio_error", 10, "p");
        log = Log(c);
    });
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Missing bpm \n\n",
                       "Missing loop next\n\n",
                       "Drop groups only support 1 sound and should be formatted as \"drop\":\"drop.ogg\" drops\n\n",
                       "Clear groups should have 3 sounds \n\n",
                       "Missing progression p\n\n",
                   }));
}

// The log holds ten entries at most. Of twelve reports, 2 and 3 are gone at the end, while 1 stays
// in front and 4 to 12 follow it. The first error is often the cause of the rest, so it must
// outlive them.
TEST_F(AudioErrorLogTest, TwelveReportsKeepTheFirstAndTheNineNewest)
{
    std::vector<std::string> log;
    RunOnce([&](ksl::Frame& c) {
        for (int i = 1; i <= 12; ++i) Call(c, "log_audio_error", 4, std::to_string(i));
        log = Log(c);
    });
    std::vector<std::string> want;
    for (int i : {1, 4, 5, 6, 7, 8, 9, 10, 11, 12}) want.push_back("Missing file " + std::to_string(i) + "\n\n");
    EXPECT_EQ(log, want);
}

TEST_F(AudioErrorLogTest, NothingIsWrittenWithTheSoundTestOff)
{
    soundtest = false;
    // The placeholder entry makes the final check fail if the hook never got as far as reading the
    // log.
    std::vector<std::string> log = {"not read"};
    RunOnce([&](ksl::Frame& c) {
        for (int code = 0; code <= 10; ++code) Call(c, "log_audio_error", code, "x");
        // The answer does not depend on the setting: a file that is not there still gives false,
        // only without an entry.
        EXPECT_FALSE(bool(Call(c, "check_audio_file", "/nowhere/", "missing.ogg")));
        log = Log(c);
    });
    EXPECT_TRUE(log.empty());
}

TEST_F(AudioErrorLogTest, TheFileCheckLogsAMissingFileByItsName)
{
    // The content is no Ogg data, and the check still answers 1, because it asks only whether the
    // file is there.
    WriteFile(Music("pack/here.ogg"), "x");
    std::vector<std::string> answers, log;
    RunOnce([&](ksl::Frame& c) {
        const ksl::Value folder = game::WorkingDirectory(c) + "data/music/pack/";
        answers.push_back(Call(c, "check_audio_file", folder, "here.ogg").str());
        answers.push_back(Call(c, "check_audio_file", folder, "gone.ogg").str());
        log = Log(c);
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "0"}));
    // The entry holds the bare name, without the folder that was passed beside it.
    EXPECT_EQ(log, (std::vector<std::string>{"Missing file gone.ogg\n\n"}));
}

// Each guard is called once with undefined and once with a sound id. The recorders stand in the
// engine's place, so their call counts show which calls got through.
TEST_F(AudioErrorLogTest, GuardsPassOverAnUndefinedSoundWithoutTheEngine)
{
    Recorder& exists = ReplaceBuiltin("audio_exists");
    Recorder& play = ReplaceBuiltin("audio_play_sound");
    Recorder& gain = ReplaceBuiltin("audio_sound_gain");
    // These answers come back through the guards: audio_check gives 1 and the play guard gives 7.
    // The gain guard gives undefined either way.
    exists.answer = true;
    play.answer = 7;
    std::vector<std::string> answers;
    RunOnce([&](ksl::Frame& c) {
        const ksl::Value none;
        answers.push_back(Call(c, "audio_check", none).str());
        answers.push_back(Call(c, "audio_play_sound_check", none, 1, false).str());
        answers.push_back(Call(c, "audio_sound_gain_check", none, 0.5, 100).str());
        answers.push_back(Call(c, "audio_check", 300001).str());
        answers.push_back(Call(c, "audio_play_sound_check", 300001, 1, false).str());
        answers.push_back(Call(c, "audio_sound_gain_check", 300001, 0.5, 100).str());
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "undefined", "undefined", "1", "7", "undefined"}));
    // One call in all, made by audio_check, so the play and gain guards test for undefined
    // themselves and do not ask audio_exists. The counts are asserted because calls[0] is read
    // below.
    ASSERT_EQ(exists.calls.size(), 1u);
    ASSERT_EQ(play.calls.size(), 1u);
    ASSERT_EQ(gain.calls.size(), 1u);
    // The arguments arrive unchanged and in order; the recorder writes false as 0 and 0.5 as 0.50.
    EXPECT_EQ(play.calls[0].args, (std::vector<std::string>{"300001", "1", "0"}));
    EXPECT_EQ(gain.calls[0].args, (std::vector<std::string>{"300001", "0.50", "100"}));
}

// Cleanup stops and destroys the streams of the loaded song, frees its two maps and resets the
// playing state. The track lists and the error log belong to the object for its whole life and
// must stay.
TEST_F(AudioErrorLogTest, CleanupStopsAndDestroysEachStreamOnceAndLeavesTheListsAlone)
{
    Recorder& stop = ReplaceBuiltin("audio_stop_sound");
    Recorder& destroy = ReplaceBuiltin("audio_destroy_stream");
    std::vector<std::string> after;
    RunOnce([&](ksl::Frame& c) {
        const ksl::Value self(audio);
        const ksl::Value streams = ksl::ds_map_create(c), data = ksl::json_decode(c, Description());
        ksl::ds_map_add(c, streams, "start.ogg", 300001);
        ksl::ds_map_add(c, streams, "drop.ogg", 300002);
        const ksl::Value trackmap = ksl::ds_map_create(c);
        Set(self, "audio_stream", streams);
        Set(self, "music_data", data);
        Set(self, "trackmap", trackmap);
        // Values other than the reset ones, so that the reset can be seen.
        Set(self, "loop_t", 3.5);
        Set(self, "current_loop_playing", 200001);
        Call(c, "log_audio_error", 8);
        // The second pass finds audio_stream and music_data undefined and must neither fail nor
        // stop a stream again.
        for (int pass = 0; pass < 2; ++pass) {
            // Run as the audio object, as the game's flow runs it.
            for (auto _ : ksl::With(c, self)) ksl::call(c, ksl::method_get_index(c, c.global()[v::cleanup_audio]));
            after.push_back(Get(self, "audio_stream").str() + " " + Get(self, "music_data").str() + " " +
                            Get(self, "loop_t").str() + " " + Get(self, "current_loop_playing").str());
        }
        // The local handles are needed here, since the object's variables are undefined by now.
        // "001" means that the streams and the song data are freed and the track lists still
        // exist.
        after.push_back(std::to_string(bool(ksl::ds_exists(c, streams, music::kDsTypeMap))) +
                        std::to_string(bool(ksl::ds_exists(c, data, music::kDsTypeMap))) +
                        std::to_string(bool(ksl::ds_exists(c, trackmap, music::kDsTypeMap))));
        after.push_back(std::to_string(Log(c).size()));
    });
    EXPECT_EQ(after, (std::vector<std::string>{"undefined undefined 0 undefined", "undefined undefined 0 undefined",
                                               "001", "1"}));
    std::vector<std::string> stopped, destroyed;
    for (const auto& call : stop.calls) stopped.push_back(call.args.at(0));
    for (const auto& call : destroy.calls) destroyed.push_back(call.args.at(0));
    // A map gives its keys in no promised order, so both lists are sorted before they are
    // compared.
    std::sort(stopped.begin(), stopped.end());
    std::sort(destroyed.begin(), destroyed.end());
    // Only the two streams are stopped; the playing loop 200001 gets no stop of its own.
    EXPECT_EQ(stopped, (std::vector<std::string>{"300001", "300002"}));
    EXPECT_EQ(destroyed, stopped);
}

// Without an audio object the log has nowhere to go: reports vanish without an error.
class NoAudioObjectTest : public gametest::GameHarness {};

TEST_F(NoAudioObjectTest, ReportsWithoutAnAudioObjectDoNothing)
{
    PlaceLightController();
    EXPECT_EQ(Run(1,
                  [&](ksl::Frame& c, int) {
                      ksl::Value settings = ksl::array_create(c, 23, 0);
                      // The sound test must be on, or the report would be dropped for that reason
                      // and say nothing about the absent object.
                      settings[setting::soundtest] = true;
                      Set(ksl::Value(obj::game_obj), "user_settings", settings);
                      Call(c, "log_audio_error", 3, "drop");
                  }),
              0);
}

}  // namespace
}  // namespace musictest
