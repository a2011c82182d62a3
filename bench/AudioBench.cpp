// The audio engine's per-frame and load-time costs: `Audio_Tick` with every voice playing against
// the same tick with none, and whole-sound Ogg decoding against a plain decoder loop over the same
// bytes in the same run, with its speed as a multiple of real time. The figures carry the load.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "bench/AudioBenchSetup.h"
#include "bench/BenchLoad.h"
#include "bench/ThreadClock.h"
#include "platform/os/Clock.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Decode.h"
#include "bench/BuiltPaths.h"

namespace {

// One frame's tick with state.range(0) looping voices playing (128 is every voice there is).
void BM_AudioTick(benchmark::State& state)
{
    AudioBenchSetup audio;
    const int voices = int(state.range(0));
    for (int i = 0; i < voices; ++i)
        if (Audio_PlaySimple(0, 1.0f, true) < 0) state.SkipWithError("a voice did not start");
    for (auto _ : state) {
        audio.clock.Advance(16667);
        Audio_Tick();
    }
    int playing = 0;
    for (const auto& v : g_Voices) playing += v && v->active && !v->stopped ? 1 : 0;
    state.counters["playing"] = playing;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_AudioTick)->Arg(0)->Arg(128)->Unit(benchmark::kMicrosecond);

// A minute of 44.1 kHz stereo from the encoder program.
const std::vector<uint8_t>& MinuteOfStereo()
{
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        char dir[] = "/tmp/prismvale_audiobench_XXXXXX";
        const std::string path = std::string(mkdtemp(dir)) + "/minute.ogg";
        const std::string command = std::string(PRISMVALE_OGGENCODE) + " " + path + " 2 44100 " + std::to_string(60 * 44100);
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "the encoder failed\n");
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(path.c_str());
        rmdir(dir);
    }
    return bytes;
}

// The plain loop's reader: the bytes in memory.
struct Memory {
    const uint8_t* data;
    size_t size, at;
};
size_t MemRead(void* dest, size_t size, size_t count, void* source)
{
    Memory* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->size - m->at);
    std::memcpy(dest, m->data + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}
int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    Memory* m = static_cast<Memory*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->size);
    if (base + offset < 0 || base + offset > int64_t(m->size)) return -1;
    m->at = size_t(base + offset);
    return 0;
}
long MemTell(void* source) { return long(static_cast<Memory*>(source)->at); }

// CPU seconds of one whole decode into one block, as a plain ov_read loop does it.
double PlainDecode(const std::vector<uint8_t>& bytes)
{
    const double start = ThreadSeconds();
    Memory memory{bytes.data(), bytes.size(), 0};
    OggVorbis_File decoder;
    if (ov_open_callbacks(&memory, &decoder, nullptr, 0, {MemRead, MemSeek, nullptr, MemTell}) != 0) return 0;
    const int64_t size = int64_t(ov_pcm_total(&decoder, -1)) * 4;
    std::unique_ptr<char[]> block(new char[size_t(size)]);
    int bitstream = 0;
    for (int64_t at = 0; at < size;) {
        const long got = ov_read(&decoder, block.get() + at, int(std::min<int64_t>(size - at, 4096)), &bitstream);
        if (got <= 0) break;
        at += got;
    }
    benchmark::DoNotOptimize(block.get()[size - 1]);
    ov_clear(&decoder);
    return ThreadSeconds() - start;
}

// `DecompressOgg` of a minute of stereo, AL buffer included, with the plain loop over the same
// bytes taken in turn in the same run.
void BM_DecompressOgg(benchmark::State& state)
{
    AudioBenchSetup audio;
    const std::vector<uint8_t>& bytes = MinuteOfStereo();
    CSound sound;
    sound.fileName = "minute.ogg";
    sound.compressedData = bytes.data();
    sound.compressedLength = int32_t(bytes.size());
    double ours = 0, plain = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        ALuint buffer = DecompressOgg(&sound);
        ours += ThreadSeconds() - start;
        if (buffer == 0) state.SkipWithError("nothing decoded");
        alDeleteBuffers(1, &buffer);
        plain += PlainDecode(bytes);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / runs;
    state.counters["ov_read_ms"] = 1000 * plain / runs;
    state.counters["ratio"] = ours / plain;
    state.counters["x_real_time"] = 60.0 * runs / ours;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_DecompressOgg)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
