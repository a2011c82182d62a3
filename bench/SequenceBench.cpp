// Keyframe lookups and curve evaluation, each beside the plain search it must stay close to
// (goals: lookups within 2x of std::upper_bound over a float array, evaluation within 1.5x of
// a linear interpolation over a std::vector). Neither may allocate: "heap_bytes_added" counts
// what the engine's heap grew by over the timed loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "runner/Platform/MemoryManager.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/KeyframeStore.h"
#include "runner/Sequence/SequenceTrack.h"

namespace {

// Keys 0, 3, 6, ... each 2 frames long.
CKeyFrameStore* StoreOf(int count)
{
    GC_SetManagesEngineObjects(false);
    CKeyFrameStore* store = new CKeyFrameStore();
    for (int i = 0; i < count; ++i) Keyframe_Add(store, float(i * 3), 2, false, false, nullptr);
    return store;
}

// Positions drawn at random over the keys (tenths of a frame), more than a branch predictor
// can learn, so the plain search and ours both pay for the branches they take. A row of 4096
// was learnt: the plain search over 10 keys ran about 5x faster over it than over this one.
constexpr size_t kPositions = size_t(1) << 16;

std::vector<float> Positions(int keys)
{
    std::mt19937 random(7919);
    std::uniform_int_distribution<int> tenths(0, keys * 3 * 10 - 1);
    std::vector<float> out;
    for (size_t i = 0; i < kPositions; ++i) out.push_back(float(tenths(random)) / 10.0f);
    return out;
}

// A head playing at one frame a step, wrapping at the end: what playback asks.
std::vector<float> PlaybackPositions(int keys)
{
    std::vector<float> out;
    for (size_t i = 0; i < kPositions; ++i) out.push_back(float(i % size_t(keys * 3)));
    return out;
}

// Arg 1: 0 for random positions, 1 for playback.
std::vector<float> PositionsFor(const benchmark::State& state)
{
    const int keys = int(state.range(0));
    return state.range(1) ? PlaybackPositions(keys) : Positions(keys);
}

// Curve positions in [0, 1], drawn the same way; arg 0 set: rising by 1/256 a step instead,
// as a curve played over time is asked.
std::vector<float> CurvePositions(const benchmark::State& state)
{
    std::mt19937 random(104729);
    std::uniform_real_distribution<float> x(0.0f, 1.0f);
    std::vector<float> out;
    for (size_t i = 0; i < kPositions; ++i) out.push_back(state.range(0) ? float(i % 257) / 256.0f : x(random));
    return out;
}

void HeapCounter(benchmark::State& state, int64_t before)
{
    state.counters["heap_bytes_added"] = double(MemoryManager::HeapBytesInUse() - before);
}

void BM_KeyframeStore_FindAt(benchmark::State& state)
{
    const int keys = int(state.range(0));
    CKeyFrameStore* store = StoreOf(keys);
    const std::vector<float> at = PositionsFor(state);
    const float length = float(keys * 3);
    size_t i = 0;
    const int64_t before = MemoryManager::HeapBytesInUse();
    for (auto _ : state) benchmark::DoNotOptimize(KeyframeStore_FindAt(store, at[i++ & (kPositions - 1)], length));
    HeapCounter(state, before);
    delete store;
}
BENCHMARK(BM_KeyframeStore_FindAt)->ArgsProduct({{10, 1000}, {0, 1}});

void BM_KeyframeStore_FindInRange(benchmark::State& state)
{
    const int keys = int(state.range(0));
    CKeyFrameStore* store = StoreOf(keys);
    const std::vector<float> at = PositionsFor(state);
    const float length = float(keys * 3);
    size_t i = 0;
    int32_t first[2], last[2];
    const int64_t before = MemoryManager::HeapBytesInUse();
    for (auto _ : state) {
        const float head = at[i++ & (kPositions - 1)];
        benchmark::DoNotOptimize(
            KeyframeStore_FindInRange(store, 1, 1, length, head, head + 1.5f, 1, first, last, false, false));
    }
    HeapCounter(state, before);
    delete store;
}
BENCHMARK(BM_KeyframeStore_FindInRange)->ArgsProduct({{10, 1000}, {0, 1}});

// The reference: the same keys as a plain sorted array.
void BM_UpperBoundOverFloats(benchmark::State& state)
{
    const int keys = int(state.range(0));
    std::vector<float> starts;
    for (int i = 0; i < keys; ++i) starts.push_back(float(i * 3));
    const std::vector<float> at = PositionsFor(state);
    size_t i = 0;
    for (auto _ : state) {
        const float p = at[i++ & (kPositions - 1)];
        const auto it = std::upper_bound(starts.begin(), starts.end(), p);
        const long index = long(it - starts.begin()) - 1;
        benchmark::DoNotOptimize(index >= 0 && p < starts[size_t(index)] + 2 ? index : -1);
    }
}
BENCHMARK(BM_UpperBoundOverFloats)->ArgsProduct({{10, 1000}, {0, 1}});

constexpr int kCurvePoints = 33;

void BM_AnimCurveChannel_Evaluate(benchmark::State& state)
{
    GC_SetManagesEngineObjects(false);
    CAnimCurveChannel* channel = new CAnimCurveChannel();
    AnimCurveChannel_SetPointCount(channel, kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        channel->points[i] = new CCurvePoint();
        channel->points[i]->posx = float(i) / (kCurvePoints - 1);
        channel->points[i]->value = float(i % 5);
    }
    AnimCurveChannel_Evaluate(channel, 0);
    const std::vector<float> at = CurvePositions(state);
    size_t i = 0;
    const int64_t before = MemoryManager::HeapBytesInUse();
    for (auto _ : state) benchmark::DoNotOptimize(AnimCurveChannel_Evaluate(channel, at[i++ & (kPositions - 1)]));
    HeapCounter(state, before);
    state.counters["rebuilds"] = channel->rebuilds;
    delete channel;
}
BENCHMARK(BM_AnimCurveChannel_Evaluate)->Arg(0)->Arg(1);

void BM_LerpOverVector(benchmark::State& state)
{
    struct Sample {
        float x, y;
    };
    std::vector<Sample> samples;
    for (int i = 0; i < kCurvePoints; ++i) samples.push_back({float(i) / (kCurvePoints - 1), float(i % 5)});
    const std::vector<float> at = CurvePositions(state);
    size_t i = 0;
    for (auto _ : state) {
        const float x = at[i++ & (kPositions - 1)];
        auto it = std::upper_bound(samples.begin(), samples.end(), x, [](float v, const Sample& s) { return v < s.x; });
        if (it == samples.end()) --it;
        if (it == samples.begin()) ++it;
        const Sample& a = *(it - 1);
        const Sample& b = *it;
        benchmark::DoNotOptimize(a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y));
    }
}
BENCHMARK(BM_LerpOverVector)->Arg(0)->Arg(1);


// A real track of 100 keys evaluated through its cache (after the first build only the stamp
// test and one search run) beside upper_bound plus a linear interpolation over plain arrays
// (goal: within 2x).
CSequenceRealTrack* RealTrackOf(int count)
{
    GC_SetManagesEngineObjects(false);
    auto* track = new CSequenceRealTrack();
    track->interpolation = 1;
    for (int i = 0; i < count; ++i) {
        auto* payload = new CRealTrackKey();
        payload->channel = 0;
        payload->value = float(i % 7);
        auto* channels = new KeyframeChannelMap(1);
        channels->Insert(0, payload);
        Keyframe_Add(track->keyframeStore, float(i * 3), 0, false, false, channels);
    }
    return track;
}

void BM_ParameterTrack_EvaluateChannel(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const bool advance = state.range(1) != 0;
    CSequenceRealTrack* track = RealTrackOf(keys);
    const std::vector<float> at = Positions(keys);
    const float length = float(keys * 3);
    float out = 0;
    track->EvaluateChannel(0, 0, length, &out);
    size_t i = 0;
    const int64_t before = MemoryManager::HeapBytesInUse();
    for (auto _ : state) {
        track->EvaluateChannel(0, at[i++ & (kPositions - 1)], length, &out);
        benchmark::DoNotOptimize(out);
        // Arg 1: another object's edit each pass, so the stamp test walks the store every time
        // (the cache stays); arg 0: nothing changed, one search only.
        if (advance) ++g_ModificationCounter;
    }
    HeapCounter(state, before);
    state.counters["rebuilds"] = double(track->cacheRebuilds);
    delete track;
}
BENCHMARK(BM_ParameterTrack_EvaluateChannel)->Args({100, 0})->Args({100, 1});

void BM_ParameterTrack_PlainInterpolation(benchmark::State& state)
{
    const int keys = int(state.range(0));
    std::vector<float> xs, ys;
    for (int k = 0; k < keys; ++k) {
        xs.push_back(float(k * 3));
        ys.push_back(float(k % 7));
    }
    const std::vector<float> at = Positions(keys);
    size_t i = 0;
    for (auto _ : state) {
        const float x = at[i++ & (kPositions - 1)];
        const size_t hi = size_t(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
        float out;
        if (hi == 0)
            out = ys[0];
        else if (hi == xs.size())
            out = ys.back();
        else
            out = ys[hi - 1] + (x - xs[hi - 1]) / (xs[hi] - xs[hi - 1]) * (ys[hi] - ys[hi - 1]);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ParameterTrack_PlainInterpolation)->Arg(100);

}  // namespace
