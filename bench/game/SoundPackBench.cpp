// Discovery of the sound packs at start-up: load_music_packs over a music folder of 99 valid
// pack folders (the player's list written back each pass, as at every start-up with packs
// added) against a plain loop of file_exists, load_file_buffer, json_decode and ds_map_destroy
// over the same 99 descriptions in the same run ("vs_plain", our CPU time over the loop's;
// goal: 1.5 or less).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/game/GameBench.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(load_music_packs)
KSL_DECLARE_SCRIPT(load_file_buffer)

namespace {

constexpr int kPacks = 99;
// The audio files named here are not created by this benchmark; each pack folder holds only its
// data.json.
constexpr char kDescription[] =
    R"({"info": {"title": "Pack", "author": "Bench", "mode": "standard"}, "loops": {"start": {"audio": "start.ogg",)"
    R"( "bpm": 120, "length": 16, "next": "start", "progression": "p"}}, "progressions": {"p": [["a", "a", "a", "a"]]},)"
    R"( "drop_groups": {"a": "drop.ogg"}, "move_groups": {"a": ["move.ogg"]}, "clear_groups": {"a": ["c0.ogg",)"
    R"( "c1.ogg", "c2.ogg"]}, "combo_groups": {"a": ["k0.ogg", "k1.ogg", "k2.ogg"]}, "gain": {"master": 1}})";

// Builtins take their arguments as one contiguous RValue array, so the vector's storage is passed
// directly, which needs Value to be laid out exactly as its RValue. An empty list passes null,
// since args[0] would not exist.
Value CallBuiltin(BuiltinRoutine routine, std::vector<Value> args)
{
    Value result;
    routine(&result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
    return result;
}

void BM_SoundPackDiscovery(benchmark::State& state)
{
    // Declared before the game, so it is destroyed after it.
    const gamebench::SaveArea area;
    gamebench::LoadedGame game;
    const std::string& dir = area.dir;
    const std::string music = dir + "/data/music/";
    // mkdir creates one level at a time, so the parent has to come first.
    mkdir((dir + "/data").c_str(), 0700);
    mkdir(music.c_str(), 0700);
    for (int i = 0; i < kPacks; ++i) {
        const std::string pack = music + "pack" + std::to_string(i);
        mkdir(pack.c_str(), 0700);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // discovery reads it.
        std::ofstream(pack + "/data.json") << kDescription;
    }
    std::ofstream(music + "SOUNDPACKS_GO_HERE.txt") << "readme";

    CInstance* audio = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::audio_obj);
    ksl::MemberRef directory(audio, Variable_GetSlotForName("music_directory"));
    ksl::MemberRef trackmap(audio, Variable_GetSlotForName("trackmap"));
    directory = Value(music);
    const BuiltinRoutine destroy = gamebench::BuiltinNamed("ds_map_destroy");
    const BuiltinRoutine exists = gamebench::BuiltinNamed("file_exists");
    const BuiltinRoutine decode = gamebench::BuiltinNamed("json_decode");
    // One pass: the member is cleared, the script runs with the audio instance as self, and the
    // map then found in trackmap is destroyed, so that maps do not pile up over the iterations.
    auto discover = [&] {
        trackmap = Value();
        Value none;
        ksl_Script_load_music_packs(audio, audio, &none.v, 0, nullptr);
        CallBuiltin(destroy, {Value(trackmap)});
    };
    // An untimed pass keeps first-run costs out of the ratio.
    discover();
    const double discoveryStart = ThreadSeconds();
    for (auto _ : state) discover();
    const double discoverySeconds = ThreadSeconds() - discoveryStart;

    const double plainStart = ThreadSeconds();
    for (int64_t n = 0; n < state.iterations(); ++n)
        for (int i = 0; i < kPacks; ++i) {
            const Value path(music + "pack" + std::to_string(i) + "/data.json");
            if (!bool(CallBuiltin(exists, {path}))) continue;
            Value text;
            Value args[] = {path};
            // Scripts take an array of pointers to their arguments, unlike the builtins.
            RValue* pointers[] = {&args[0].v};
            ksl_Script_load_file_buffer(nullptr, nullptr, &text.v, 1, pointers);
            CallBuiltin(destroy, {CallBuiltin(decode, {text})});
        }
    const double plainSeconds = ThreadSeconds() - plainStart;
    state.counters["plain_us"] = plainSeconds * 1e6 / double(state.iterations());
    // Both totals cover the same number of passes, so they divide directly: 3 s against 2 s gives
    // 1.5.
    state.counters["vs_plain"] = discoverySeconds / plainSeconds;
}
BENCHMARK(BM_SoundPackDiscovery)->Unit(benchmark::kMillisecond);

}  // namespace
