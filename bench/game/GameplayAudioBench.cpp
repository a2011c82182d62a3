// The gameplay sounds on the real worker threads and the null device, with a pack of the
// encoder's tones loaded by the audio object:
// - BM_MoveSoundLatency: from play_move_audio to the move sound's first frame mixed into the
//   output, p50 and p95, against audio_play_sound of the same stream in the same run
//   ("vs_play_p50", "vs_play_p95"; goal: 1.1 or less);
// - BM_GameplayAudioStep: one step of the music chain while a loop plays.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/game/GameBench.h"
#include "runner/Option/Option_Main.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "tests/TestSupport/BuiltPrograms.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(load_song)
KSL_DECLARE_SCRIPT(play_move_audio)
KSL_DECLARE_SCRIPT(audio_state_gameplay)

namespace {

// One 8 s loop whose steps all name the same groups.
constexpr char kPack[] =
    R"({"info": {"title": "Bench", "mode": "standard"}, "loops": {"start": {"audio": "loop.ogg", "bpm": 120,)"
    R"( "length": 16, "next": "start", "progression": "p"}}, "progressions": {"p": [["d", "m", "c", "k"]]},)"
    R"( "drop_groups": {"d": "move.ogg"}, "move_groups": {"m": ["move.ogg"]}, "clear_groups": {"c": ["move.ogg"]},)"
    R"( "combo_groups": {"k": ["move.ogg"]}, "gain": {"master": 1}})";

void Encode(const std::string& path, int seconds)
{
    const std::string command =
        std::string(PRISMVALE_OGGENCODE) + " " + path + " 2 44100 " + std::to_string(44100 * seconds);
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the encoder failed: %s\n", path.c_str());
}

// The game's code over a save area holding the pack, audio started on the null device with
// the real workers, and the audio object with the pack's song loaded.
class LoadedSong {
public:
    LoadedSong()
    {
        const std::string pack = area.dir + "/data/music/pack/";
        for (const std::string& dir : {area.dir + "/data", area.dir + "/data/music", pack}) mkdir(dir.c_str(), 0700);
        std::ofstream(pack + "data.json") << kPack;
        Encode(pack + "loop.ogg", 9);
        Encode(pack + "move.ogg", 1);
        m_release = g_ReleaseLog;
        g_ReleaseLog = &m_quiet;
        m_flags = g_Options.flags;
        g_Options.flags |= OPTION_AUDIO;
        // No SDL output: the output device falls back to the null device.
        setenv("SDL_AUDIODRIVER", "prismvale-no-such-driver", 1);
        Audio_Init();
        audio = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::audio_obj);
        ksl_Object_audio_obj_Create_0(audio, audio);
        // A standard game: the standard track list.
        ksl::MemberRef(reinterpret_cast<CInstance*>(game.room->Controller()), Variable_GetSlotForName("game_mode")) =
            Value(0);
        ksl::MemberRef trackmap(audio, Variable_GetSlotForName("trackmap"));
        ksl::MemberRef track(audio, Variable_GetSlotForName("track"));
        const BuiltinRoutine mapCreate = gamebench::BuiltinNamed("ds_map_create");
        const BuiltinRoutine listCreate = gamebench::BuiltinNamed("ds_list_create");
        const Value map = Call(mapCreate, {}), standard = Call(listCreate, {}), rush = Call(listCreate, {});
        Call(gamebench::BuiltinNamed("ds_list_add"), {standard, Value("pack")});
        const BuiltinRoutine addList = gamebench::BuiltinNamed("ds_map_add_list");
        Call(addList, {map, Value("standard"), standard});
        Call(addList, {map, Value("rush"), rush});
        trackmap = map;
        track = Value(0);
        Value none;
        ksl_Script_load_song(audio, audio, &none.v, 0, nullptr);
    }
    ~LoadedSong()
    {
        Audio_StopAll(true);
        Audio_Shutdown();
        Audio_FreeTables();
        unsetenv("SDL_AUDIODRIVER");
        g_Options.flags = m_flags;
        g_ReleaseLog = m_release;
    }
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;

    static Value Call(BuiltinRoutine routine, std::vector<Value> args)
    {
        Value result;
        routine(&result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }
    Value Member(const char* name) { return Value(ksl::MemberRef(audio, Variable_GetSlotForName(name))); }
    void SetMember(const char* name, const Value& value) { ksl::MemberRef(audio, Variable_GetSlotForName(name)) = value; }
    // The song's stream of a file.
    Value Stream(const char* file)
    {
        return Call(gamebench::BuiltinNamed("ds_map_find_value"), {Member("audio_stream"), Value(file)});
    }

    const gamebench::SaveArea area;
    gamebench::LoadedGame game;
    CInstance* audio = nullptr;

private:
    DummyConsole m_quiet{false};
    tagIConsole* m_release = nullptr;
    uint64_t m_flags = 0;
};

// The active voice playing the sound, 0 when there is none.
int32_t VoiceOf(int32_t sound)
{
    for (const auto& voice : g_Voices)
        if (voice->active && voice->soundId == sound) return voice->voiceId;
    return 0;
}

// Whether the voice's source has had frames mixed into the output.
bool Sounding(int32_t voiceId)
{
    const CVoice* v = Audio_FindVoice(voiceId);
    if (!v || v->sourceIndex < 0) return false;
    ALint state = AL_INITIAL, offset = 0;
    alGetSourcei(Audio_Source(v->sourceIndex), AL_SOURCE_STATE, &state);
    alGetSourcei(Audio_Source(v->sourceIndex), AL_SAMPLE_OFFSET, &offset);
    return state == AL_PLAYING && offset > 0;
}

// Yields until done() holds; answers false after five seconds, so a voice that never sounds
// or never stops ends the benchmark with an error instead of hanging it.
template <typename Done>
bool WaitFor(Done done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

bool StopAndSettle()
{
    Audio_StopAll(true);
    return WaitFor([] {
        Audio_Tick();
        for (const auto& v : g_Voices)
            if (v->active) return false;
        return true;
    });
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Milliseconds from start until the voice play() gives has sounded; negative when it did not
// sound or stop in time.
template <typename Play>
double Latency(Play play)
{
    const auto start = std::chrono::steady_clock::now();
    const int32_t voice = play();
    if (!WaitFor([&] { return Sounding(voice); })) return -1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return StopAndSettle() ? ms : -1;
}

void BM_MoveSoundLatency(benchmark::State& state)
{
    LoadedSong song;
    // The worked example's place in the loop: 2.3 s into 8 s.
    song.SetMember("current_loop", LoadedSong::Call(gamebench::BuiltinNamed("ds_map_find_value"),
                                                    {song.Member("loop"), Value("start")}));
    song.SetMember("loop_t", Value(5.7));
    const Value stream = song.Stream("move.ogg");
    const BuiltinRoutine playSound = gamebench::BuiltinNamed("audio_play_sound");
    std::vector<double> game, plain;
    for (auto _ : state) {
        game.push_back(Latency([&] {
            Value none;
            ksl_Script_play_move_audio(song.audio, song.audio, &none.v, 0, nullptr);
            return VoiceOf(stream.i32());
        }));
        plain.push_back(Latency([&] { return LoadedSong::Call(playSound, {stream, Value(1), Value(false)}).i32(); }));
        if (game.back() < 0 || plain.back() < 0) {
            state.SkipWithError("a voice did not sound or stop within five seconds");
            return;
        }
    }
    state.counters["p50_ms"] = Percentile(game, 0.5);
    state.counters["p95_ms"] = Percentile(game, 0.95);
    state.counters["play_p50_ms"] = Percentile(plain, 0.5);
    state.counters["play_p95_ms"] = Percentile(plain, 0.95);
    state.counters["vs_play_p50"] = Percentile(game, 0.5) / Percentile(plain, 0.5);
    state.counters["vs_play_p95"] = Percentile(game, 0.95) / Percentile(plain, 0.95);
}
BENCHMARK(BM_MoveSoundLatency)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chain's every-step work: the timer, the loop's track position and whether it plays.
void BM_GameplayAudioStep(benchmark::State& state)
{
    LoadedSong song;
    Value none;
    ksl_Script_audio_state_gameplay(song.audio, song.audio, &none.v, 0, nullptr);
    for (auto _ : state) ksl_Script_audio_state_gameplay(song.audio, song.audio, &none.v, 0, nullptr);
    state.counters["loop_playing"] = song.Member("current_loop_playing").isUndefined() ? 0 : 1;
}
BENCHMARK(BM_GameplayAudioStep)->Unit(benchmark::kMicrosecond);

}  // namespace
