// The gameplay sound effects on the real audio object with a fixture pack (streams registered,
// never decoded, audio_play_sound recorded): the step of the progression that is sounding, the
// file of each effect's group, what a pack lacks, and the gains drawn.
#include <map>
#include <string>
#include <vector>

#include "tests/game/music/MusicGame.h"

// Checks which pack file each effect call starts, what it logs when the pack has none, and which
// gain it sets. The fixture writes the pack, Load runs load_song on the placed audio object, and
// the tests then set current_loop and loop_t by hand to choose a step before calling an effect.
// Both replace audio_play_sound; the first test turns the recorded stream ids back into file names
// through Files, the second reads the gain from the stream itself. Load has to come first, since
// the tests look up the loop and audio_stream maps of the loaded song.
KSL_VAR(load_song)

namespace musictest {
namespace {

using ksl::Value;
using gametest::Recorder;

// An 8 s loop of four steps. Step 0 and 3 name complete groups; step 1 the worked example's
// move group of four and a clear group of two; step 2 what a pack may lack.
constexpr const char* kPack = R"({
  "gain": {"move": 0.5, "drop": 0.25, "clear": 0.75, "combo": 0.125},
  "loops": {"start": {"audio": "loop.ogg", "bpm": 120, "length": 16, "progression": "four"},
            "lost": {"progression": "none"}, "empty": {"progression": "empty"}, "odd": {"progression": "odd"}},
  "progressions": {"four": [["d0", "m1", "c5", "k3"], ["d1", "m4", "c2", "k3"], ["nodrop", "m0", "c0", "nok"],
                            ["d1", "m4", "c5", "k3"]],
                   "empty": [], "odd": [["d0", "m1"]]},
  "drop_groups": {"d0": "d0.ogg", "d1": "d1.ogg"},
  "move_groups": {"m1": ["m1_0.ogg"], "m4": ["m4_0.ogg", "m4_1.ogg", "m4_2.ogg", "m4_3.ogg"], "m0": []},
  "clear_groups": {"c5": ["c5_0.ogg", "c5_1.ogg", "c5_2.ogg", "c5_3.ogg", "c5_4.ogg"], "c2": ["c2_0.ogg", "c2_1.ogg"],
                   "c0": []},
  "combo_groups": {"k3": ["k3_0.ogg", "k3_1.ogg", "k3_2.ogg"]}
})";

// Load, Files and TakeLog all reach the audio object through the instance id that SetUp stores in
// audio.
class SoundEffectsTest : public MusicTest {
protected:
    void SetUp() override
    {
        // The real audio object, not the sound-pack tests' stand-in.
        GameHarness::SetUp();
        PlaceLightController();
        audio = Place(obj::audio_obj);
        const std::string dir = Music("pack/");
        WriteFile(dir + "data.json", kPack);
        // Every audio file kPack names has to exist here, so that only the gaps built into the
        // JSON, such as the group nok or the empty m0, count as missing.
        for (const char* file : {"loop.ogg", "d0.ogg", "d1.ogg", "m1_0.ogg", "m4_0.ogg", "m4_1.ogg", "m4_2.ogg", "m4_3.ogg",
                                 "c5_0.ogg", "c5_1.ogg", "c5_2.ogg", "c5_3.ogg", "c5_4.ogg", "c2_0.ogg", "c2_1.ogg",
                                 "k3_0.ogg", "k3_1.ogg", "k3_2.ogg"})
            WriteFile(dir + file, "not decoded");
    }
    // The pack loaded as the audio object, the log cleared.
    void Load(ksl::Frame& c)
    {
        // Takes the place of discovery: a track map with the one pack folder under standard and an
        // empty rush list, so that track 0 is this pack.
        const Value trackmap = ksl::ds_map_create(c), standard = ksl::ds_list_create(c);
        ksl::ds_list_add(c, standard, "pack");
        ksl::ds_map_add_list(c, trackmap, "standard", standard);
        ksl::ds_map_add_list(c, trackmap, "rush", ksl::ds_list_create(c));
        Set(Value(audio), "trackmap", trackmap);
        Set(Value(audio), "track", 0);
        // load_song is held as a method value. Calling its index inside With makes the audio
        // instance self, so the song's fields land there.
        for (auto _ : ksl::With(c, Value(audio))) ksl::call(c, ksl::method_get_index(c, c.global()[v::load_song]));
        // Lines logged while loading would otherwise turn up in the first row's TakeLog.
        ksl::ds_list_clear(c, Get(Value(audio), "error_log"));
    }
    // The file each stream plays, by the stream's printed id.
    std::map<std::string, std::string> Files(ksl::Frame& c)
    {
        // audio_stream leads from file to stream, but the recorder only sees the stream, so the
        // map is turned round. Two files sharing one stream would leave only the later one.
        std::map<std::string, std::string> out;
        const Value streams = Get(Value(audio), "audio_stream");
        for (Value key = ksl::ds_map_find_first(c, streams); !key.isUndefined(); key = ksl::ds_map_find_next(c, streams, key))
            out[ksl::ds_map_find_value(c, streams, key).str()] = key.str();
        return out;
    }
    // The log as one line, and then cleared.
    std::string TakeLog(ksl::Frame& c)
    {
        // This is the handle of the live list, not a copy, so the line has to be built before the
        // clear.
        const Value log = Get(Value(audio), "error_log");
        const std::string out = LogLine(c, log);
        ksl::ds_list_clear(c, log);
        return out;
    }
};

TEST_F(SoundEffectsTest, EachEffectPlaysTheFileOfTheStepSoundingOrLogsWhatIsMissing)
{
    // loop_t counts down, so the position is 8 - left, and 16 beats at 120 bpm make four steps of
    // 2 s. Left 5.7 is 2.3 s in: step 1, group m4, and 0.3 of the current second gives index
    // floor(0.3 * 4) = 1. Left 3.0 is 5 s in: step 2, whose groups are absent or empty. A level
    // past the group's end takes its last file: level 2 of c2, which has two, gives c2_1.
    const struct {
        const char* loop;
        // At 0.0 and -0.01 the loop has run out, yet a file is still expected. Steps 0 and 3 both
        // name c5, so these rows do not tell wrapping round from staying on the last step.
        double left;  // loop_t of the 8 s loop
        const char* effect;
        int arg;      // level or tier; -1 for none
        const char* want;  // the file played, or "log: ..."
    } cases[] = {
        // The worked example: 2.3 s passed is step 1 and 0.3 of its second: the second of four.
        {"start", 5.7, "play_move_audio", -1, "m4_1.ogg"},
        {"start", 5.0, "play_move_audio", -1, "m4_0.ogg"},
        {"start", 8.0, "play_drop_audio", -1, "d0.ogg"},
        {"start", 8.0, "play_move_audio", -1, "m1_0.ogg"},
        {"start", 0.0, "play_clear_audio", 0, "c5_0.ogg"},
        {"start", -0.01, "play_clear_audio", 1, "c5_1.ogg"},
        {"start", 7.0, "play_clear_audio", 2, "c5_2.ogg"},
        {"start", 5.0, "play_clear_audio", 2, "c2_1.ogg"},
        {"start", 5.0, "play_combo_audio", 2, "k3_2.ogg"},
        {"start", 3.0, "play_clear_audio", 0, "log: Missing audio clear"},
        {"start", 3.0, "play_drop_audio", -1, "log: Missing audio nodrop"},
        {"start", 3.0, "play_combo_audio", 0, "log: Missing audio combo"},
        {"start", 3.0, "play_move_audio", -1, "log: Missing audio move"},
        {"lost", 3.0, "play_move_audio", -1, "log: Missing progression none"},
        {"lost", 3.0, "play_drop_audio", -1, "log: Missing progression none"},
        {"lost", 3.0, "play_clear_audio", 0, "log: Missing progression none"},
        {"lost", 3.0, "play_combo_audio", 0, "log: Missing progression none"},
        {"empty", 3.0, "play_drop_audio", -1, "log: Missing progression empty"},
        {"odd", 3.0, "play_drop_audio", -1, "log: Missing progression odd"},
    };
    Recorder& play = ReplaceBuiltin("audio_play_sound");
    RunOnce([&](ksl::Frame& c) {
        Load(c);
        const std::map<std::string, std::string> files = Files(c);
        const Value self(audio);
        const Value loops = Get(self, "loop");
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(row.effect) + " at " + std::to_string(row.left) + " in " + row.loop);
            Set(self, "current_loop", ksl::ds_map_find_value(c, loops, row.loop));
            Set(self, "loop_t", row.left);
            play.calls.clear();
            if (row.arg < 0) Call(c, row.effect);
            else Call(c, row.effect, row.arg);
            const std::string log = TakeLog(c);
            // Log and plays are joined into one string, so a row fails when an effect both logs
            // and plays, plays twice, or does neither. A stream unknown to Files makes files.at
            // throw.
            std::string got = log.empty() ? "" : "log: " + log;
            for (const auto& call : play.calls) {
                got += (got.empty() ? "" : " + ") + files.at(call.args.at(0));
                EXPECT_EQ(call.args.at(1), "1");
                EXPECT_EQ(call.args.at(2), "0");
            }
            EXPECT_EQ(got, row.want);
        }
        // With no song loaded nothing plays or logs.
        Set(self, "current_loop", Value());
        play.calls.clear();
        for (const char* effect : {"play_move_audio", "play_drop_audio"}) Call(c, effect);
        for (const char* effect : {"play_clear_audio", "play_combo_audio"}) Call(c, effect, 0);
        EXPECT_TRUE(play.calls.empty());
        EXPECT_EQ(TakeLog(c), "");
    });
}

TEST_F(SoundEffectsTest, TheGainSetOnTheStreamLiesInTheKindsRange)
{
    // The gain has to lie from low * kind up to, but not including, kind: for move from 0.6 * 0.5
    // = 0.3 to below 0.5. The kind column repeats the gain map of kPack, so the two change
    // together.
    const struct {
        const char* effect;
        double left;
        const char* file;
        double low, kind;
    } cases[] = {
        {"play_move_audio", 8.0, "m1_0.ogg", 0.6, 0.5},
        {"play_drop_audio", 8.0, "d0.ogg", 0.8, 0.25},
        {"play_clear_audio", 8.0, "c5_0.ogg", 0.8, 0.75},
        {"play_combo_audio", 8.0, "k3_0.ogg", 0.9, 0.125},
    };
    ReplaceBuiltin("audio_play_sound");
    RunOnce([&](ksl::Frame& c) {
        Load(c);
        const Value self(audio);
        Set(self, "current_loop", ksl::ds_map_find_value(c, Get(self, "loop"), "start"));
        // With a fixed seed the random draws repeat from run to run, so the checks on the range's
        // ends cannot pass once and fail the next time.
        ksl::random_set_seed(c, 4711);
        for (const auto& row : cases) {
            SCOPED_TRACE(row.effect);
            const Value stream = ksl::ds_map_find_value(c, Get(self, "audio_stream"), row.file);
            // Both start outside the possible gains, so the first draw replaces them.
            double lowest = 2, highest = 0;
            for (int i = 0; i < 1000; ++i) {
                Set(self, "loop_t", row.left);
                if (row.effect == std::string("play_clear_audio") || row.effect == std::string("play_combo_audio"))
                    Call(c, row.effect, 0);
                else
                    Call(c, row.effect);
                const double gain = ksl::audio_sound_get_gain(c, stream).real();
                lowest = std::min(lowest, gain);
                highest = std::max(highest, gain);
            }
            EXPECT_GE(lowest, row.low * row.kind - 1e-9);
            EXPECT_LT(highest, row.kind);
            // A constant gain or a narrower range would pass the two checks above, so the draws
            // must also come close to both ends: for move below 0.62 * 0.5 = 0.31 and above 0.98 *
            // 0.5 = 0.49.
            EXPECT_LT(lowest, (row.low + 0.02) * row.kind) << "the range's low end is reached";
            EXPECT_GT(highest, 0.98 * row.kind) << "the range's high end is reached";
        }
    });
}

}  // namespace
}  // namespace musictest
