// The game's generated audio data (the data folder's "audio/", "music/" and "tracklist.json")
// and the tests' audio fixtures, read back through the runner's decoder: shapes and lengths,
// packs that name exactly their files, byte-identical reruns.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner/Sound/Ogg_Decode.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tools/datawriter/Image.h"

namespace {

namespace fs = std::filesystem;

// Checks the audio output folder and the audio fixtures by decoding each Ogg, walking the JSON
// that names it, and running the generator again to compare bytes. The small helpers at the top
// turn files into plain values: Decode gives samples, while ReadJson returns a tree that Member,
// Text, Strings and Keys read without failing on missing parts. Only the root from ReadJson is
// owned; whatever Member returns is borrowed from it, so a test must copy what it needs before
// json_object_put. The tests share no state and can run in any order, but they read files that
// must already have been built.
std::string DataDir() { return shipped::BuildDir() + "/data"; }

struct Decoded {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    std::vector<int16_t> samples;  // interleaved
    // A frame is one sample for each channel, so 88200 stereo samples are 44100 frames. The test
    // for zero channels keeps a file that failed to open from dividing by zero.
    long Frames() const { return channels ? long(samples.size()) / channels : 0; }
};

// Reads the whole file into memory as 16-bit samples. A file that can't be opened comes back with
// opened false and everything else at zero, which is why the tests assert opened before they look
// at the shape.
Decoded Decode(const std::string& path)
{
    Decoded d;
    OggVorbis_File file;
    if (!Ogg_OpenFile(path.c_str(), &file, nullptr)) return d;
    d.opened = true;
    const vorbis_info* info = ov_info(&file, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    char block[8192];
    int bitstream = 0;
    // ov_read gives 0 at the end and a negative number on an error, and both end the loop, so a
    // damaged stream comes back shorter than it should be.
    for (long got; (got = ov_read(&file, block, sizeof block, &bitstream)) > 0;) {
        const size_t at = d.samples.size();
        // got counts bytes and a sample takes two, so a read of 4096 bytes grows the vector by
        // 2048 samples. The position is kept as an index because resize may move the storage.
        d.samples.resize(at + size_t(got) / 2);
        std::copy_n(block, got, reinterpret_cast<char*>(d.samples.data() + at));
    }
    ov_clear(&file);
    return d;
}

// The caller owns the result and releases it with json_object_put. A missing file reads as empty
// text, which parses to null, and the helpers below accept null.
json_object* ReadJson(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return json_tokener_parse(text.c_str());
}

// Null stands for a null parent, a parent that isn't an object, an absent key and a key holding
// JSON null alike, so calls can be nested without checks in between. The result takes no new
// reference and dies with the root.
json_object* Member(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return o && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

std::string Text(json_object* o) { return o && json_object_is_type(o, json_type_string) ? json_object_get_string(o) : ""; }

// An element that isn't a string becomes an empty string instead of being dropped, so the size
// still matches the array's length. Anything but an array gives an empty vector.
std::vector<std::string> Strings(json_object* array)
{
    std::vector<std::string> out;
    for (size_t i = 0; array && json_object_is_type(array, json_type_array) && i < json_object_array_length(array); ++i)
        out.push_back(Text(json_object_array_get_idx(array, i)));
    return out;
}

// json-c keeps the members in the order they were added, so the keys come back in file order. The
// tests that compare them with a vector depend on that.
std::vector<std::string> Keys(json_object* o)
{
    std::vector<std::string> keys;
    if (o && json_object_is_type(o, json_type_object)) {
        json_object_object_foreach(o, key, value) {
            (void)value;
            keys.push_back(key);
        }
    }
    return keys;
}

// Looks at the folder itself and not below it, and returns bare file names. The extension includes
// its dot, as in ".ogg"; an empty one accepts every regular file.
std::set<std::string> FilesIn(const std::string& dir, const std::string& extension = "")
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            names.insert(entry.path().filename().string());
    return names;
}

// The tracks of data/tracklist.json by mode.
std::map<std::string, std::vector<std::string>> TrackList()
{
    json_object* list = ReadJson(DataDir() + "/tracklist.json");
    std::map<std::string, std::vector<std::string>> modes;
    for (const std::string& mode : Keys(list)) modes[mode] = Strings(Member(list, mode.c_str()));
    json_object_put(list);
    return modes;
}

// The modes come out in the map's alphabetical order, the tracks of each in file order. A pack
// listed twice appears twice.
std::vector<std::string> Packs()
{
    std::vector<std::string> packs;
    for (const auto& [mode, tracks] : TrackList()) packs.insert(packs.end(), tracks.begin(), tracks.end());
    return packs;
}

// The unlock entry the music select page derives from a pack's title.
std::string EntryOf(const std::string& title)
{
    // Everything but letters is dropped and the rest lowered: "Summer Shower" gives
    // "soundpack_summershower". The casts to unsigned char matter because isalpha and tolower are
    // undefined for negative char values.
    std::string entry = "soundpack_";
    for (char ch : title)
        if (std::isalpha(static_cast<unsigned char>(ch))) entry += char(std::tolower(static_cast<unsigned char>(ch)));
    return entry;
}

TEST(GameAudioData, EverySoundDecodesAsMonoEffectOrStereoLoopOfItsLength)
{
    ASSERT_TRUE(shipped::Built(shipped::Game()));
    struct Expect {
        std::string path;
        int channels;
        double minSeconds, maxSeconds;
    };
    // The expectations are gathered first, from the files on disk and the packs' JSON, so a single
    // loop can check effects and loops alike.
    std::vector<Expect> table;
    for (const std::string& name : FilesIn(DataDir() + "/audio", ".ogg"))
        table.push_back({"audio/" + name, name == "menu_loop.ogg" ? 2 : 1, 0.05, 30});
    for (const std::string& pack : Packs()) {
        json_object* data = ReadJson(DataDir() + "/music/" + pack + "/data.json");
        // Maps a loop's audio file to its musical length: 60 / bpm is the seconds of one beat, and
        // length counts beats. At 120 bpm a length of 32 gives 0.5 * 32 = 16 seconds.
        std::map<std::string, double> loopSeconds;
        json_object* loops = Member(data, "loops");
        for (const std::string& name : Keys(loops)) {
            json_object* loop = Member(loops, name.c_str());
            loopSeconds[Text(Member(loop, "audio"))] =
                60.0 / json_object_get_double(Member(loop, "bpm")) * json_object_get_double(Member(loop, "length"));
        }
        json_object_put(data);
        for (const std::string& name : FilesIn(DataDir() + "/music/" + pack, ".ogg")) {
            const auto loop = loopSeconds.find(name);
            // An Ogg that no loop names must be a mono effect of 0.05 to 2 seconds. A loop must be
            // stereo, at least its musical length and at most one second more, so a 16 second loop
            // may hold 705600 to 749700 frames.
            if (loop == loopSeconds.end()) table.push_back({"music/" + pack + "/" + name, 1, 0.05, 2});
            else table.push_back({"music/" + pack + "/" + name, 2, loop->second, loop->second + 1});
        }
    }
    // At least 50 files must be found, or the loop below could pass by checking little or nothing.
    ASSERT_GT(table.size(), 9u + 5u * 8u);
    for (const Expect& e : table) {
        SCOPED_TRACE(e.path);
        const Decoded d = Decode(DataDir() + "/" + e.path);
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(d.channels, e.channels);
        EXPECT_EQ(d.rate, 44100);
        EXPECT_GE(d.Frames(), std::lround(e.minSeconds * 44100));
        EXPECT_LE(d.Frames(), std::lround(e.maxSeconds * 44100));
        // Holds the peak of all channels together. The limit of 3000 is about 9 percent of full
        // scale, so a file that decodes to silence or near silence fails.
        int16_t loudest = 0;
        for (int16_t s : d.samples) loudest = std::max<int16_t>(loudest, int16_t(std::abs(s)));
        EXPECT_GT(loudest, 3000) << "audible";
        // Samples are interleaved, so the last frame starts at size - channels: with 10 stereo
        // samples, 8 is compared with 0 and 9 with 1. The step must stay below 512, a 64th of
        // 32768.
        if (e.path == "audio/menu_loop.ogg") {
            // It loops: its last frame runs into its first without a click.
            for (int c = 0; c < d.channels; ++c)
                EXPECT_LT(std::abs(d.samples[d.samples.size() - size_t(d.channels) + size_t(c)] - d.samples[size_t(c)]),
                          32768 / 64);
        }
    }
}

TEST(GameAudioData, PacksNameExactlyTheirFilesAndTheTrackListNamesEveryPack)
{
    ASSERT_TRUE(shipped::Built(shipped::Game()));
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(DataDir() + "/music"))
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    const auto modes = TrackList();
    // Read a second time because TrackList returns a sorted map, which has lost the order of the
    // modes in the file.
    json_object* list = ReadJson(DataDir() + "/tracklist.json");
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"standard", "rush"}));
    json_object_put(list);
    // A multiset keeps repeats, so its size exposes a pack listed twice, which the comparison with
    // the folders, made on a plain set, would hide.
    std::multiset<std::string> listed;
    std::set<std::string> entries;
    int withoutCover = 0;
    for (const auto& [mode, tracks] : modes)
        for (const std::string& pack : tracks) {
            SCOPED_TRACE(pack);
            listed.insert(pack);
            const std::string dir = DataDir() + "/music/" + pack;
            json_object* data = ReadJson(dir + "/data.json");
            ASSERT_TRUE(data && json_object_is_type(data, json_type_object));
            EXPECT_EQ(Text(Member(Member(data, "info"), "mode")), mode) << "listed under its own mode";
            entries.insert(EntryOf(Text(Member(Member(data, "info"), "title"))));
            // Collects each sound file that the loops, drop groups and other groups mention, to be
            // compared in both directions with the Oggs in the folder.
            std::set<std::string> named;
            for (const char* key : {"loops", "progressions", "drop_groups", "move_groups", "clear_groups", "combo_groups"})
                EXPECT_TRUE(json_object_is_type(Member(data, key), json_type_object)) << key;
            json_object* loops = Member(data, "loops");
            EXPECT_TRUE(Member(loops, "start")) << "every song starts with its start loop";
            for (const std::string& name : Keys(loops)) {
                json_object* loop = Member(loops, name.c_str());
                named.insert(Text(Member(loop, "audio")));
                // "next" is optional, but when present it must be the key of a loop in the same
                // pack.
                if (Member(loop, "next")) {
                    EXPECT_TRUE(Member(loops, Text(Member(loop, "next")).c_str())) << name;
                }
                EXPECT_TRUE(Member(Member(data, "progressions"), Text(Member(loop, "progression")).c_str())) << name;
            }
            // The order matters: a progression step lists four group names, and the one at
            // position g is looked up in the table at position g here.
            const char* const groupTables[4] = {"drop_groups", "move_groups", "clear_groups", "combo_groups"};
            for (const std::string& name : Keys(Member(data, "progressions"))) {
                json_object* steps = Member(Member(data, "progressions"), name.c_str());
                for (size_t i = 0; i < json_object_array_length(steps); ++i) {
                    const std::vector<std::string> groups = Strings(json_object_array_get_idx(steps, i));
                    // Must be an ASSERT, since the loop below indexes groups 0 to 3 without a
                    // check.
                    ASSERT_EQ(groups.size(), 4u) << name;
                    for (int g = 0; g < 4; ++g)
                        EXPECT_TRUE(Member(Member(data, groupTables[g]), groups[size_t(g)].c_str())) << groups[size_t(g)];
                }
            }
            json_object* drops = Member(data, "drop_groups");
            // A drop group is a single file name, unlike the other three kinds, which are arrays
            // of names.
            for (const std::string& name : Keys(drops)) {
                EXPECT_TRUE(json_object_is_type(Member(drops, name.c_str()), json_type_string)) << name;
                named.insert(Text(Member(drops, name.c_str())));
            }
            for (const char* table : {"move_groups", "clear_groups", "combo_groups"})
                for (const std::string& name : Keys(Member(data, table))) {
                    const std::vector<std::string> sounds = Strings(Member(Member(data, table), name.c_str()));
                    // Clear and combo groups need exactly three sounds, while a move group may
                    // have one to four.
                    if (std::string(table) != "move_groups") EXPECT_EQ(sounds.size(), 3u) << table << " " << name;
                    else EXPECT_TRUE(sounds.size() >= 1 && sounds.size() <= 4) << name;
                    named.insert(sounds.begin(), sounds.end());
                }
            // Compares vectors, so the gain keys must also stand in this order in the file.
            EXPECT_EQ(Keys(Member(data, "gain")),
                      (std::vector<std::string>{"master", "drop", "move", "clear", "combo", "loop"}));
            // Safe to release here because named and entries hold copies of the strings.
            json_object_put(data);
            EXPECT_EQ(FilesIn(dir, ".ogg"), named) << "each file named exists, each Ogg is named";
            if (fs::exists(dir + "/cover.png")) {
                const datawriter::Image cover = datawriter::ReadPngFile(dir + "/cover.png");
                EXPECT_EQ(cover.width, 96);
                EXPECT_EQ(cover.height, 96);
            } else {
                ++withoutCover;
            }
        }
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), folders);
    EXPECT_EQ(listed.size(), 5u) << "each folder listed once";
    // With five packs listed in two modes, one in rush leaves four in standard.
    EXPECT_EQ(modes.at("rush").size(), 1u);
    for (const char* entry : {"soundpack_summershower", "soundpack_dissolve", "soundpack_quasar"})
        EXPECT_TRUE(entries.count(entry)) << entry;
    EXPECT_EQ(withoutCover, 1) << "one pack shows the default cover";
}

// What the readers' tests and the song's sections lean on in the full pack and the rush pack.
TEST(GameAudioData, TheFullPackAndTheRushPackHoldEveryKindOfLoopAndGroup)
{
    ASSERT_TRUE(shipped::Built(shipped::Game()));
    const auto modes = TrackList();
    json_object* full = ReadJson(DataDir() + "/music/" + modes.at("standard").front() + "/data.json");
    json_object* loops = Member(full, "loops");
    // Each of these loops names itself as its successor, whereas "end" must exist and have none.
    for (const char* name : {"start", "middle", "outro"}) EXPECT_EQ(Text(Member(Member(loops, name), "next")), name);
    EXPECT_TRUE(Member(loops, "end") && !Member(Member(loops, "end"), "next"));
    std::set<double> tempos;
    for (const std::string& name : Keys(loops)) tempos.insert(json_object_get_double(Member(Member(loops, name.c_str()), "bpm")));
    EXPECT_GE(tempos.size(), 2u);
    // Sets of the distinct array lengths: comparing them for equality demands that each listed
    // size occurs at least once and that no other size does.
    std::set<size_t> steps, moves;
    for (const std::string& name : Keys(Member(full, "progressions")))
        steps.insert(json_object_array_length(Member(Member(full, "progressions"), name.c_str())));
    for (const std::string& name : Keys(Member(full, "move_groups")))
        moves.insert(json_object_array_length(Member(Member(full, "move_groups"), name.c_str())));
    EXPECT_EQ(steps, (std::set<size_t>{2, 4}));
    EXPECT_EQ(moves, (std::set<size_t>{1, 2, 3, 4}));
    json_object_put(full);

    json_object* rush = ReadJson(DataDir() + "/music/" + modes.at("rush").front() + "/data.json");
    std::vector<std::string> chain = {"start"};
    // Follows "next" three times from "start": first to a, then b, then back to start. A missing
    // link adds an empty string, so the comparison fails instead of the walk.
    for (int i = 0; i < 3; ++i) chain.push_back(Text(Member(Member(Member(rush, "loops"), chain.back().c_str()), "next")));
    EXPECT_EQ(chain, (std::vector<std::string>{"start", "a", "b", "start"}));
    json_object_put(rush);
}

TEST(GameAudioData, AudioAndMusicStayUnderFourMegabytes)
{
    ASSERT_TRUE(shipped::Built(shipped::Game()));
    // Sums both trees with their subfolders, JSON and covers included; the total must be below
    // 4194304 bytes. The track list lies outside them and isn't counted.
    uintmax_t bytes = 0;
    for (const char* folder : {"/audio", "/music"})
        for (const auto& entry : fs::recursive_directory_iterator(DataDir() + folder))
            if (entry.is_regular_file()) bytes += entry.file_size();
    EXPECT_LT(bytes, 4u * 1024 * 1024);
}

TEST(GameAudioData, FixturesHaveTheirShapesAndTheSineItsPitch)
{
    const std::string dir = PRISMVALE_AUDIO_FIXTURES;
    // Frame counts here are exact, not ranges: at 44100 Hz, 8820 frames are 0.2 seconds, 33075 are
    // 0.75 and 66150 are 1.5, while 24000 at 48 kHz are 0.5.
    const struct {
        const char* name;
        int channels;
        long rate, frames;
    } table[] = {
        {"effect_0.ogg", 1, 44100, 8820},     {"effect_1.ogg", 1, 44100, 8820},   {"effect_2.ogg", 1, 44100, 8820},
        {"loop_exact.ogg", 2, 44100, 44100},  {"loop_short.ogg", 2, 44100, 33075}, {"loop_tail.ogg", 2, 44100, 66150},
        {"loop_click.ogg", 2, 44100, 44100},
        {"stereo_48k.ogg", 2, 48000, 24000},  {"sine_1khz.ogg", 1, 44100, 44100},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const Decoded d = Decode(dir + "/" + row.name);
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(d.channels, row.channels);
        EXPECT_EQ(d.rate, row.rate);
        EXPECT_EQ(d.Frames(), row.frames);
    }
    // The strongest of the frequencies 100 Hz to 5 kHz, every 50 Hz, is the sine's.
    const Decoded sine = Decode(dir + "/sine_1khz.ogg");
    // Starts below zero so that the first frequency is always taken, even with a power of 0. With
    // no samples the answer would stay at 100 and fail the check.
    double strongest = 0, strongestPower = -1;
    // Correlates the signal with a cosine and a sine at each candidate. One second of sound holds
    // a whole number of cycles of each, so a 1000 Hz tone adds almost nothing at 950 or 1050.
    // Steps of 50 are exact in a double, which lets the result be compared with == 1000.
    for (double hz = 100; hz <= 5000; hz += 50) {
        double re = 0, im = 0;
        for (size_t i = 0; i < sine.samples.size(); ++i) {
            re += sine.samples[i] * std::cos(2 * M_PI * hz * double(i) / 44100);
            im += sine.samples[i] * std::sin(2 * M_PI * hz * double(i) / 44100);
        }
        // Adding the squares of both parts makes the power independent of the phase at which the
        // sine starts.
        if (re * re + im * im > strongestPower) {
            strongestPower = re * re + im * im;
            strongest = hz;
        }
    }
    EXPECT_EQ(strongest, 1000);
    EXPECT_EQ(datawriter::ReadPngFile(dir + "/cover_96x96.png").height, 96);
    EXPECT_EQ(datawriter::ReadPngFile(dir + "/cover_96x95.png").height, 95);
    EXPECT_EQ(datawriter::ReadPngFile(dir + "/cover_96x95.png").width, 96);
}

TEST(GameAudioData, ASecondRunWritesTheSameBytes)
{
    ASSERT_TRUE(shipped::Built(shipped::Game()));
    // A writable array, because mkdtemp replaces the X's in place with the name it created.
    char made[] = "/tmp/prismvale_gameaudio_XXXXXX";
    ASSERT_TRUE(mkdtemp(made));
    const std::string again = made;
    const ChildResult run = RunProgram(PRISMVALE_GAMEAUDIO, {PRISMVALE_OGGENCODE, again + "/data", again + "/fixtures"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    size_t compared = 0;
    for (const auto& [fresh, built] : {std::pair{again + "/data", DataDir()}, {again + "/fixtures", std::string(PRISMVALE_AUDIO_FIXTURES)}})
        for (const auto& entry : fs::recursive_directory_iterator(fresh)) {
            if (!entry.is_regular_file()) continue;
            // The path below the fresh folder finds the counterpart: "music/x/data.json" in the
            // new run is compared with the same path in the built folder.
            const std::string relative = fs::relative(entry.path(), fresh).string();
            std::ifstream a(entry.path(), std::ios::binary), b(built + "/" + relative, std::ios::binary);
            EXPECT_TRUE(b.good()) << relative;
            // Giving both end iterators makes std::equal compare lengths too, so a file that is
            // only a prefix of the other doesn't match.
            EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {})) << relative;
            ++compared;
        }
    fs::remove_all(again);
    // Ensures the rerun really wrote files; with empty folders the loop above would have nothing
    // to fail on.
    EXPECT_GT(compared, 100u);
}

}  // namespace
