// The audio object with the game's own audio data beside the program: its creation, its state
// machine, the menu sounds and the menu loop on the in-process test device under the fake
// clock, the shipped packs, and the sound reaching the device's output.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "runner/Code/ScriptError.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/TestSupport/InProcessRunner.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/music/MusicGame.h"

KSL_VAR(states)
KSL_VAR(state)
KSL_VAR(menu_loop)

// The states each frame's Step ran: every slot of a counting table records its number.
static std::vector<int> s_ran;
// Put in every slot of the state table, this notes which state was current each time the Step ran
// a routine.
KSL_SCRIPT(audiotest_record_state)
{
    s_ran.push_back(ksl::Value(ksl::at(ksl::Value(obj::audio_obj), v::state)).i32());
    return {};
}

namespace musictest {
namespace {

namespace fs = std::filesystem;
using gametest::Recorder;
using ksl::Value;

// Tells an int64 0 from a number 0, which look the same once turned into text.
ksl::Value TypeOf(ksl::Frame& c, const ksl::Value& v) { return ksl::CallNamed<"typeof">(c, v); }

// One frame at 60 steps a second on the fake clock (a step is never shorter than 1/60 s).
constexpr int64_t kFrameMicros = 16667;

// Each test gets its own copy of the built audio data, places the audio object, or creates it in
// the first frame, and acts on it from a frame hook. The clock, the workers' passes and the mixing
// move only with the frames, so fades and alarms can be checked at exact frames. The last test is
// the exception, as SDL mixes there at its own pace.
class AudioObjectTest : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        // The base comes first because it sets programDir, into which the data is copied below.
        GameHarness::SetUp();
        PlaceLightController();
        const std::string built = shipped::BuildDir() + "/data";
        // Stops with a plain message when the data was not built, before the copy would fail with
        // a file system error.
        ASSERT_TRUE(fs::exists(built + "/audio/menu_loop.ogg")) << "the game's audio is not built";
        // A copy and not the built folder itself, so that Remove can delete a sound without harm
        // to other tests.
        fs::copy(built, programDir + "/data", fs::copy_options::recursive);
        frameMicros = kFrameMicros;
        // The tests drive the streaming workers' passes themselves.
        OggWorker::SetMode(OggWorkerMode::Manual);
    }
    void TearDown() override
    {
        // The mode belongs to the worker class and not to this fixture, so it would carry over
        // into later tests if it were not set back.
        OggWorker::SetMode(OggWorkerMode::Threads);
        GameHarness::TearDown();
    }
    // Every frame starts with one pass of the workers, which also carries out stops.
    int Run(int frames, FrameHook hook)
    {
        // Hides the harness's Run. The pass comes ahead of the hook, so a stop asked for in one
        // frame is carried out at the start of the next, and a hook that checks for silence has to
        // wait that one frame.
        return GameHarness::Run(frames, [&](ksl::Frame& c, int frame) {
            g_OggAudio.RunPasses();
            hook(c, frame);
        });
    }
    // The global function run as the audio object, as the game's flow runs it.
    Value AsAudio(ksl::Frame& c, const char* name, const Value& arg = Value())
    {
        Value result;
        // The functions work on the variables of self, so they need the audio object there. If it
        // does not exist, the body is skipped and the result stays undefined.
        for (auto _ : ksl::With(c, Value(obj::audio_obj)))
            result = ksl::call(c, ksl::method_get_index(c, Function(c, name)), arg);
        return result;
    }
    Value Function(ksl::Frame& c, const char* name) { return ksl::variable_global_get(c, name); }
    // Gives the stream opened for that file at creation, or -1 if the file was not there to open.
    Value MenuStream(ksl::Frame& c, const char* file)
    {
        return ksl::ds_map_find_value(c, Get(Value(obj::audio_obj), "menu_stream"), file);
    }
    // Has to come before the audio object is created, since creation opens the menu streams.
    void Remove(const std::string& audioFile) { fs::remove(programDir + "/data/audio/" + audioFile); }
};

TEST_F(AudioObjectTest, CreationSetsItsVariablesStreamsAndStateTable)
{
    Place(obj::audio_obj);
    std::map<std::string, std::string> got;
    std::vector<std::string> select;
    bool streamsOpened = true;
    Run(1, [&](ksl::Frame& c, int) {
        const Value self(obj::audio_obj);
        // Slot 1 holds the plain number 0 and no routine; the other five must each name an
        // existing script.
        const Value states = Get(self, "states");
        got["states"] = std::to_string(states.length()) + " slot 1 " + TypeOf(c, states[1]).str() + " " +
                        states[1].str();
        for (int i : {0, 2, 3, 4, 5}) got["states"] += " " + std::to_string(bool(ksl::script_exists(c, states[i])));
        // The type is checked too: both must start as int64, a difference that the printed 0 would
        // hide.
        for (const char* name : {"state", "prev_state"})
            got[name] = TypeOf(c, Get(self, name)).str() + " " + Get(self, name).str();
        for (const char* name : {"pause_position", "track", "audio_delta_t", "loop_t", "loop_len", "master_gain", "drop_gain",
                                 "move_gain", "clear_gain", "combo_gain", "loop_gain", "menu_gain", "track_dir",
                                 "music_data", "audio_stream", "current_loop_playing", "current_loop_name",
                                 "next_loop_name", "current_loop"})
            got["values"] += std::string(name) + "=" + Get(self, name).str() + " ";
        const std::string music = Get(self, "music_directory").str();
        // Keeps the last 11 characters, the length of "data/music/", because the path ahead of
        // them changes with the temporary folder.
        got["music_directory"] = music.substr(music.size() - 11);
        got["error_log"] = ksl::ds_list_size(c, Get(self, "error_log")).str();
        got["trackmap"] = std::to_string(bool(ksl::ds_exists(c, Get(self, "trackmap"), music::kDsTypeMap)));
        // The value depends on the clock, so only its sign is checked.
        got["audio_t_ref"] = std::to_string(Get(self, "audio_t_ref").real() >= 0);
        // An id below 0 marks a file that could not be opened. One such stream among the nine
        // turns the flag false for good.
        streamsOpened = ksl::audio_exists(c, Get(self, "fail_stream")) && Get(self, "fail_stream").real() >= 0;
        for (const char* file : {"menu_loop.ogg", "menu_move.ogg", "menu_back.ogg", "menu_select_0.ogg", "menu_select_1.ogg",
                                 "menu_select_2.ogg", "menu_select_3.ogg", "menu_select_4.ogg"})
            streamsOpened = streamsOpened && MenuStream(c, file).real() >= 0;
        got["menu_stream"] = ksl::ds_map_size(c, Get(self, "menu_stream")).str();
        const Value data = Get(self, "menu_audio_data");
        got["menu_audio_data"] = ksl::ds_map_find_value(c, data, "loop").str() + " " +
                                 ksl::ds_map_find_value(c, data, "move").str() + " " +
                                 ksl::ds_map_find_value(c, data, "back").str();
        // The order of this list is part of the check, so it is read by index.
        const Value list = ksl::ds_map_find_value(c, data, "select");
        for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) select.push_back(ksl::ds_list_find_value(c, list, i).str());
    });
    EXPECT_EQ(got["states"], "6 slot 1 number 0 1 1 1 1 1");
    EXPECT_EQ(got["state"], "int64 0");
    EXPECT_EQ(got["prev_state"], "int64 0");
    EXPECT_EQ(got["values"],
              "pause_position=0 track=0 audio_delta_t=0 loop_t=0 loop_len=0 master_gain=1 drop_gain=1 move_gain=1 "
              "clear_gain=1 combo_gain=1 loop_gain=1 menu_gain=0.50 track_dir=undefined music_data=undefined "
              "audio_stream=undefined current_loop_playing=undefined current_loop_name=undefined "
              "next_loop_name=undefined current_loop=undefined ");
    EXPECT_EQ(got["music_directory"], "data/music/");
    EXPECT_EQ(got["error_log"], "0");
    EXPECT_EQ(got["trackmap"], "1");
    EXPECT_EQ(got["audio_t_ref"], "1");
    EXPECT_TRUE(streamsOpened);
    EXPECT_EQ(got["menu_stream"], "8");
    EXPECT_EQ(got["menu_audio_data"], "menu_loop.ogg menu_move.ogg menu_back.ogg");
    EXPECT_EQ(select, (std::vector<std::string>{"menu_select_0.ogg", "menu_select_1.ogg", "menu_select_2.ogg",
                                                "menu_select_3.ogg", "menu_select_4.ogg"}));
}

TEST_F(AudioObjectTest, EveryStepRunsExactlyOneRoutineOfItsTable)
{
    Place(obj::audio_obj);
    // The record is static and would still hold the states of an earlier run.
    s_ran.clear();
    // The hook runs after the frame's Step, so a state set in one frame runs in the next. Frame 1
    // sets 2, frame 2 sets 0 and frame 3 sets 5, which run in frames 2, 3 and 4. The 0 set in
    // frame 4 no longer runs, and three numbers remain. Frames count from 1, so next[0] is not
    // used.
    Run(4, [&](ksl::Frame& c, int frame) {
        const Value self(obj::audio_obj);
        // Every slot gets the recorder, slot 1 included, so a routine run twice or from a wrong
        // slot would leave an extra number.
        if (frame == 1) Set(self, "states", ksl::array_create(c, 6, ksl_code_audiotest_record_state.functionId()));
        const int next[] = {0, 2, 0, 5, 0};
        Set(self, "state", Value::Int64(next[frame]));
    });
    EXPECT_EQ(s_ran, (std::vector<int>{2, 0, 5}));
}

TEST_F(AudioObjectTest, TheGameplayStartAndTheOneStepStatesMoveOnlyAnExistingAudioObject)
{
    Place(obj::audio_obj);
    std::vector<std::string> got;
    EXPECT_EQ(Run(6,
                  [&](ksl::Frame& c, int frame) {
                      const Value self(obj::audio_obj);
                      if (frame == 1) Call(c, "audio_gameplay_start");
                      // Read before the line below writes the next state, so each entry shows what
                      // the Step made of the state set one frame earlier. State 2 is still 2 after
                      // its Step, while 3, 4 and 5 are back at 0.
                      if (frame <= 5) got.push_back(TypeOf(c, Get(self, "state")).str() + " " + Get(self, "state").str());
                      // States 3, 4 and 5 each run once and leave the machine idle.
                      if (frame >= 2 && frame <= 4) Set(self, "state", Value::Int64(frame + 1));
                      if (frame == 5) {
                          // From here the start call finds no object. It must do nothing, and
                          // frame 6 runs on without one.
                          ksl::instance_destroy(c, self);
                          Call(c, "audio_gameplay_start");
                      }
                  }),
              0);
    EXPECT_EQ(got, (std::vector<std::string>{"int64 2", "int64 2", "int64 0", "int64 0", "int64 0"}));
}

TEST_F(AudioObjectTest, MenuSoundsPlayOnceEachAtAGainJustBelowTheMenuGain)
{
    Place(obj::audio_obj);
    Recorder& play = ReplaceBuiltin("audio_play_sound");
    std::vector<std::string> gains, files;
    std::map<std::string, std::string> byStream;
    // Starts at 1, so the check for 0 fails if the hook never got to the unknown kind.
    size_t unknownPlays = 1;
    Run(1, [&](ksl::Frame& c, int) {
        const Value streams = Get(Value(obj::audio_obj), "menu_stream");
        // Turns the map round, from stream to file, because the recorder sees only stream ids.
        for (Value key = ksl::ds_map_find_first(c, streams); !key.isUndefined(); key = ksl::ds_map_find_next(c, streams, key))
            byStream[ksl::ds_map_find_value(c, streams, key).str()] = key.str();
        // A fixed seed makes the 200 draws below the same on every run.
        ksl::random_set_seed(c, 12345);
        for (const char* kind : {"move", "back"}) {
            Call(c, "play_menu_sfx", kind);
            const Value gain = ksl::audio_sound_get_gain(c, MenuStream(c, kind == std::string("move") ? "menu_move.ogg"
                                                                                                    : "menu_back.ogg"));
            // The menu gain starts at 0.5, and each play sets a gain from 0.4 up to but not
            // including 0.5.
            gains.push_back(gain.real() >= 0.4 && gain.real() < 0.5 ? "in" : gain.str());
        }
        for (int i = 0; i < 200; ++i) Call(c, "play_menu_sfx", "select");
        const size_t before = play.calls.size();
        // A kind that is not known must play nothing.
        Call(c, "play_menu_sfx", "jump");
        unknownPlays = play.calls.size() - before;
    });
    EXPECT_EQ(gains, (std::vector<std::string>{"in", "in"}));
    EXPECT_EQ(unknownPlays, 0u);
    // One move, one back and 200 selects. The count is asserted because the files are picked out
    // by position below.
    ASSERT_EQ(play.calls.size(), 202u);
    bool repeated = false;
    for (size_t i = 0; i < play.calls.size(); ++i) {
        const std::vector<std::string>& args = play.calls[i].args;
        // After the stream come priority 1 and no looping.
        EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()), (std::vector<std::string>{"1", "0"}));
        files.push_back(byStream[args[0]]);
        // Starts at index 3, the first select that has another select before it; index 2 follows
        // the back sound.
        repeated = repeated || (i > 2 && files[i] == files[i - 1]);
    }
    EXPECT_EQ(files[0], "menu_move.ogg");
    EXPECT_EQ(files[1], "menu_back.ogg");
    EXPECT_EQ(std::set<std::string>(files.begin() + 2, files.end()),
              (std::set<std::string>{"menu_select_0.ogg", "menu_select_1.ogg", "menu_select_2.ogg", "menu_select_3.ogg",
                                     "menu_select_4.ogg"}));
    // The same file may come twice in a row, so the draw does not leave out the last one played.
    EXPECT_TRUE(repeated);
}

TEST_F(AudioObjectTest, WithoutTheBackSoundBackingOutIsSilentAndTheOthersSound)
{
    Remove("menu_back.ogg");
    Place(obj::audio_obj);
    std::vector<std::string> playing;
    Run(1, [&](ksl::Frame& c, int) {
        // Read before any sound is asked for, to show that the move stream is silent until its own
        // call.
        const Value before = ksl::audio_is_playing(c, MenuStream(c, "menu_move.ogg"));
        // Back has to come first: the check covers all menu sounds together, and one started
        // earlier could still be sounding.
        for (const char* kind : {"back", "move", "select"}) {
            Call(c, "play_menu_sfx", kind);
            bool any = false;
            for (const char* file : {"menu_back.ogg", "menu_move.ogg", "menu_select_0.ogg", "menu_select_1.ogg",
                                     "menu_select_2.ogg", "menu_select_3.ogg", "menu_select_4.ogg"}) {
                const Value stream = MenuStream(c, file);
                // The removed file's stream is -1, which is no sound to ask the engine about.
                any = any || (stream.real() >= 0 && bool(ksl::audio_is_playing(c, stream)));
            }
            playing.push_back(std::string(kind) + " " + std::to_string(any));
        }
        EXPECT_FALSE(bool(before));
        EXPECT_EQ(MenuStream(c, "menu_back.ogg").str(), "-1");
    });
    EXPECT_EQ(playing, (std::vector<std::string>{"back 0", "move 1", "select 1"}));
}

// Frames of the fake clock for a time in milliseconds.
constexpr int Frames(int ms) { return int(int64_t(ms) * 1000 / kFrameMicros); }

TEST_F(AudioObjectTest, TheMenuLoopStartsAtARandomPointAndFadesIn)
{
    Place(obj::audio_obj);
    // Frames rounds down, so 2500 ms are 149 frames (150 would take 2500.05 ms) and the second
    // start falls in frame 150.
    const int again = 1 + Frames(2500);
    std::vector<std::string> got;
    std::vector<double> points;
    Value first;
    Run(again, [&](ksl::Frame& c, int frame) {
        const Value self(obj::audio_obj);
        // Fixes the random start points, so the test does not change from run to run.
        if (frame == 1) ksl::random_set_seed(c, 99);
        if (frame == 1 || frame == again) {
            AsAudio(c, "start_menu_music");
            const Value loop = Get(self, "menu_loop");
            // The handle is kept because the second start puts a new one in menu_loop.
            if (frame == 1) first = loop;
            const double point = ksl::audio_sound_get_track_position(c, loop).real();
            EXPECT_GE(point, 0);
            // The start point is drawn within the loop, so it must lie below the loop's length.
            EXPECT_LT(point, ksl::audio_sound_length(c, loop).real());
            points.push_back(point);
            got.push_back("start gain " + ksl::audio_sound_get_gain(c, loop).str());
        }
        // The fade goes from 0 to 0.5 in 2.5 seconds. At frame 75 about 1233 ms have gone, which
        // gives 0.247 and rounds to 25 hundredths; at frame 150 about 2483 ms give 0.497, or 50.
        if (frame == 1 + Frames(1250) || frame == again)
            got.push_back(std::to_string(bool(ksl::audio_is_playing(c, first))) + " " +
                          std::to_string(std::lround(ksl::audio_sound_get_gain(c, first).real() * 100)));
    });
    // The last entry also shows that a second start leaves the first loop playing when no stop was
    // asked for.
    EXPECT_EQ(got, (std::vector<std::string>{"start gain 0", "1 25", "start gain 0", "1 50"}));
    ASSERT_EQ(points.size(), 2u);
    // The generator runs on between the starts, so the loop does not begin at the same point
    // again.
    EXPECT_NE(points[0], points[1]);
}

TEST_F(AudioObjectTest, TheMenuLoopFadesOutAndItsAlarmStopsItUnlessANewStartCancelsIt)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "started again within the fade" : "stopped");
        // Gives each pass a fresh program and clock. The first TearDown ends the SetUp that the
        // test framework ran, and the last SetUp is ended by the framework.
        TearDown();
        SetUp();
        Place(obj::audio_obj);
        // Stop falls in frame 151, when the fade-in has reached 0.5, and the new start in frame
        // 211, well within the 180 frames of the alarm.
        const int stop = 1 + Frames(2500) + 1, restartAt = stop + 60;
        std::vector<std::string> got;
        Value first, second;
        // The run goes past offset 181, one frame after the alarm ends at 180, since the stop is
        // carried out by the next frame's pass.
        Run(stop + 182, [&](ksl::Frame& c, int frame) {
            const Value self(obj::audio_obj);
            double alarm = 0;
            if (frame == 1) AsAudio(c, "start_menu_music");
            if (frame == 1) first = Get(self, "menu_loop");
            if (frame == stop) AsAudio(c, "stop_menu_music");
            if (restart && frame == restartAt) {
                AsAudio(c, "start_menu_music");
                second = Get(self, "menu_loop");
            }
            // An alarm belongs to self, so it is read as the audio object.
            for (auto _ : ksl::With(c, self)) alarm = ksl::alarm_get(c, 0).real();
            const auto state = [&](const Value& loop) {
                return std::to_string(bool(ksl::audio_is_playing(c, loop))) + " " +
                       std::to_string(std::lround(ksl::audio_sound_get_gain(c, loop).real() * 100));
            };
            // Offset 89 is near the middle of the three-second fade: 1483 ms take 0.5 down to
            // about 0.253. Offset 179 is the last frame before the alarm goes off.
            if (frame == stop || frame == stop + Frames(1500) || frame == stop + 179 || frame == stop + 181)
                got.push_back(std::to_string(frame - stop) + ": alarm " + std::to_string(int(alarm)) + " first " + state(first));
            if (restart && (frame == restartAt || frame == stop + 181))
                got.push_back(std::to_string(frame - stop) + ": second " + std::to_string(bool(ksl::audio_is_playing(c, second))));
        });
        if (!restart) {
            EXPECT_EQ(got, (std::vector<std::string>{"0: alarm 180 first 1 50", "89: alarm 91 first 1 25",
                                                     "179: alarm 1 first 1 0", "181: alarm -1 first 0 0"}));
        } else {
            // The new start cancels the alarm and ends the old loop at once. The second loop still
            // plays at 181, after the frame in which the old alarm would have gone off.
            EXPECT_EQ(got, (std::vector<std::string>{"0: alarm 180 first 1 50", "60: second 1", "89: alarm -1 first 0 0",
                                                     "179: alarm -1 first 0 0", "181: alarm -1 first 0 0", "181: second 1"}));
        }
    }
}

TEST_F(AudioObjectTest, WithoutTheMenuLoopStartAndStopLeaveEveryOtherSoundAlone)
{
    Remove("menu_loop.ogg");
    Place(obj::audio_obj);
    Value other;
    std::vector<std::string> got;
    EXPECT_EQ(Run(200,
                  [&](ksl::Frame& c, int frame) {
                      const Value self(obj::audio_obj);
                      if (frame == 1) {
                          // Some other sound, looped so that it lasts through the run, with its
                          // gain set at once to a value that no menu fade ends on.
                          other = ksl::audio_play_sound(c, Get(self, "fail_stream"), 1, true);
                          ksl::audio_sound_gain(c, other, 0.75, 0);
                          AsAudio(c, "start_menu_music");
                          // menu_loop must stay unset, so there is no handle that a later stop
                          // could use by mistake.
                          got.push_back(bool(ksl::variable_instance_exists(c, self, "menu_loop")) ? Get(self, "menu_loop").str()
                                                                                                : "unset");
                          AsAudio(c, "stop_menu_music");
                      }
                      // Later than the 180 frames that a stop alarm from frame 1 would take, so a
                      // stray stop or fade would have shown by now.
                      if (frame == 200)
                          got.push_back(std::to_string(bool(ksl::audio_is_playing(c, other))) + " " +
                                        ksl::audio_sound_get_gain(c, other).str());
                  }),
              0);
    EXPECT_EQ(got, (std::vector<std::string>{"unset", "1 0.75"}));
}

TEST_F(AudioObjectTest, EveryShippedPackIsListedWithoutAUserFileAndLoadsWithoutErrors)
{
    Place(obj::audio_obj);
    std::vector<std::string> listed, logs;
    Run(1, [&](ksl::Frame& c, int) {
        const Value self(obj::audio_obj);
        Value settings = ksl::array_create(c, 23, 0);
        // Errors are logged only with the sound test on; without it the empty log would prove
        // nothing.
        settings[setting::soundtest] = true;
        Set(Value(obj::game_obj), "user_settings", settings);
        for (const char* mode : music::kModes) {
            const Value list = ksl::ds_map_find_value(c, Get(self, "trackmap"), mode);
            for (int i = 0; i < ksl::ds_list_size(c, list).i32(); ++i) {
                const std::string pack = ksl::ds_list_find_value(c, list, i).str();
                listed.push_back(std::string(mode) + " " + pack);
                // load_song picks its list by the game mode, so the mode has to match the list
                // being walked, with track as the index in it.
                Set(Value(obj::game_obj), "game_mode", mode == std::string("rush") ? 4 : 0);
                Set(self, "track", i);
                // Emptied for each pack, so an entry is put down to the right pack and the limit
                // of the log cannot push one out.
                ksl::ds_list_clear(c, Get(self, "error_log"));
                AsAudio(c, "load_song");
                for (int k = 0; k < ksl::ds_list_size(c, Get(self, "error_log")).i32(); ++k)
                    logs.push_back(pack + ": " + ksl::ds_list_find_value(c, Get(self, "error_log"), k).str());
                // Releases the song before the next load, which would otherwise replace the only
                // handles to its streams.
                AsAudio(c, "cleanup_audio");
            }
        }
    });
    std::vector<std::string> shipped;
    // The expected list comes straight from the shipped file, so the test compares the object's
    // lists with it in order.
    json_object* tracklist = json_object_from_file((programDir + "/data/tracklist.json").c_str());
    for (const char* mode : music::kModes) {
        json_object* list = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(tracklist, mode, &list));
        for (size_t i = 0; i < json_object_array_length(list); ++i)
            shipped.push_back(std::string(mode) + " " + json_object_get_string(json_object_array_get_idx(list, i)));
    }
    // Frees the whole tree, including the lists borrowed from it; the names were copied into
    // strings before.
    json_object_put(tracklist);
    EXPECT_EQ(listed, shipped);
    EXPECT_EQ(shipped.size(), 5u);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(logs.empty()) << logs.front();
    // Reading the lists must not leave a user track list behind.
    EXPECT_FALSE(Exists(saveDir + "user_tracklist.json"));
}

// Loudness of the device's output: the mean absolute sample of the block.
double Loudness(const int16_t* samples, int count)
{
    double sum = 0;
    // Turned into double before the sign is dropped, so -32768 keeps its full size. Samples of 100
    // and -300 give a loudness of 200.
    for (int i = 0; i < count; ++i) sum += std::abs(double(samples[i]));
    // An empty block counts as silence and avoids a division by zero.
    return count ? sum / count : 0;
}

TEST_F(AudioObjectTest, ThroughTheRunnerTheMenuLoopRisesFromSilenceToASteadyLevel)
{
    // The controller makes the audio object on its layer, as the game's does, and starts the
    // menu music; every frame's share of the output is mixed on the test device.
    constexpr int kRate = 44100;
    std::vector<double> loudness;
    int64_t mixed = 0;
    EXPECT_EQ(Run(Frames(4000),
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) {
                          ksl::instance_create_layer(c, 0, 0, "Instances", obj::audio_obj);
                          AsAudio(c, "start_menu_music");
                      }
                      ASSERT_NE(g_InProcessAudioDevice, nullptr);
                      // The share is taken from the running total, so the rounding does not add
                      // up: a frame is worth 735.0147 sample frames, which makes 735 in most
                      // frames and 736 in frame 69.
                      const int64_t due = int64_t(frame) * kFrameMicros * kRate / 1000000;
                      const int frames = int(due - mixed);
                      mixed = due;
                      // A sample frame holds a left and a right sample, so the count is twice the
                      // number of frames.
                      loudness.push_back(Loudness(g_InProcessAudioDevice->Render16(frames), frames * 2));
                  }),
              0);
    // The mean of each half second of the first four.
    std::vector<double> windows(8, 0);
    // 29 frames, so the eight windows use 232 of the 239 frames and the rest is left out.
    const size_t window = size_t(Frames(500));
    ASSERT_GE(loudness.size(), 8 * window);
    // Each value is divided as it is added, so a window ends up as the mean of its 29 frames.
    for (size_t f = 0; f < 8 * window; ++f) windows[f / window] += loudness[f] / double(window);
    EXPECT_LT(loudness.at(0), 1.0);
    // Windows 0, 2 and 4 begin at 0, 1 and 2 seconds, all within the fade-in of 2.5 seconds.
    EXPECT_LT(windows[0], windows[2]);
    EXPECT_LT(windows[2], windows[4]);
    EXPECT_GT(windows[6], 100.0);
    // Both windows lie after the fade, from about 3 to 4 seconds. The wide margin leaves room for
    // the music's own changes in level.
    EXPECT_NEAR(windows[6] / windows[7], 1.0, 0.35);
}

TEST_F(AudioObjectTest, OnSdlsDummyDriverTheMenuLoopPlaysAndFadesInWithoutAnError)
{
    // A smoke run on the machine's own audio path (SDL's dummy driver), which mixes on its own
    // thread at its own pace: the loop plays and fades in as on the test device.
    audiotest::ScopedEnv driver;
    driver.Set("SDL_AUDIODRIVER", "dummy");
    // Takes away the in-process device, so the runner opens a real one through SDL; the check for
    // a null device after the run confirms it. The driver name has to be set before that happens.
    Audio_SetDeviceOpener(nullptr);
    std::vector<std::string> got;
    EXPECT_EQ(Run(Frames(3000),
                  [&](ksl::Frame& c, int frame) {
                      if (frame == 1) {
                          ksl::instance_create_layer(c, 0, 0, "Instances", obj::audio_obj);
                          AsAudio(c, "start_menu_music");
                      }
                      // Looks only at the first frame and at frame 179, about half a second after
                      // the fade-in has ended, so the check does not depend on the pace of SDL's
                      // thread.
                      if (frame == 1 || frame == Frames(3000)) {
                          const Value loop = Get(Value(obj::audio_obj), "menu_loop");
                          got.push_back(std::to_string(bool(ksl::audio_is_playing(c, loop))) + " " +
                                        std::to_string(std::lround(ksl::audio_sound_get_gain(c, loop).real() * 100)) +
                                        " errors " +
                                        ksl::ds_list_size(c, Get(Value(obj::audio_obj), "error_log")).str());
                      }
                  }),
              0);
    EXPECT_EQ(g_InProcessAudioDevice, nullptr);
    EXPECT_EQ(got, (std::vector<std::string>{"1 0 errors 0", "1 50 errors 0"}));
}

}  // namespace
}  // namespace musictest
