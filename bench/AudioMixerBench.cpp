#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kDeviceRate = 48000;

int64_t ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// N looping 16-bit stereo 44.1 kHz sources spread around the listener, mixed into 48 kHz
// stereo float in 1024-frame blocks. Each block holds the library lock for the whole mix, so
// the longest block bounds how long any caller can wait for the lock.
void BM_MixerBlock(benchmark::State& state)
{
    const int sourceCount = int(state.range(0));
    ALCdevice_test* device = new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, kDeviceRate);
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);

    std::mt19937 random(29);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<std::vector<int16_t>> clips(4, std::vector<int16_t>(44100 * 2));
    for (auto& clip : clips)
        for (int16_t& v : clip) v = int16_t(sample(random));

    std::vector<ALuint> buffers(sourceCount), sources(sourceCount);
    alGenBuffers(sourceCount, buffers.data());
    alGenSources(sourceCount, sources.data());
    for (int i = 0; i < sourceCount; ++i) {
        const auto& clip = clips[i % clips.size()];
        alBufferData(buffers[i], AL_FORMAT_STEREO16, clip.data(), int(clip.size() * 2), 44100);
        alSourcei(sources[i], AL_BUFFER, ALint(buffers[i]));
        alSourcei(sources[i], AL_LOOPING, 1);
        alSourcef(sources[i], AL_SAMPLE_OFFSET, float(i * 997 % 44100));
        alSource3f(sources[i], AL_POSITION, float(i % 9) - 4.0f, 0.0f, float(i % 5) - 2.0f);
        alSourcef(sources[i], AL_GAIN, 0.2f);
        alSourcePlay(sources[i]);
    }
    device->Render(kBlockFrames);  // past the first block's unramped start

    // Wall time includes any preemption of the mixing thread; thread CPU time is the mixer's own.
    double longestNs = 0.0, longestCpuNs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int64_t cpuStart = ThreadCpuNs();
        benchmark::DoNotOptimize(device->Render(kBlockFrames));
        longestCpuNs = std::max(longestCpuNs, double(ThreadCpuNs() - cpuStart));
        auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        longestNs = std::max(longestNs, ns);
    }

    const double sourceFrames = double(sourceCount) * kBlockFrames;
    state.counters["s_per_frame_per_source"] =
        benchmark::Counter(sourceFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] =
        benchmark::Counter(double(kBlockFrames) / kDeviceRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_block_us"] = longestNs / 1000.0;
    state.counters["longest_block_cpu_us"] = longestCpuNs / 1000.0;

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_MixerBlock)->Arg(1)->Arg(32)->Arg(128)->UseRealTime();

// The null device on the real clock for 2 s of wall time: it should have mixed 96000 frames
// (within one 1600-frame block), and a close should return within a block's time.
void BM_NullDeviceWallClock(benchmark::State& state)
{
    for (auto _ : state) {
        auto* device = new ALCdevice_null;
        ALu_SetupPanning(device);
        device->StartPlayback();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        int64_t mixed = device->MixedFrames();
        auto start = std::chrono::steady_clock::now();
        alcCloseDevice(device);
        double closeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["frames_in_2s"] = double(mixed);
        state.counters["close_ms"] = closeMs;
    }
}
BENCHMARK(BM_NullDeviceWallClock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
