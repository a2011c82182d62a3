// Ogg streaming: how long a stream takes from the play call to its source playing (real workers
// on the null device), whether 32 concurrent streams ever run dry, and the workers' decoding cost
// against a plain decode of the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "bench/BenchLoad.h"
#include "bench/ThreadClock.h"
#include "runner/Support/LoadSave.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"
#include "runner/Sound/Ogg_Decode.h"
#include "bench/BuiltPaths.h"

namespace {

struct QuietConsole final : tagIConsole {
    void Output(const char*, ...) override {}
};

// A folder holding "music.ogg" (the encoder program's tone), which is the game's folder while a
// benchmark runs, with audio started on the device the opener gives (null: the output device,
// which falls back to the null device when SDL has no driver).
class OggBenchGame {
public:
    OggBenchGame(int rate, int seconds, ALCdevice_struct* (*opener)())
    {
        char dir[] = "/tmp/prismvale_oggbench_XXXXXX";
        m_dir = mkdtemp(dir);
        const std::string path = m_dir + "/music.ogg";
        const std::string command = std::string(PRISMVALE_OGGENCODE) + " " + path + " 2 " + std::to_string(rate) +
                                    " " + std::to_string(rate * seconds);
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the encoder failed\n");
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        m_release = g_ReleaseLog;
        g_ReleaseLog = &m_quiet;
        m_flags = g_Options.flags;
        g_Options.flags |= OPTION_AUDIO;
        setenv("SDL_AUDIODRIVER", "prismvale-no-such-driver", 1);
        Runner_SetGameFile((m_dir + "/data.win").c_str());
        Audio_SetDeviceOpener(opener);
        Audio_Init();
    }
    ~OggBenchGame()
    {
        Audio_Shutdown();
        Audio_FreeTables();
        Audio_SetDeviceOpener(nullptr);
        OggWorker::SetMode(OggWorkerMode::Threads);
        Runner_SetGameFile(nullptr);
        unsetenv("SDL_AUDIODRIVER");
        g_Options.flags = m_flags;
        g_ReleaseLog = m_release;
        std::remove((m_dir + "/music.ogg").c_str());
        rmdir(m_dir.c_str());
    }

    int32_t AddStreamedSound()
    {
        auto sound = std::make_unique<CSound>();
        sound->fileName = "music.ogg";
        sound->streamed = true;
        Ogg_ResolvePath(sound.get());
        g_Sounds.push_back(std::move(sound));
        g_SoundNames.push_back("music");
        return int32_t(g_Sounds.size() - 1);
    }

    std::vector<uint8_t> bytes;

private:
    QuietConsole m_quiet;
    std::string m_dir;
    tagIConsole* m_release = nullptr;
    uint64_t m_flags = 0;
};

ALint SourceState(int32_t voiceId)
{
    const CVoice* v = Audio_FindVoice(voiceId);
    ALint state = AL_INITIAL;
    if (v) alGetSourcei(Audio_Source(v->sourceIndex), AL_SOURCE_STATE, &state);
    return state;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}


// From the play call to the source playing: the worker picks the command up at its next pass
// (every 16 ms), so the latency is spread over one pass period plus the start's decoding.
void BM_StreamStartLatency(benchmark::State& state)
{
    OggBenchGame game(44100, 10, nullptr);
    const int32_t sound = game.AddStreamedSound();
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t voice = Audio_PlaySimple(sound, 1.0f, false);
        while (SourceState(voice) != AL_PLAYING) std::this_thread::yield();
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        Audio_StopAll(true);
        for (bool active = true; active; std::this_thread::yield()) {
            Audio_Tick();
            active = false;
            for (auto& v : g_Voices) active = active || v->active;
        }
    }
    state.counters["p50_ms"] = Percentile(latencies, 0.5);
    state.counters["p95_ms"] = Percentile(latencies, 0.95);
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_StreamStartLatency)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

ALCdevice_null* s_nullDevice = nullptr;

// The null device as the output device's fallback makes it, kept for its catch-up figure.
ALCdevice_struct* OpenNullDevice() { return s_nullDevice = ALC_OpenNullDevice(); }

// 32 looping 44.1 kHz stereo streams for 20 s on the null device: sources that ran out of queued
// data and had to be restarted (the goal is none). A starved restart is the machine's: more than
// a block (93 ms) was mixed since the worker's pass before, whether the worker ran late
// (longest_pass_gap_ms) or the device thread, run late, caught up at once (longest_catchup_ms).
// own_restarts, the rest, would be the worker's fault.
void BM_ConcurrentStreams(benchmark::State& state)
{
    OggBenchGame game(44100, 30, OpenNullDevice);
    const int32_t sound = game.AddStreamedSound();
    int64_t restarts = 0, starved = 0, longestGap = 0;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) Audio_PlaySimple(sound, 1.0f, true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        for (int t = 0; t < g_OggAudio.ThreadCount(); ++t) {
            const OggThread* thread = g_OggAudio.Thread(t);
            restarts += thread->Restarts();
            starved += thread->StarvedRestarts();
            longestGap = std::max(longestGap, thread->LongestPassGapMicros());
        }
        Audio_StopAll(true);
    }
    state.counters["restarts"] = double(restarts);
    state.counters["starved_restarts"] = double(starved);
    state.counters["own_restarts"] = double(restarts - starved);
    state.counters["longest_pass_gap_ms"] = double(longestGap) / 1000.0;
    state.counters["longest_catchup_ms"] =
        double(s_nullDevice->LongestCatchUpFrames()) * 1000.0 / double(s_nullDevice->frequency);
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_ConcurrentStreams)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

ALCdevice_test* s_device = nullptr;

// The workers' passes, driven on this thread so that their CPU time is theirs alone (the mixing
// between passes is not counted), against ov_read over the same bytes: CPU seconds per second of
// audio, and their ratio (goal at most 1.2).
void BM_WorkerDecodeCost(benchmark::State& state)
{
    OggWorker::SetMode(OggWorkerMode::Manual);
    OggBenchGame game(44100, 60, [] () -> ALCdevice_struct* {
        s_device = new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 44100);
        return s_device;
    });
    const int32_t sound = game.AddStreamedSound();
    constexpr int kBlockFrames = 4096;
    constexpr int kBlocks = 60 * 44100 / kBlockFrames - 2;
    double workerSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const int32_t voice = Audio_PlaySimple(sound, 1.0f, false);
        for (int i = 0; i < kBlocks; ++i) {
            const double t0 = ThreadSeconds();
            g_OggAudio.RunPasses();
            workerSeconds += ThreadSeconds() - t0;
            s_device->Render(kBlockFrames);
        }
        Audio_StopAll(true);
        g_OggAudio.RunPasses();
        Audio_Tick();
        benchmark::DoNotOptimize(voice);

        // The same number of frames through ov_read alone.
        FILE* file = fmemopen(game.bytes.data(), game.bytes.size(), "rb");
        OggVorbis_File decoder;
        const double t0 = ThreadSeconds();
        ov_open(file, &decoder, nullptr, 0);
        std::vector<char> pcm(16384);
        int64_t left = int64_t(kBlocks + 2) * kBlockFrames * 4;
        int bitstream = 0;
        for (long got; left > 0 && (got = ov_read(&decoder, pcm.data(), int(pcm.size()), &bitstream)) > 0;) left -= got;
        ov_clear(&decoder);
        plainSeconds += ThreadSeconds() - t0;
    }
    const double audioSeconds = double(state.iterations()) * (kBlocks + 2) * kBlockFrames / 44100.0;
    state.counters["worker_cpu_per_audio_s"] = workerSeconds / audioSeconds;
    state.counters["ov_read_cpu_per_audio_s"] = plainSeconds / audioSeconds;
    state.counters["ratio"] = workerSeconds / plainSeconds;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_WorkerDecodeCost)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
