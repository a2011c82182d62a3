// The collector: a full collection over 1e5 and 1e6 live structs, the per-frame slice with 1e5
// live objects and 5e3 garbage structs a frame (p50 and p99 against the slice target), the cost
// of the write barrier per store, and memory over 10 000 frames of churn. The same churn runs
// through Lua 5.4 (bench/gc_churn.lua, when lua5.4 is installed) for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/LuaPeer.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Script/ErrorState.h"


namespace {
QBObjectBase* NewStruct() { return GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// A collector of its own with a global object made as the loader makes it, over the memory
// pools the game's start-up turns on.
struct Heap {
    explicit Heap(bool thread)
    {
        MemoryManager::Init();
        GC_Reset();
        g_GameStarted = true;
        GC_SetLoadingGameData(true);
        global = NewStruct();
        g_GlobalObject = global;
        g_ObjectContainer = new GCObjectContainer();
        Struct_SetObject(global, "ObjectContainer", g_ObjectContainer, 0);
        GCObjectSet_Add(GC_GetGeneration(4), global);
        GC_SetLoadingGameData(false);
        GC_RequestThreadUse(thread);
        if (thread) GC_StartThread();
    }
    ~Heap()
    {
        GC_Reset();
        g_GlobalObject = nullptr;
        g_ObjectContainer = nullptr;
    }
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // n live structs of one number member each, held by arrays of 1000 under the global object.
    void MakeLive(int n)
    {
        RValue outer = RValue_Undefined();
        outer.pArray = Array_Create();
        outer.kind = KIND_ARRAY;
        int chunks = (n + 999) / 1000;
        Array_Grow(outer.pArray, chunks);
        for (int c = 0; c < chunks; ++c) {
            RValue inner = RValue_Undefined();
            inner.pArray = Array_Create();
            inner.kind = KIND_ARRAY;
            int count = std::min(1000, n - c * 1000);
            Array_Grow(inner.pArray, count);
            GC_PushWriteTarget(inner.pArray);
            for (int i = 0; i < count; ++i) {
                QBObjectBase* s = NewStruct();
                Struct_SetReal(s, "x", i, 7);
                RValue v = RValue_Object(s);
                RValue_Copy(&inner.pArray->items[i], &v);
            }
            GC_PopWriteTargets(1);
            GC_PushWriteTarget(outer.pArray);
            RValue_Copy(&outer.pArray->items[c], &inner);
            GC_PopWriteTargets(1);
            RValue_Free(&inner);
        }
        Struct_SetValue(global, "live", &outer, 7);
        RValue_Free(&outer);
    }

    QBObjectBase* global = nullptr;
};

void MakeGarbage(int n)
{
    for (int i = 0; i < n; ++i) Struct_SetReal(NewStruct(), "x", i, 7);
}

int64_t Percentile(std::vector<int64_t> samples, double p)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(samples.size()));
    return samples[std::min(i, samples.size() - 1)];
}

// Bytes the memory manager has handed out and not yet taken back.
int64_t BytesInUse()
{
    tagIConsole* log = g_MemoryLog;
    g_MemoryLog = nullptr;
    int64_t used = MemoryManager::DumpMemory(nullptr, nullptr);
    g_MemoryLog = log;
    return used;
}

void BM_FullCollection(benchmark::State& state)
{
    Heap heap(false);
    heap.MakeLive(static_cast<int>(state.range(0)));
    GC_Collect(4);
    for (auto _ : state) {
        GC_Collect(4);
        GC_WaitForThread();
    }
    GCStats stats;
    GC_GetStats(&stats);
    state.counters["marked"] = static_cast<double>(stats.objectsTouched);
}
BENCHMARK(BM_FullCollection)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Frames of a 240-frame-per-second game over 1e5 live structs, each making 5e3 garbage structs
// and then running the frame step's slice; the frame wait deletes pooled objects and sleeps.
void BM_FrameSlice(benchmark::State& state)
{
    const bool thread = state.range(0) != 0;
    constexpr int kFrames = 1000;
    constexpr int64_t kPeriod = 1000000 / 240;
    for (auto _ : state) {
        state.PauseTiming();
        Heap heap(thread);
        GC_SetThreadFrameRate(240);
        heap.MakeLive(100000);
        GC_CollectAll();
        state.ResumeTiming();
        std::vector<int64_t> slices, frames;
        int finished = 0;
        uint32_t highest = 0;
        for (int f = 0; f < kFrames; ++f) {
            int64_t t0 = Timing_GetMicros();
            MakeGarbage(5000);
            int64_t t1 = Timing_GetMicros();
            GC_Collect(-1);
            int64_t t2 = Timing_GetMicros();
            slices.push_back(t2 - t1);
            frames.push_back(t2 - t0);
            if (GC_CollectionFinished()) ++finished;
            highest = std::max(highest, g_ObjectTable.count);
            int64_t idle = kPeriod - (Timing_GetMicros() - t0);
            if (idle > 0) idle = Run_FreePooledObjects(idle);
            Timing_Sleep(idle, false);
        }
        state.PauseTiming();
        state.counters["slice_p50_us"] = static_cast<double>(Percentile(slices, 0.5));
        state.counters["slice_p99_us"] = static_cast<double>(Percentile(slices, 0.99));
        state.counters["slice_max_us"] = static_cast<double>(Percentile(slices, 1.0));
        state.counters["slice_target_us"] = static_cast<double>(GC_GetTargetSliceTime());
        state.counters["frame_p50_us"] = static_cast<double>(Percentile(frames, 0.5));
        state.counters["frame_p99_us"] = static_cast<double>(Percentile(frames, 0.99));
        state.counters["frames_per_collection"] = finished ? static_cast<double>(kFrames) / finished : 0.0;
        state.counters["highest_object_count"] = highest;
        GC_SetThreadFrameRate(60);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameSlice)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// One store of an object value into a member cell: without the collector, within one
// generation, and from an old object to a young one (the remembered-set insert).
void BM_WriteBarrier(benchmark::State& state)
{
    Heap heap(false);
    const int mode = static_cast<int>(state.range(0));
    QBObjectBase* parent = NewStruct();
    Struct_SetReal(parent, "x", 0, 7);
    Struct_SetObject(heap.global, "parent", parent, 7);
    if (mode == 2) parent->generation = 3;
    QBObjectBase* child = NewStruct();
    Struct_SetObject(heap.global, "child", child, 7);
    RValue* cell = parent->FindMemberByName("x");
    const RValue value = RValue_Object(child);
    g_GCEnabled = mode != 0;
    GC_PushWriteTarget(parent);
    for (auto _ : state) {
        RValue_Copy(cell, &value);
        benchmark::DoNotOptimize(cell);
    }
    GC_PopWriteTargets(1);
    g_GCEnabled = true;
    parent->generation = 0;
    state.SetLabel(mode == 0 ? "collector off" : mode == 1 ? "same generation" : "old to young");
}
BENCHMARK(BM_WriteBarrier)->Arg(0)->Arg(1)->Arg(2);

void CountDispose(RValue*, CInstance*, CInstance*, int, RValue*) {}

// 10 000 frames of 500 garbage structs and one disposable struct each, back to back. The
// thread is paced for frames this short, so that handing over a batch costs no long wait.
void BM_ChurnMemory(benchmark::State& state)
{
    const bool thread = state.range(0) != 0;
    for (auto _ : state) {
        Heap heap(thread);
        auto* dispose = new CScriptRef(0, KIND_UNSET);
        dispose->builtinRoutine = CountDispose;
        Struct_SetObject(heap.global, "dispose", dispose, 7);
        GC_SetThreadFrameRate(10000);
        int64_t bytes1000 = 0, highestBytes = 0;
        uint32_t count1000 = 0, highest = 0;
        for (int f = 1; f <= 10000; ++f) {
            MakeGarbage(500);
            Struct_SetObject(NewStruct(), "@@Dispose@@", dispose, 7);
            GC_Collect(-1);
            highest = std::max(highest, g_ObjectTable.count);
            if (f % 100 == 0) highestBytes = std::max(highestBytes, BytesInUse());
            if (f == 1000) {
                bytes1000 = BytesInUse();
                count1000 = g_ObjectTable.count;
            }
        }
        state.counters["objects_frame_1000"] = count1000;
        state.counters["objects_frame_10000"] = g_ObjectTable.count;
        state.counters["objects_highest"] = highest;
        state.counters["kib_in_use_frame_1000"] = static_cast<double>(bytes1000 / 1024);
        state.counters["kib_in_use_frame_10000"] = static_cast<double>(BytesInUse() / 1024);
        state.counters["kib_in_use_highest"] = static_cast<double>(highestBytes / 1024);
        GC_SetThreadFrameRate(60);
    }
}
BENCHMARK(BM_ChurnMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same figures from Lua 5.4's collector.
void BM_LuaChurn(benchmark::State& state)
{
    for (auto _ : state) {
        const LuaFigures lua = RunLuaPeer("gc_churn.lua");
        if (!lua.error.empty()) {
            state.SkipWithError(lua.error.c_str());
            return;
        }
        for (const auto& [name, value] : lua.values) state.counters[name] = value;
    }
}
BENCHMARK(BM_LuaChurn)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace
