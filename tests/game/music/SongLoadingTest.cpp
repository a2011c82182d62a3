// Song loading from fixture packs: the gains, one stream per file with the gain of the first
// kind that names it, the errors in pass order, the first loop's length, the rush list, names
// that would leave the pack's folder, values of the wrong type, and no decoding.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner/Sound/Ogg_Decode.h"
#include "tests/game/music/MusicGame.h"

KSL_VAR(load_song)
KSL_VAR(cleanup_audio)

namespace musictest {
namespace {

using SongLoadingTest = MusicTest;

// A log entry shortened: "Missing ..." entries whole, the others by their first two words.
std::string Short(std::string entry)
{
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == ' ')) entry.pop_back();
    if (entry.rfind("Missing", 0) == 0) return entry;
    const size_t second = entry.find(' ', entry.find(' ') + 1);
    return entry.substr(0, second);
}

// What loading left: the six gains (master drop move clear combo loop), each stream as
// "file=gain" ("file=-1" without a stream) by name, the log, and bpm beats loop_len.
struct Loaded {
    std::string gains, streams, log, timing;
};

Loaded Read(ksl::Frame& c, const ksl::Value& audio)
{
    Loaded out;
    std::ostringstream gains;
    for (const char* name : {"master_gain", "drop_gain", "move_gain", "clear_gain", "combo_gain", "loop_gain"})
        gains << (gains.tellp() ? " " : "") << ksl::variable_instance_get(c, audio, name).str();
    out.gains = gains.str();
    const ksl::Value streams = ksl::at(audio, v::audio_stream);
    std::vector<std::string> entries;
    ksl::Value key = ksl::ds_map_find_first(c, streams);
    for (int i = 0; i < ksl::ds_map_size(c, streams).i32(); ++i, key = ksl::ds_map_find_next(c, streams, key)) {
        const ksl::Value stream = ksl::ds_map_find_value(c, streams, key);
        entries.push_back(key.str() + "=" + (stream.real() < 0 ? "-1" : ksl::audio_sound_get_gain(c, stream).str()));
    }
    std::sort(entries.begin(), entries.end());
    for (const std::string& e : entries) out.streams += (out.streams.empty() ? "" : " ") + e;
    const ksl::Value log = ksl::at(audio, v::error_log);
    for (int i = 0; i < ksl::ds_list_size(c, log).i32(); ++i)
        out.log += (out.log.empty() ? "" : " | ") + Short(ksl::ds_list_find_value(c, log, i).str());
    for (const char* name : {"bpm", "beats", "loop_len"})
        out.timing += (out.timing.empty() ? "" : " ") + ksl::variable_instance_get(c, audio, name).str();
    return out;
}

TEST_F(SongLoadingTest, PacksGiveTheirGainsStreamsErrorsAndFirstLoop)
{
    const std::string deep = R"({"loops": {"start": {"bpm": 60}}, "x": )" + std::string(1200, '[') + std::string(1200, ']') + "}";
    const struct {
        const char* what;
        const char* description;
        std::vector<std::string> files;  // in the pack's folder
        bool rush;
        Loaded want;
    } cases[] = {
        {"a master and a drop gain; bpm 90 and 24 beats make 16 s",
         R"({"gain": {"master": 0.8, "drop": 0.5}, "drop_groups": {"d": "drop.ogg"},
             "loops": {"start": {"audio": "start.ogg", "bpm": 90, "length": 24}}})",
         {"drop.ogg", "start.ogg"}, false,
         {"0.80 0.40 0.80 0.80 0.80 0.80", "drop.ogg=0.40 start.ogg=0.80", "", "90 24 16"}},
        {"no gain: every kind at 1; a start without bpm and length is 120 and 16 beats",
         R"({"loops": {"start": {"audio": "start.ogg"}}})", {"start.ogg"}, false,
         {"1 1 1 1 1 1", "start.ogg=1", "Missing bpm | Missing length", "120 16 8"}},
        {"a file in a clear group and a loop is registered once with the clear gain",
         R"({"gain": {"clear": 0.5, "loop": 0.25},
             "clear_groups": {"c": ["shared.ogg", "c2.ogg", "c3.ogg"]}, "combo_groups": {"k": ["k1.ogg", "k2.ogg", "k3.ogg"]},
             "loops": {"start": {"audio": "shared.ogg", "bpm": 120, "length": 4}}})",
         {"shared.ogg", "c2.ogg", "c3.ogg", "k1.ogg", "k2.ogg", "k3.ogg"}, false,
         {"1 1 1 0.50 1 0.25", "c2.ogg=0.50 c3.ogg=0.50 k1.ogg=1 k2.ogg=1 k3.ogg=1 shared.ogg=0.50", "", "120 4 2"}},
        {"clear groups of 2 and 5 log and register 2 and 3",
         R"({"clear_groups": {"two": ["a.ogg", "b.ogg"], "five": ["c.ogg", "d.ogg", "e.ogg", "f.ogg", "g.ogg"]},
             "loops": {"start": {"bpm": 120, "length": 8}}})",
         {"a.ogg", "b.ogg", "c.ogg", "d.ogg", "e.ogg", "f.ogg", "g.ogg"}, false,
         {"1 1 1 1 1 1", "a.ogg=1 b.ogg=1 c.ogg=1 d.ogg=1 e.ogg=1", "Clear groups | Clear groups", "120 8 4"}},
        {"errors come in pass order: drop, clear, move, combo, loop, then the start loop",
         R"({"loops": {"start": {"audio": "gone_loop.ogg"}}, "combo_groups": {"k": ["k.ogg"]},
             "move_groups": {"m": ["gone.ogg", "gone.ogg"]}, "clear_groups": {"c": ["c.ogg"]},
             "drop_groups": {"d": ["x.ogg"]}})",
         {"k.ogg", "c.ogg", "x.ogg"}, false,
         {"1 1 1 1 1 1", "c.ogg=1 gone.ogg=-1 gone_loop.ogg=-1 k.ogg=1",
          "Drop groups | Clear groups | Missing file gone.ogg | Combo groups | Missing file gone_loop.ogg | "
          "Missing bpm | Missing length",
          "120 16 8"}},
        {"no start loop: code 5 and the loop length kept", R"({"loops": {"other": {"audio": "o.ogg"}}})", {"o.ogg"},
         false, {"1 1 1 1 1 1", "o.ogg=1", "Missing loop start", "7 7 7"}},
        {"in rush mode the rush list names the pack", R"({"loops": {"start": {"bpm": 60, "length": 2}}})", {}, true,
         {"1 1 1 1 1 1", "", "", "60 2 2"}},
        {"names that leave the folder are refused and open nothing, though the files are there",
         R"({"drop_groups": {"up": "../x.ogg"}, "clear_groups": {"c": ["@ABS@", "C:x.ogg", "a\\..\\x.ogg"]},
             "loops": {"start": {"bpm": 120, "length": 16}}})",
         {"C:x.ogg", "a\\..\\x.ogg"}, false,
         {"1 1 1 1 1 1", "../x.ogg=-1 @ABS@=-1 C:x.ogg=-1 a\\..\\x.ogg=-1",
          "Missing file ../x.ogg | Missing file @ABS@ | Missing file C:x.ogg | Missing file a\\..\\x.ogg", "120 16 8"}},
        {"values of the wrong type count as missing",
         R"({"gain": {"master": "loud", "drop": [1]}, "drop_groups": {"d": 3}, "clear_groups": {"c": "c.ogg"},
             "move_groups": {"m": [5, "m.ogg"]}, "loops": {"start": {"audio": 4, "bpm": "fast", "length": 0}}})",
         {"m.ogg", "c.ogg"}, false,
         {"1 1 1 1 1 1", "m.ogg=1", "Drop groups | Clear groups | Missing bpm | Missing length", "120 16 8"}},
        {"gain that is no object and loops that are no object", R"({"gain": 2, "loops": [1]})", {}, false,
         {"1 1 1 1 1 1", "", "Missing loop start", "7 7 7"}},
        // A description the game cannot decode is one with every value missing.
        {"a description that is no JSON", R"({"loops": {"start": {"bpm": 60)", {}, false,
         {"1 1 1 1 1 1", "", "Missing loop start", "7 7 7"}},
        {"a description nested past the depth limit", deep.c_str(), {}, false, {"1 1 1 1 1 1", "", "Missing loop start", "7 7 7"}},
        {"a description that is a list", "[1, 2]", {}, false, {"1 1 1 1 1 1", "", "Missing loop start", "7 7 7"}},
        {"an empty description", "", {}, false, {"1 1 1 1 1 1", "", "Missing loop start", "7 7 7"}},
    };
    const std::string absolute = saveDir + "abs.ogg";
    WriteFile(absolute, "ogg");
    WriteFile(Music("x.ogg"), "ogg");
    RunOnce([&](ksl::Frame& c) {
        const ksl::Value self(audio);
        for (const auto& row : cases) {
            SCOPED_TRACE(row.what);
            std::system(("rm -rf '" + Music("pack") + "' '" + Music("fast") + "'").c_str());
            std::string description = row.description;
            if (const size_t at = description.find("@ABS@"); at != std::string::npos) description.replace(at, 5, absolute);
            const std::string folder = row.rush ? "fast" : "pack";
            WriteFile(Music(folder + "/data.json"), description);
            for (const std::string& file : row.files) WriteFile(Music(folder + "/" + file), "not decoded");
            const ksl::Value trackmap = ksl::ds_map_create(c), standard = ksl::ds_list_create(c), rush = ksl::ds_list_create(c);
            ksl::ds_list_add(c, standard, "other");
            ksl::ds_list_add(c, standard, "pack");
            ksl::ds_list_add(c, rush, "other");
            ksl::ds_list_add(c, rush, "fast");
            ksl::ds_map_add_list(c, trackmap, "standard", standard);
            ksl::ds_map_add_list(c, trackmap, "rush", rush);
            Set(self, "trackmap", trackmap);
            Set(self, "track", 1);
            Set(Value(obj::game_obj), "game_mode", row.rush ? 4 : 0);
            for (const char* name : {"bpm", "beats", "loop_len"}) Set(self, name, 7);
            ksl::ds_list_clear(c, Get(self, "error_log"));
            const int64_t opened = Ogg_FileOpens();
            for (auto _ : ksl::With(c, self)) ksl::call(c, ksl::method_get_index(c, c.global()[v::load_song]));
            EXPECT_EQ(Ogg_FileOpens(), opened);
            Loaded got = Read(c, self);
            std::string streams = row.want.streams;
            if (const size_t at = streams.find("@ABS@"); at != std::string::npos) streams.replace(at, 5, absolute);
            std::string log = row.want.log;
            if (const size_t at = log.find("@ABS@"); at != std::string::npos) log.replace(at, 5, absolute);
            EXPECT_EQ(got.gains, row.want.gains);
            EXPECT_EQ(got.streams, streams);
            EXPECT_EQ(got.log, log);
            EXPECT_EQ(got.timing, row.want.timing);
            const std::string dir = Get(self, "track_dir").str();
            EXPECT_TRUE(dir.size() > folder.size() + 12 && dir.substr(dir.size() - folder.size() - 12) == "data/music/" + folder + "/")
                << dir;
            EXPECT_EQ(Get(self, "current_loop_name").str(), "start");
            EXPECT_EQ(Get(self, "song_section").str(), "0");
            for (auto _ : ksl::With(c, self)) ksl::call(c, ksl::method_get_index(c, c.global()[v::cleanup_audio]));
        }
    });
}

}  // namespace
}  // namespace musictest
