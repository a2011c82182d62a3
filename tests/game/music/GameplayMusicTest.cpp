// The gameplay music on the real audio object with fixture packs: the loop chain timed on the
// in-process test device (one worker pass and 735 output frames a step at 60 steps a second),
// the song's sections, the end and exit states, pause and resume, and the game-over sound.
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Thread.h"
#include "runner/Code/ScriptError.h"
#include "tests/TestSupport/InProcessRunner.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/music/MusicGame.h"

// Writes a small music pack into the program's data folder, lets a placed audio object load and
// play it on frame 1, and watches that object from a callback run once per frame. The callback
// collects samples of the object's fields, its log and the mixed output, and most checks compare
// them after the run has ended. Sound moves on only when the callback calls Mix, so from frame 2
// each test mixes exactly once per frame to keep play position and game steps together. Pack has
// to come before Start, because Start loads whatever lies in the folder its track list names.
KSL_VAR(load_song)
KSL_VAR(advance_song_section)
KSL_VAR(Pause)
KSL_VAR(Unpause)

// The board and the menu as far as a pause reaches them: the board's methods do nothing.
KSL_SCRIPT(musictest_board_hold) { return {}; }
// Creates Pause and Unpause as callable methods bound to the instance, so a pause that calls them
// on the board finds something to run. PauseResume puts this object in the place of board_obj.
KSL_OBJECT_EVENT(musictest_board_obj, Create, 0)
{
    c.self()[v::Pause] = c.method(ksl_Script_musictest_board_hold, c.self().get());
    c.self()[v::Unpause] = c.method(ksl_Script_musictest_board_hold, c.self().get());
}
KSL_OBJECT_EVENT(musictest_menu_obj, Create, 0) {}

namespace musictest {
namespace {

namespace fs = std::filesystem;
using ksl::Value;

// One step at 60 steps a second, rounded up from 16666.67. With kRate it gives 16667 * 44100 /
// 1000000 = 735.01, which Mix cuts to 735 frames.
constexpr int64_t kFrameMicros = 16667;
constexpr int64_t kRate = 44100;
constexpr int kRush = 4;

class GameplayMusicTest : public gametest::GameHarness {
protected:
    // The order matters: the fixtures are checked before anything is copied, and the worker is in
    // manual mode before the audio object exists. A failed assertion returns at once and leaves
    // audio at -1, and the test body is then not run.
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
        fixtures = shipped::BuildDir() + "/tests/audiofixtures/";
        const std::string built = shipped::BuildDir() + "/data/audio";
        ASSERT_TRUE(fs::exists(fixtures + "loop_exact.ogg")) << "the audio fixtures are not built";
        ASSERT_TRUE(fs::exists(built + "/fail_sfx.ogg")) << "the game's audio is not built";
        fs::create_directories(programDir + "/data");
        fs::copy(built, programDir + "/data/audio", fs::copy_options::recursive);
        frameMicros = kFrameMicros;
        // In manual mode the worker's passes come from Mix, so the audio made ready depends on the
        // frame count and not on thread timing.
        OggWorker::SetMode(OggWorkerMode::Manual);
        audio = Place(obj::audio_obj);
    }
    void TearDown() override
    {
        // The mode is set on the class and not on an object, so it outlasts the test and has to be
        // put back for the tests that follow in the same process.
        OggWorker::SetMode(OggWorkerMode::Threads);
        GameHarness::TearDown();
    }
    // The pack of the next load: its description and its files as (name, fixture) pairs.
    void Pack(const std::string& description, const std::vector<std::pair<std::string, std::string>>& files,
              const std::string& folder = "pack")
    {
        // The folder must be a name that Start puts in its track lists: "pack" for the standard
        // list, "fast" for the rush list.
        const std::string dir = programDir + "/data/music/" + folder + "/";
        fs::create_directories(dir);
        WriteFile(dir + "data.json", description);
        // A fixture that begins with a slash is taken as a full path, which is how LongLoop
        // reaches a shipped file; any other name is looked up in the fixtures folder. copy_file
        // throws if the target exists, so a name may appear only once per folder.
        for (const auto& [name, fixture] : files) fs::copy_file(fixture[0] == '/' ? fixture : fixtures + fixture, dir + name);
    }
    // As the audio object, with the log kept: the pack loaded (the rush list's "fast" when rush)
    // and, unless only loading, the gameplay music started.
    void Start(ksl::Frame& c, bool rush = false, bool music = true)
    {
        Value settings = ksl::array_create(c, 23, 0);
        settings[setting::soundtest] = true;
        Set(Value(obj::game_obj), "user_settings", settings);
        Set(Value(obj::game_obj), "game_mode", rush ? kRush : 0);
        // Both lists are filled in every run, each with one folder name, so track 0 is valid in
        // either mode and game_mode alone decides which pack is loaded.
        const Value trackmap = ksl::ds_map_create(c), standard = ksl::ds_list_create(c), fast = ksl::ds_list_create(c);
        ksl::ds_list_add(c, standard, "pack");
        ksl::ds_list_add(c, fast, "fast");
        ksl::ds_map_add_list(c, trackmap, "standard", standard);
        ksl::ds_map_add_list(c, trackmap, "rush", fast);
        Set(Value(audio), "trackmap", trackmap);
        Set(Value(audio), "track", 0);
        // The global holds a method value. Taking its index and calling that inside With runs the
        // script with the audio object as self, so the loaded song lands in that object's fields.
        for (auto _ : ksl::With(c, Value(audio))) ksl::call(c, ksl::method_get_index(c, c.global()[v::load_song]));
        if (music) Call(c, "audio_gameplay_start");
    }
    // One step's share of the output: a worker pass, then the frames mixed; answers their loudness.
    double Mix(int64_t micros = kFrameMicros)
    {
        // The pass comes first so that what the worker prepares is there for the frames mixed
        // right after it.
        g_OggAudio.RunPasses();
        // The division drops the fraction. The 16666 microseconds LoseSound uses at 60 steps give
        // 734 frames, and 33333 at 30 steps give 1469.
        const int frames = int(micros * kRate / 1000000);
        const int16_t* samples = g_InProcessAudioDevice->Render16(frames);
        double sum = 0;
        // The output holds two samples per frame, so 735 frames are 1470 values. The result is
        // their mean absolute size, 0 for pure silence, on the scale of 16-bit samples.
        for (int i = 0; i < 2 * frames; ++i) sum += std::abs(double(samples[i]));
        return sum / (2 * frames);
    }
    std::string Log(ksl::Frame& c) { return LogLine(c, Get(Value(audio), "error_log")); }
    std::string fixtures;
    int32_t audio = -1;
};

// One case of a table per run: every run has its one audio object.
class GameplayMusicRow : public GameplayMusicTest, public ::testing::WithParamInterface<int> {};
using LoopChain = GameplayMusicRow;
using SectionSwitch = GameplayMusicRow;
using BrokenChain = GameplayMusicRow;
using EndState = GameplayMusicRow;
using LoseSound = GameplayMusicRow;
using PauseResume = GameplayMusicRow;

// A pack of one loop of 240 bpm and 4 beats (1 s) that follows itself, from the fixture given.
std::string OneLoop(const std::string& audioKey)
{
    // The argument is a raw piece of JSON placed before the bpm key, so it must bring its own
    // trailing comma, as in "audio": "loop.ogg", with a space after. An empty string leaves the
    // audio key out. The length follows from 4 beats * 60 / 240 = 1 s.
    return R"({"loops": {"start": {)" + audioKey + R"("bpm": 240, "length": 4, "next": "start"}}})";
}

// The frames in which a loop started: loop_t jumped back up to the loop's length.
struct Chain {
    std::vector<int> onsets;
    std::vector<Value> instances;  // per onset
    std::vector<double> loudness;  // per frame
    // Stays -1 for rows whose loops have no sound instance, since there is nothing to ask about.
    int stoppedAt = -1;            // the first frame whose step finds the first instance stopped
    bool tailUnderNext = false;    // the first instance sounded 10 frames into the second loop
};

// Each row gives its pack and the expected distance between onsets. For a file of full length or
// longer this is about 60 frames, the musical second. A file of 0.75 s ends after 45 frames and is
// followed one step later, hence 46.
TEST_P(LoopChain, LoopsChainAtTheirMusicalEndWhateverTheirFilesLength)
{
    const struct {
        const char* what;
        std::string description;
        std::vector<std::pair<std::string, std::string>> files;
        int interval;  // frames from one onset to the next
        bool sounds;
        const char* log;
        bool click = false;  // a burst at the file's start and silence after it
    } cases[] = {
        {"a file as long as the loop", OneLoop(R"("audio": "loop.ogg", )"), {{"loop.ogg", "loop_exact.ogg"}}, 59, true, ""},
        {"a file of 0.75 s: the next loop on the step after it stops", OneLoop(R"("audio": "loop.ogg", )"),
         {{"loop.ogg", "loop_short.ogg"}}, 46, true, ""},
        {"a file with a 0.5 s tail", OneLoop(R"("audio": "loop.ogg", )"), {{"loop.ogg", "loop_tail.ogg"}}, 59, true, ""},
        {"a loop without audio is silent for its length", OneLoop(""), {}, 60, false,
         "Missing loop next"},
        {"a loop whose file is missing is silent for its length", OneLoop(R"("audio": "gone.ogg", )"), {}, 60, false,
         "Missing file gone.ogg"},
        {"a file that clicks at its start: the onsets heard", OneLoop(R"("audio": "loop.ogg", )"),
         {{"loop.ogg", "loop_click.ogg"}}, 59, true, "", true},
    };
    const auto& row = cases[GetParam()];
    SCOPED_TRACE(row.what);
    Pack(row.description, row.files);
    Chain chain;
    std::string log;
    double lastLoopT = 0;
    // Frame 1 loads and frame 2 is the first step of the song. Ten loops of 60 frames and 30 spare
    // frames leave room for the eleven onsets needed to measure ten intervals.
    EXPECT_EQ(Run(2 + 10 * 60 + 30,
                  [&](ksl::Frame& c, int frame) {
                      const Value self(audio);
                      if (frame == 1) {
                          Start(c);
                          return;
                      }
                      const double loopT = Get(self, "loop_t").real();
                      // loop_t counts down while a loop runs, so a rise means that a new loop has
                      // begun. Frame 2 counts as an onset whatever loop_t holds, which also
                      // guarantees that instances is not empty when front() is read below.
                      if (frame == 2 || loopT > lastLoopT) {
                          chain.onsets.push_back(frame);
                          chain.instances.push_back(Get(self, "current_loop_playing"));
                      }
                      lastLoopT = loopT;
                      chain.loudness.push_back(Mix());
                      const Value first = chain.instances.front();
                      if (!first.isUndefined() && chain.stoppedAt < 0 && !bool(ksl::audio_is_playing(c, first)))
                          chain.stoppedAt = frame;
                      // The tail lasts 0.5 s, or 30 frames, past the musical end. Ten frames into
                      // the second loop the first instance must therefore still sound, which shows
                      // that the chain overlaps loops and does not cut them.
                      if (chain.onsets.size() == 2 && frame == chain.onsets[1] + 10 && !first.isUndefined())
                          chain.tailUnderNext = bool(ksl::audio_is_playing(c, first));
                      if (frame == 2) log = Log(c);
                  }),
              0);
    ASSERT_GE(chain.onsets.size(), 11u);
    EXPECT_EQ(chain.onsets[0], 2) << "the song's first step starts its first loop";
    for (size_t i = 1; i <= 10; ++i) {
        // Within 2 frames of the previous loop's musical end, each measured from its own start.
        EXPECT_NEAR(chain.onsets[i] - chain.onsets[i - 1], row.interval, 2) << "onset " << i;
        // A loop without audio and a loop whose file is missing both keep their place in the chain
        // but leave the instance undefined.
        EXPECT_EQ(chain.instances[i].isUndefined(), !row.sounds);
    }
    if (row.interval == 46) {
        // The step that first finds the file stopped starts the next loop.
        EXPECT_EQ(chain.onsets[1], chain.stoppedAt);
    }
    if (!row.files.empty() && row.files[0].second == "loop_tail.ogg") {
        EXPECT_TRUE(chain.tailUnderNext);
    }
    double loudest = 0;
    int silentRun = 0, longestGap = 0;
    // Index 0 is frame 2, because frame 1 is not mixed, so starting at 5 leaves out frames 2 to 6.
    // A frame with a mean under 1 counts as silent, and longestGap holds the longest unbroken run
    // of them.
    for (size_t f = 5; f < chain.loudness.size(); ++f) {
        loudest = std::max(loudest, chain.loudness[f]);
        silentRun = chain.loudness[f] < 1 ? silentRun + 1 : 0;
        longestGap = std::max(longestGap, silentRun);
    }
    if (row.click) {
        // Onsets as heard: a frame loud after a quiet one. Each lies within 2 frames of the
        // previous loop's musical end, measured from where that loop was heard to start.
        std::vector<size_t> heard;
        // The two thresholds leave a band between 1 and 100 that is neither quiet nor loud. A
        // burst that spreads over two frames is counted once, because its second frame does not
        // follow a quiet one.
        for (size_t f = 0; f < chain.loudness.size(); ++f)
            if (chain.loudness[f] > 100 && (f == 0 || chain.loudness[f - 1] < 1)) heard.push_back(f);
        ASSERT_GE(heard.size(), 11u);
        EXPECT_EQ(heard[0], 0u) << "heard on the song's first step";
        for (size_t i = 1; i <= 10; ++i) EXPECT_NEAR(double(heard[i] - heard[i - 1]), row.interval, 2) << "heard " << i;
    } else if (row.sounds) {
        EXPECT_GT(loudest, 100.0);
        // The short file is left out of this check, since it ends before its loop's musical length
        // is over and the next loop waits for a step to notice.
        if (row.interval != 46) {
            EXPECT_LE(longestGap, 3) << "no gap over 50 ms between loops";
        }
    } else {
        EXPECT_EQ(loudest, 0.0);
    }
    EXPECT_EQ(log, row.log);
}

// Four loops of 1 s each following itself; "end" only when asked.
std::string Song(bool end, const std::string& mode = "standard")
{
    std::string loops;
    for (const char* name : {"start", "middle", "outro"})
        loops += std::string(loops.empty() ? "" : ", ") + "\"" + name + R"(": {"audio": ")" + name +
                 R"(.ogg", "bpm": 240, "length": 4, "next": ")" + name + "\"}";
    if (end) loops += R"(, "end": {"audio": "end.ogg", "bpm": 240, "length": 4})";
    return R"({"info": {"mode": ")" + mode + R"("}, "gain": {"loop": 0.5}, "loops": {)" + loops + "}}";
}
// end.ogg is copied even for a song described without an end, so in that case it is the
// description that lacks the end and not the folder. Its fixture is the one with a tail.
const std::vector<std::pair<std::string, std::string>> kSongFiles = {
    {"start.ogg", "loop_exact.ogg"}, {"middle.ogg", "loop_exact.ogg"}, {"outro.ogg", "loop_exact.ogg"}, {"end.ogg", "loop_tail.ogg"}};

// Each entry is the section number and the name of the next loop. In a standard pack the calls
// move both, while in a rush pack the number still climbs to 2 but the next loop stays "start".
TEST_P(SectionSwitch, SectionsRedirectOnlyTheNextLoop)
{
    const bool rush = GetParam() == 1;
    SCOPED_TRACE(rush ? "a rush pack" : "a standard pack");
    Pack(Song(true, rush ? "rush" : "standard"), kSongFiles, rush ? "fast" : "pack");
    std::vector<std::string> got;
    Run(70, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c, rush);
        if (frame == 5) {
            // Two calls before the chain is due skip "middle"; a third at the last section
            // changes nothing.
            for (int i = 0; i < 3; ++i) {
                Call(c, "advance_song_section");
                got.push_back(Get(self, "song_section").str() + " " + Get(self, "next_loop_name").str());
            }
            // The calls change what comes next and leave the running loop alone, so the current
            // name is still "start" here.
            got.push_back(Get(self, "current_loop_name").str());
        }
        // The first loop began on frame 2 and lasts about 60 frames, so frame 66 lies inside the
        // second one. That loop is already "outro", and its own next is "outro" again.
        if (frame == 66) got.push_back(Get(self, "current_loop_name").str() + " " + Get(self, "next_loop_name").str());
        if (frame > 1) Mix();
    });
    if (!rush) {
        EXPECT_EQ(got, (std::vector<std::string>{"1 middle", "2 outro", "2 outro", "start", "outro outro"}));
    } else {
        EXPECT_EQ(got, (std::vector<std::string>{"1 start", "2 start", "2 start", "start", "start start"}));
    }
}

TEST_P(BrokenChain, AChainWithoutItsNextLoopOrTimingLogsAndPlaysTheLastFileOut)
{
    const struct {
        const char* what;
        const char* loop;
        int logPerStep;  // once due, on every step
        const char* startLog;
    } cases[] = {
        {"no next", R"("audio": "a.ogg", "bpm": 240, "length": 4)", 2, "Missing loop next | Missing loop next"},
        {"a next that names no loop", R"("audio": "a.ogg", "bpm": 240, "length": 4, "next": "gone")", 2,
         "Missing loop next | Missing loop next"},
        {"no bpm", R"("audio": "a.ogg", "length": 2, "next": "start")", 0, "Missing bpm"},
        {"no length", R"("audio": "a.ogg", "bpm": 960, "next": "start")", 0, "Missing length"},
    };
    const auto& row = cases[GetParam()];
    SCOPED_TRACE(row.what);
    Pack(std::string(R"({"loops": {"start": {)") + row.loop + "}}}", {{"a.ogg", "loop_exact.ogg"}});
    std::vector<int> sizes;
    std::string atStart, due;
    Value first;
    bool playedOut = false;
    Run(66, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c);
        // Empties what loading has logged, so that atStart holds only what the song's first step
        // adds.
        if (frame == 1) ksl::ds_list_clear(c, Get(self, "error_log"));
        if (frame == 2) first = Get(self, "current_loop_playing");
        if (frame == 2) atStart = Log(c);
        if (frame > 1) Mix();
        // The loop started on frame 2 and is due 60 frames later, so sampling starts at frame 62,
        // when the chain has nothing to go on with.
        if (frame >= 62) sizes.push_back(ksl::ds_list_size(c, Get(self, "error_log")).i32());
        // The file of 1 s has run out by now, so an unchanged instance shows that no other loop
        // was started in its place.
        if (frame == 65) playedOut = bool(Get(self, "current_loop_playing") == first);
    });
    if (row.logPerStep > 0) {
        EXPECT_EQ(atStart, "");
        ASSERT_GE(sizes.size(), 3u);
        // Compares frames 63 and 64, past the first due frame, so it measures the steady growth of
        // the log: two entries per step.
        EXPECT_EQ(sizes[2] - sizes[1], row.logPerStep);
        EXPECT_TRUE(playedOut) << "the last loop is not replaced";
    } else {
        // Logged at the start of every loop, the first by the song's first step.
        EXPECT_EQ(atStart, std::string(row.startLog));
    }
}

// Each row's result is one line of text put together on frames 6 and 13 and compared whole, so a
// missing part counts as much as a wrong one. State 4 is set on frame 5 and must be back at 0 one
// frame later.
TEST_P(EndState, TheEndStateFadesTheLoopAndPlaysTheEndOnce)
{
    const struct {
        const char* what;
        bool end;
        const char* mode;
        const char* want;
    } cases[] = {
        {"a song with its end", true, "standard", "state int64 0 | end keyed 1 | end playing 1 at 0.50 | old gain 0 | log "},
        {"a song without an end", false, "standard", "state int64 0 | end keyed 0 | old gain 0 | log Missing loop end"},
        {"a rush pack plays its loop on", true, "rush", "state int64 0 | end keyed 0 | old playing at 1 | log "},
    };
    const auto& row = cases[GetParam()];
    SCOPED_TRACE(row.what);
    const bool rush = row.mode == std::string("rush");
    Pack(Song(row.end, row.mode), kSongFiles, rush ? "fast" : "pack");
    std::string got;
    Value old;
    Run(20, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c, rush);
        if (frame > 1) Mix();
        if (frame == 5) {
            old = Get(self, "current_loop_playing");
            // Start and the first steps may have logged already; from here on the log belongs to
            // the end state alone.
            ksl::ds_list_clear(c, Get(self, "error_log"));
            Set(self, "state", Value::Int64(4));
        }
        if (frame == 6) {
            got = "state " + ksl::CallNamed<"typeof">(c, Get(self, "state")).str() + " " + Get(self, "state").str();
            got += " | end keyed " + std::to_string(bool(ksl::ds_map_exists(c, Get(self, "audio_stream"), "end")));
            const Value now = Get(self, "current_loop_playing");
            // The playing part is added only when the instance has changed. Its absence is what
            // shows that a song without an end, or a rush pack, started nothing new.
            if (!bool(now == old))
                got += " | end playing " + std::to_string(bool(ksl::audio_is_playing(c, now))) + " at " +
                       ksl::audio_sound_get_gain(c, ksl::ds_map_find_value(c, Get(self, "audio_stream"), "end")).str();
        }
        // Eight frames after the state was set the fade must have reached 0, so the old loop is
        // read only now and not along with the rest on frame 6.
        if (frame == 6 + 7) {
            const double gain = ksl::audio_sound_get_gain(c, old).real();
            got += rush ? " | old playing at " + ksl::audio_sound_get_gain(c, old).str() : " | old gain " + Value(gain).str();
            got += " | log " + Log(c);
        }
    });
    EXPECT_EQ(got, row.want);
}

// The map handles are saved before the state is set, because the object's own fields are undefined
// afterwards. In the result "00" stands for the two ds_exists answers on those saved handles.
TEST_F(GameplayMusicTest, TheExitStateFreesTheSong)
{
    Pack(Song(true), kSongFiles);
    std::string got;
    Value streams, data;
    Run(10, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c);
        if (frame > 1) Mix();
        if (frame == 5) {
            streams = Get(self, "audio_stream");
            data = Get(self, "music_data");
            Set(self, "state", Value::Int64(5));
        }
        if (frame == 6)
            got = Get(self, "state").str() + " " + std::to_string(bool(ksl::ds_exists(c, streams, music::kDsTypeMap))) +
                  std::to_string(bool(ksl::ds_exists(c, data, music::kDsTypeMap))) + " " +
                  Get(self, "audio_stream").str() + " " + Get(self, "music_data").str() + " " +
                  Get(self, "current_loop_playing").str();
    });
    EXPECT_EQ(got, "0 00 undefined undefined undefined");
}

// A shipped pack's 8 s loop, long enough to follow a five-second slide.
std::string LongLoop() { return shipped::BuildDir() + "/data/music/glass_garden/start.ogg"; }
// 16 beats at 120 bpm last 8 s, so no new loop replaces the instance whose pitch and gain
// LoseSound follows.
const std::string kLongLoop = R"({"loops": {"start": {"audio": "long.ogg", "bpm": 120, "length": 16, "next": "start"}}})";

// Runs the same loss at 60 and at 30 steps a second with the limits given in seconds, so a slide
// that counted steps instead of time would fail one of the rows.
TEST_P(LoseSound, TheLostGamesLoopSlidesDownAndFadesUnderTheLoseSound)
{
    const int rate = GetParam() == 0 ? 60 : 30;
    SCOPED_TRACE(std::to_string(rate) + " steps a second");
    // Set before Run, and handed to Mix as well, so that the game's clock and the sound advance by
    // the same amount per frame.
    frameMicros = 1000000 / rate;
    Pack(kLongLoop, {{"long.ogg", LongLoop()}});
    const int lostAt = 10, frames = lostAt + 6 * rate;
    struct Sample {
        double t, pitch;
    };
    std::vector<Sample> slide;
    int endedAt = -1;
    std::string gainAfter, state;
    Value loop;
    double loseLength = 0;
    int loseEndedAt = -1;
    Run(frames, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c);
        if (frame > 1) Mix(frameMicros);
        if (frame == lostAt) {
            loop = Get(self, "current_loop_playing");
            Set(self, "state", Value::Int64(3));
        }
        // The state is set on frame 10 and acted on in the next step, so nothing about the slide
        // is read before frame 11.
        if (frame <= lostAt) return;
        const bool exists = bool(ksl::instance_exists(c, obj::lose_sfx_obj));
        if (exists) slide.push_back({Get(Value(obj::lose_sfx_obj), "t").real(), ksl::audio_sound_get_pitch(c, loop).real()});
        if (!exists && endedAt < 0) endedAt = frame;
        const Value fail = Get(self, "fail_stream");
        if (frame == lostAt + 1) {
            state = Get(self, "state").str();
            loseLength = ksl::audio_sound_length(c, fail).real();
        }
        if (loseEndedAt < 0 && !bool(ksl::audio_is_playing(c, fail))) loseEndedAt = frame;
        // Three steps after the five seconds are over, frame 313 at 60 steps or 163 at 30, the
        // loop must be silent.
        if (frame - lostAt == 5 * rate + 3) gainAfter = ksl::audio_sound_get_gain(c, loop).str();
    });
    ASSERT_FALSE(slide.empty());
    // Takes the first sample at or after the time asked for. The tolerance accepts a t that
    // rounding leaves just short of it, and -1 for no such sample fails every check below.
    auto pitchAt = [&](double t) {
        for (const Sample& s : slide)
            if (s.t >= t - 1e-3) return s.pitch;
        return -1.0;
    };
    EXPECT_NEAR(pitchAt(1), 0.75, 1e-3);
    EXPECT_NEAR(pitchAt(2), 0.5, 1e-3);
    // The pitch falls by 0.25 a second, 0.75 at 1 s and 0.5 at 2 s, which would reach 0 at 4 s. It
    // is expected to stay at about 0.0039 instead, from there to the end of the slide.
    EXPECT_NEAR(pitchAt(3.99), 0.0039, 1e-4);
    EXPECT_NEAR(pitchAt(4.9), 0.0039, 1e-4);
    // Destroyed in the step where t first reaches 5: the last one seen is just below.
    EXPECT_LT(slide.back().t, 5.0);
    // Allows one and a half steps below 5: 4.975 at 60 steps a second and 4.95 at 30.
    EXPECT_GT(slide.back().t, 5.0 - 1.5 / rate);
    EXPECT_EQ(gainAfter, "0");
    EXPECT_EQ(state, "0");
    // The lose sound plays in full, from the lose state's step.
    EXPECT_GT(loseLength, 0.5);
    EXPECT_GE(double(loseEndedAt - lostAt) / rate, loseLength);
    // The end is seen only once per frame, so up to four steps of delay are allowed, about 0.07 s
    // at 60 steps.
    EXPECT_LE(double(loseEndedAt - lostAt) / rate, loseLength + 4.0 / rate);
}

TEST_F(GameplayMusicTest, ALossAfterTheLoopStoppedGivesOnlyTheLoseSound)
{
    Pack(OneLoop(R"("audio": "loop.ogg", )"), {{"loop.ogg", "loop_exact.ogg"}});
    int seen = 0;
    bool losePlaying = false;
    Run(20, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c);
        if (frame > 1) Mix();
        if (frame == 5) {
            // The loop is stopped before the loss is set, so the sliding object finds no playing
            // sound to follow.
            ksl::audio_stop_sound(c, Get(self, "current_loop_playing"));
            Set(self, "state", Value::Int64(3));
        }
        // Counts the frames on which the object exists; one is allowed because it may still be
        // there on the frame that created it.
        if (frame > 5) seen += bool(ksl::instance_exists(c, obj::lose_sfx_obj));
        if (frame == 8) losePlaying = bool(ksl::audio_is_playing(c, Get(self, "fail_stream")));
    });
    EXPECT_LE(seen, 1) << "the object ends on its first step";
    EXPECT_TRUE(losePlaying);
}

TEST_P(PauseResume, PauseAndResumeKeepTheChainsTime)
{
    const struct {
        const char* what;
        std::string description;
        std::vector<std::pair<std::string, std::string>> files;
        bool sounds;
    } cases[] = {
        {"a loop with its file", kLongLoop, {{"long.ogg", LongLoop()}}, true},
        {"a loop without audio", R"({"loops": {"start": {"bpm": 120, "length": 16, "next": "start"}}})", {}, false},
        {"a loop whose file is missing", R"({"loops": {"start": {"audio": "gone.ogg", "bpm": 120, "length": 16, "next": "start"}}})",
         {}, false},
    };
    const auto& row = cases[GetParam()];
    SCOPED_TRACE(row.what);
    Pack(row.description, row.files);
    // Both objects are placed under the names the game knows and then replaced by the plain ones
    // defined above, so pausing reaches instances that do nothing.
    Place(obj::board_obj);
    Substitute(obj::board_obj, "musictest_board_obj");
    Place(obj::menu_obj);
    Substitute(obj::menu_obj, "musictest_menu_obj");
    // Paused 3.2 s into the first loop for 2 s of real time.
    const int pauseAt = 2 + 192, resumeAt = pauseAt + 120;
    int secondOnset = -1;
    std::string resumed;
    double lastLoopT = 0;
    Run(resumeAt + 9 * 60, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) {
            Start(c);
            Set(Value(obj::game_obj), "state", 7);
            Set(Value(obj::game_obj), "last_time", 0);
        }
        if (frame > 1) Mix();
        if (frame == pauseAt) Call(c, "pause_gameplay");
        if (frame == resumeAt) {
            Call(c, "unpause_gameplay");
            const Value sound = Get(self, "current_loop_playing");
            // The position is kept in tenths of a second, so 3.2 s reads "32" and a difference of
            // a frame or so does not matter. "none" stands for a loop without an instance.
            resumed = sound.isUndefined() ? "none"
                                          : std::to_string(std::lround(ksl::audio_sound_get_track_position(c, sound).real() * 10));
        }
        // The gain is read seven frames after the resume, when the sound must be back at its full
        // level.
        if (frame == resumeAt + 7 && row.sounds)
            resumed += " gain " + ksl::audio_sound_get_gain(c, Get(self, "current_loop_playing")).str();
        const double loopT = Get(self, "loop_t").real();
        // Only a clear jump after the resume counts as the next loop. The margin of 1 keeps out a
        // small rise of loop_t that is not a new loop.
        if (frame > resumeAt && loopT > lastLoopT + 1 && secondOnset < 0) secondOnset = frame;
        lastLoopT = loopT;
    });
    if (row.sounds) {
        EXPECT_EQ(resumed, "32 gain 1");
        // The loop's remaining 4.8 s of play time after the resume.
        EXPECT_NEAR(secondOnset - resumeAt, 288, 3);
    } else {
        EXPECT_EQ(resumed, "none");
        // One musical length of play time after the resume.
        EXPECT_NEAR(secondOnset - resumeAt, 480, 3);
    }
}

// The pack is copied under the name "pack" so that Start finds it like a fixture pack. The run
// takes 40 s: a section change is asked for at 10 s and at 20 s, and the end state at 30 s.
TEST_F(GameplayMusicTest, AShippedPackPlaysItsSectionsToTheEndWithoutGaps)
{
    const std::string shippedPack = shipped::BuildDir() + "/data/music/glass_garden";
    fs::create_directories(programDir + "/data/music");
    fs::copy(shippedPack, programDir + "/data/music/pack", fs::copy_options::recursive);
    constexpr int kSecond = 60;
    std::vector<std::string> sections;
    std::vector<double> loudness;
    std::string log;
    Run(40 * kSecond, [&](ksl::Frame& c, int frame) {
        const Value self(audio);
        if (frame == 1) Start(c);
        if (frame == 10 * kSecond || frame == 20 * kSecond) Call(c, "advance_song_section");
        if (frame == 30 * kSecond) Set(self, "state", Value::Int64(4));
        if (frame == 1) return;
        loudness.push_back(Mix());
        const std::string name = Get(self, "current_loop_name").str();
        // A name is added only when it differs from the last one, so repeats of a loop leave a
        // single entry and the list shows the order of the sections.
        if (sections.empty() || sections.back() != name) sections.push_back(name);
        if (frame == 40 * kSecond) log = Log(c);
    });
    EXPECT_EQ(sections, (std::vector<std::string>{"start", "middle", "outro", "end"}));
    EXPECT_EQ(log, "");
    // From the first loop's start to the end loop: no silence over 50 ms (3 steps).
    int silentRun = 0, longestGap = 0;
    // Stops at 32 s, two seconds after the end was asked for, so silence after the end loop has
    // played out is not counted as a gap.
    for (size_t f = 5; f < size_t(32 * kSecond); ++f) {
        silentRun = loudness[f] < 1 ? silentRun + 1 : 0;
        longestGap = std::max(longestGap, silentRun);
    }
    EXPECT_LE(longestGap, 3);
}

// Each range must match the number of rows in its test, because the parameter indexes the table
// without a check. A new row is not run until its range grows. In SectionSwitch and LoseSound the
// parameter picks one of two settings instead.
INSTANTIATE_TEST_SUITE_P(Rows, LoopChain, ::testing::Range(0, 6));
INSTANTIATE_TEST_SUITE_P(Rows, SectionSwitch, ::testing::Range(0, 2));
INSTANTIATE_TEST_SUITE_P(Rows, BrokenChain, ::testing::Range(0, 4));
INSTANTIATE_TEST_SUITE_P(Rows, EndState, ::testing::Range(0, 3));
INSTANTIATE_TEST_SUITE_P(Rows, LoseSound, ::testing::Range(0, 2));
INSTANTIATE_TEST_SUITE_P(Rows, PauseResume, ::testing::Range(0, 3));

}  // namespace
}  // namespace musictest
