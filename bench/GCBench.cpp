// The collector: a full collection over 1e5 and 1e6 live structs, the per-frame slice with 1e5
// live objects under heavy and light garbage (p50 and p99, the frame's time over its own work,
// the phases and generations the slowest slices spent their time in, and each phase's cost per
// object made), the cost of the write barrier per store, and memory over 10 000 frames of
// churn, and a bytecode game's slices and memory without idle time (BM_BytecodeGameSlices). The
// same churn runs through Lua 5.4 (bench/gc_churn.lua, when lua5.4 is installed) for
// comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/LuaPeer.h"
#include "bench/ThreadClock.h"
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "runner/Function/Function_Registry.h"
#include "runner/VM/VM_Exec.h"
#include "bench/BenchLoad.h"
#include "tests/Code/VMPrograms.h"
#include "runner/Base/ErrorState.h"


namespace {
QBObjectBase* NewStruct() { return GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// n live structs of one number member each, held by arrays of 1000 as the holder's "live".
void MakeLiveSet(QBObjectBase* holder, int n)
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
    Struct_SetValue(holder, "live", &outer, 7);
    RValue_Free(&outer);
}

// A collector of its own with a global object made as the loader makes it, over the memory
// pools the game's start-up turns on.
struct Heap {
    explicit Heap(bool thread)
    {
        MemoryManager::Init();
        Reset();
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
        Reset();
        g_GlobalObject = nullptr;
        g_ObjectContainer = nullptr;
    }
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    void MakeLive(int n) { MakeLiveSet(global, n); }

    QBObjectBase* global = nullptr;

private:
    // The reset deletes every object in the table, the engine's shared prototypes with them.
    static void Reset()
    {
        GC_Reset();
        Runner_ForgetCachedPrototypes();
    }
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

// The slices' wall-time median, p99 and longest, and their CPU time's p99.
void AddSliceFigures(benchmark::State& state, const std::vector<int64_t>& slices, const std::vector<int64_t>& sliceCpu)
{
    state.counters["slice_p50_us"] = static_cast<double>(Percentile(slices, 0.5));
    state.counters["slice_p99_us"] = static_cast<double>(Percentile(slices, 0.99));
    state.counters["slice_max_us"] = static_cast<double>(Percentile(slices, 1.0));
    state.counters["slice_cpu_p99_us"] = static_cast<double>(Percentile(sliceCpu, 0.99));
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

// The process's resident memory in MiB, from its own accounting.
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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

int g_disposeCalls = 0;
void CountDispose(RValue*, CInstance*, CInstance*, int, RValue*) { g_disposeCalls += 1; }

// Stores a value into an array element as engine code does, with the array as write target.
void PutInArray(RefDynamicArrayOfRValue* array, int index, const RValue* value)
{
    GC_PushWriteTarget(array);
    RValue_Copy(&array->items[index], value);
    GC_PopWriteTargets(1);
}

RValue NewArrayValue(int length)
{
    RValue v = RValue_Undefined();
    v.pArray = Array_Create();
    v.kind = KIND_ARRAY;
    Array_Grow(v.pArray, length);
    return v;
}

// What a game's frame makes: structs of two numbers and a string, every fourth with a small
// array, every tenth with a child struct, one in a hundred with a dispose method; `objects`
// collector objects in all. Every tenth struct is kept in `kept` (grown as needed).
void MakeFrameGarbage(int objects, CScriptRef* dispose, RValue* kept)
{
    int made = 0, keptCount = 0;
    for (int i = 0; made < objects; ++i) {
        QBObjectBase* s = NewStruct();
        made += 1;
        Struct_SetReal(s, "x", i, 7);
        Struct_SetReal(s, "y", -i, 7);
        Struct_SetString(s, "name", "garbage", 7);
        if (i % 4 == 0) {
            RValue items = NewArrayValue(4);
            for (int k = 0; k < 4; ++k) items.pArray->items[k] = RValue_Real(k);
            Struct_SetValue(s, "items", &items, 7);
            RValue_Free(&items);
            made += 1;
        }
        if (i % 10 == 0) {
            QBObjectBase* child = NewStruct();
            Struct_SetReal(child, "x", i, 7);
            Struct_SetObject(s, "child", child, 7);
            made += 1;
        }
        if (i % 100 == 0) Struct_SetObject(s, "dispose", dispose, 7);
        if (i % 10 == 5) {
            if (keptCount >= kept->pArray->length) Array_Grow(kept->pArray, keptCount * 2 + 16);
            RValue v = RValue_Object(s);
            PutInArray(kept->pArray, keptCount++, &v);
        }
    }
}

// A plain game's garbage: half of `objects` structs of two numbers, half arrays of four numbers,
// none kept.
void MakePlainGarbage(int objects)
{
    for (int i = 0; i < objects / 2; ++i) {
        QBObjectBase* s = NewStruct();
        Struct_SetReal(s, "x", i, 7);
        Struct_SetReal(s, "y", -i, 7);
        RValue items = NewArrayValue(4);
        for (int k = 0; k < 4; ++k) items.pArray->items[k] = RValue_Real(k);
        RValue_Free(&items);
    }
}

// Where the slowest 1% of the slices spent their time (mean µs per phase) and which
// generations they belonged to.
void AddSlowSliceParts(benchmark::State& state, const std::vector<int64_t>& slices,
                       const std::vector<GCTestSlice>& parts)
{
    const int64_t p99 = Percentile(slices, 0.99);
    double mark = 0, wait = 0, dispose = 0, sweep = 0, compact = 0;
    double before = 0, start = 0, roots = 0, stack = 0, entries = 0, budget = 0, owes = 0;
    int slow = 0, byGeneration[GC_GENERATIONS + 1] = {};
    for (size_t i = 0; i < slices.size(); ++i) {
        if (slices[i] < p99) continue;
        const GCTestSlice& p = parts[i];
        slow += 1;
        mark += p.mark;
        wait += p.wait;
        dispose += p.dispose;
        sweep += p.sweep;
        compact += p.compact;
        before += p.before;
        start += p.start;
        roots += p.roots;
        stack += p.stack;
        entries += static_cast<double>(p.markWork);
        budget += static_cast<double>(p.budget);
        owes += static_cast<double>(p.owes);
        byGeneration[std::clamp<int>(p.generation, 0, GC_GENERATIONS)] += 1;
    }
    if (slow == 0) return;
    state.counters["slow_mark_us"] = mark / slow;
    state.counters["slow_wait_us"] = wait / slow;
    state.counters["slow_dispose_us"] = dispose / slow;
    state.counters["slow_sweep_us"] = sweep / slow;
    state.counters["slow_compact_us"] = compact / slow;
    state.counters["slow_before_us"] = before / slow;
    state.counters["slow_mark_start_us"] = start / slow;
    state.counters["slow_mark_roots_us"] = roots / slow;
    state.counters["slow_mark_stack_us"] = stack / slow;
    state.counters["slow_mark_work"] = entries / slow;
    state.counters["slow_budget"] = budget / slow;
    state.counters["slow_owes"] = owes / slow;
    for (int g = 0; g < GC_GENERATIONS; ++g)
        if (byGeneration[g]) state.counters["slow_in_gen" + std::to_string(g)] = byGeneration[g];
}

// What each phase cost over the whole run, in slices and in the frames' idle work, in ns per
// collector object the frames made.
void AddPhaseCostPerObject(benchmark::State& state, const std::vector<GCTestSlice>& parts,
                           const std::vector<GCTestSlice>& idleParts, int64_t made)
{
    double mark = 0, wait = 0, dispose = 0, sweep = 0, compact = 0, idle = 0;
    for (const GCTestSlice& p : parts) {
        mark += p.mark;
        wait += p.wait;
        dispose += p.dispose;
        sweep += p.sweep;
        compact += p.compact;
    }
    for (const GCTestSlice& p : idleParts) {
        mark += p.mark;
        idle += p.mark;
        dispose += p.dispose;
        sweep += p.sweep;
        compact += p.compact;
        idle += p.dispose + p.sweep + p.compact;
    }
    const double ns = 1000.0 / static_cast<double>(made > 0 ? made : 1);
    state.counters["mark_ns_per_object"] = mark * ns;
    state.counters["wait_ns_per_object"] = wait * ns;
    state.counters["dispose_ns_per_object"] = dispose * ns;
    state.counters["sweep_ns_per_object"] = sweep * ns;
    state.counters["compact_ns_per_object"] = compact * ns;
    state.counters["idle_ns_per_object"] = idle * ns;
}

// Frames of a 60-frame-per-second game over 1e5 live structs. Each frame makes its garbage
// (10 000 objects, or 200 or 1000 for the light loads); what it keeps lives 30 frames and every
// tenth of those 300, and 100 live structs are replaced by new ones, so that the older
// generations are collected too and their dispose methods run. A plain game (fourth argument 1)
// makes only structs and small arrays, half each, and keeps nothing. Then the frame step's
// slice; the frame wait goes on with the collection and deletes pooled objects, as the runner's
// does, and sleeps. Without the frame wait (third argument 0) frames follow each other at once,
// as the program's do with its frame wait off: the collector has no idle time and must keep up
// in its slices. The frame's own work is the garbage making; a frame over it by more than the
// slice is the collector's cost outside the slice (the thread, the allocator). CPU figures are
// the main thread's. Resident memory: before the live set is made, once it is made and
// collected, and the highest, read every 10 frames with the highest the memory manager had
// handed out (a process keeps what earlier runs took: one run a process for these).
void BM_FrameSlice(benchmark::State& state)
{
    const bool thread = state.range(0) != 0;
    const int garbage = static_cast<int>(state.range(1));
    const bool frameWait = state.range(2) != 0;
    const bool plain = state.range(3) != 0;
    constexpr int kFrames = 2000;
    constexpr int kLive = 100000;
    constexpr int64_t kPeriod = 1000000 / 60;
    for (auto _ : state) {
        state.PauseTiming();
        Heap heap(thread);
        GC_SetMethodCallHook(Method_CallOnSelf);
        GC_SetThreadFrameRate(60);
        const double residentBefore = ResidentMiB();
        heap.MakeLive(kLive);
        auto* dispose = new CScriptRef(0, KIND_UNSET);
        dispose->builtinRoutine = CountDispose;
        Struct_SetObject(heap.global, "disposer", dispose, 7);
        RValue shortRing = NewArrayValue(30), longRing = NewArrayValue(30);
        Struct_SetValue(heap.global, "short", &shortRing, 7);
        Struct_SetValue(heap.global, "long", &longRing, 7);
        RValue* live = heap.global->FindMemberByName("live");
        GC_CollectAll();
        const double residentLive = ResidentMiB();
        double residentHighest = residentLive;
        int64_t bytesHighest = BytesInUse();
        g_disposeCalls = 0;
        uint32_t random = 12345;
        GCTest_TakeIdleFigures();
        state.ResumeTiming();
        std::vector<int64_t> slices, sliceCpu, own, frames;
        std::vector<GCTestSlice> parts, idleParts;
        int collections[GC_GENERATIONS + 1] = {};
        double markedBy[GC_GENERATIONS + 1] = {};
        uint32_t highest = 0;
        int64_t made = 0, idleOver = 0;
        for (int f = 0; f < kFrames; ++f) {
            const int64_t entered = static_cast<int64_t>(g_ObjectTable.count);
            const int64_t t0 = Timing_GetMicros();
            if (plain) {
                MakePlainGarbage(garbage);
            } else {
                RValue kept = NewArrayValue(0);
                MakeFrameGarbage(garbage, dispose, &kept);
                PutInArray(shortRing.pArray, f % 30, &kept);
                if (f % 10 == 0) PutInArray(longRing.pArray, (f / 10) % 30, &kept);
                RValue_Free(&kept);
            }
            for (int r = 0; r < (plain ? 0 : 100); ++r) {
                random = random * 1664525u + 1013904223u;
                const int at = static_cast<int>(random % kLive);
                RefDynamicArrayOfRValue* chunk = live->pArray->items[at / 1000].pArray;
                QBObjectBase* s = NewStruct();
                Struct_SetReal(s, "x", at, 7);
                RValue v = RValue_Object(s);
                PutInArray(chunk, at % 1000, &v);
            }
            const int64_t t1 = Timing_GetMicros();
            // Only slices free table entries.
            made += static_cast<int64_t>(g_ObjectTable.count) - entered;
            const double c1 = ThreadSeconds();
            GC_Collect(-1);
            const int64_t t2 = Timing_GetMicros();
            slices.push_back(t2 - t1);
            parts.push_back(GCTest_LastSlice());
            sliceCpu.push_back(static_cast<int64_t>((ThreadSeconds() - c1) * 1e6));
            own.push_back(t1 - t0);
            frames.push_back(t2 - t0);
            const auto countCollection = [&] {
                GCStats stats;
                GC_GetStats(&stats);
                const int g = std::clamp<int>(stats.generationCollected, 0, GC_GENERATIONS);
                collections[g] += 1;
                markedBy[g] += static_cast<double>(stats.objectsTouched);
            };
            if (GC_CollectionFinished()) countCollection();
            highest = std::max(highest, g_ObjectTable.count);
            if (f % 10 == 0) {
                residentHighest = std::max(residentHighest, ResidentMiB());
                bytesHighest = std::max(bytesHighest, BytesInUse());
            }
            if (!frameWait) continue;
            const int64_t t3 = Timing_GetMicros();
            int64_t idle = kPeriod - (t3 - t0);
            if (idle > 0) {
                const int64_t offered = idle;
                idle = Run_FreePooledObjects(idle);
                idleOver = std::max(idleOver, Timing_GetMicros() - t3 - offered);
            }
            idleParts.push_back(GCTest_TakeIdleFigures());
            if (idleParts.back().finished) countCollection();
            Timing_Sleep(idle, false);
        }
        state.PauseTiming();
        RValue_Free(&shortRing);
        RValue_Free(&longRing);
        AddSliceFigures(state, slices, sliceCpu);
        state.counters["own_p99_us"] = static_cast<double>(Percentile(own, 0.99));
        state.counters["frame_p50_us"] = static_cast<double>(Percentile(frames, 0.5));
        state.counters["frame_p99_us"] = static_cast<double>(Percentile(frames, 0.99));
        state.counters["frame_p99_over_own_us"] =
            static_cast<double>(Percentile(frames, 0.99) - Percentile(own, 0.99));
        for (int g = 0; g < GC_GENERATIONS; ++g) {
            state.counters["collections_gen" + std::to_string(g)] = collections[g];
            if (collections[g]) state.counters["marked_per_gen" + std::to_string(g)] = markedBy[g] / collections[g];
        }
        AddSlowSliceParts(state, slices, parts);
        int64_t longestStart = 0;
        for (const GCTestSlice& p : parts) longestStart = std::max(longestStart, p.start);
        state.counters["mark_start_max_us"] = static_cast<double>(longestStart);
        // How far one frame's idle work ran past the time it was offered.
        state.counters["idle_over_max_us"] = static_cast<double>(idleOver);
        AddPhaseCostPerObject(state, parts, idleParts, made);
        state.counters["dispose_calls"] = g_disposeCalls;
        state.counters["highest_object_count"] = highest;
        state.counters["resident_before_mib"] = residentBefore;
        state.counters["resident_live_mib"] = residentLive;
        state.counters["resident_highest_mib"] = residentHighest;
        state.counters["in_use_highest_mib"] = static_cast<double>(bytesHighest) / (1024.0 * 1024.0);
        // The highest over the live set's own, both without what the process held before it.
        state.counters["resident_over_live"] =
            (residentHighest - residentBefore) / std::max(residentLive - residentBefore, 1.0);
        state.SetLabel(std::string(thread ? "thread" : "no thread") + (garbage > 1000 ? ", heavy" : ", light") +
                       (frameWait ? "" : ", no frame wait") + (plain ? ", plain" : ""));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameSlice)
    ->ArgNames({"thread", "garbage", "wait", "plain"})
    ->Args({0, 10000, 1, 0})
    ->Args({1, 10000, 1, 0})
    ->Args({0, 200, 1, 0})
    ->Args({1, 200, 1, 0})
    ->Args({0, 10000, 0, 0})
    ->Args({1, 10000, 0, 0})
    ->Args({0, 1000, 0, 0})
    ->Args({1, 1000, 0, 0})
    ->Args({0, 10000, 0, 1})
    ->Args({1, 10000, 0, 1})
    ->Args({0, 1000, 0, 1})
    ->Args({1, 1000, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
// The bytecode game of the collector's pacing: a data file of assembled scripts, loaded as the
// program loads one (its global object, container and collector thread), keeps 100 000 structs
// alive (made by the benchmark under the global object) and every frame makes garbage through
// the interpreter, "structs" of {px, py} and "arrays" of four numbers: 5 000 of each (heavy) or
// 500 (light). Frames follow each other without a frame wait, each ending in the frame step's
// slice, as the program runs on the null device with PRISMVALE_FRAME_WAIT=0: the collector has
// no idle time. Slice median and p99 (wall time, and the main thread's CPU time), and the
// highest resident memory over the live set's (both above what the process held before the live
// set was made; one run a process, as for BM_FrameSlice).
std::vector<uint8_t> GarbageGame(int32_t newObject, std::string* error)
{
    const std::vector<VMProgram> scripts = {
        {"structs",
         VMLoop("loop", "    pushi.e 2\n    conv.i.v\n    push.s \"py\"\n    conv.s.v\n    pushloc.v i\n"
                        "    push.s \"px\"\n    conv.s.v\n    call.i " +
                            std::to_string(newObject) + ", 4\n    pop.v.v local.s\n") +
             "    pushloc.v i\n    ret.v\n",
         1},
        {"arrays",
         VMLoop("loop", "    pushi.e 4\n    conv.i.v\n    call.i array_create, 1\n    pop.v.v local.a\n") +
             "    pushloc.v i\n    ret.v\n",
         1},
    };
    return VMPrograms_File(scripts, error);
}

void BM_BytecodeGameSlices(benchmark::State& state)
{
    const int perFrame = static_cast<int>(state.range(0));
    constexpr int kFrames = 2000;
    constexpr int kLive = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryManager::Init();
        Function_Clear();
        InitKSLFunctions();
        int32_t newObject = -1;
        Function_FindByName("@@NewObject@@", &newObject);
        std::string error;
        const std::vector<uint8_t> file = GarbageGame(newObject, &error);
        if (file.empty() || !LoadGame_FromMemory(file.data(), file.size())) {
            state.SkipWithError(error.empty() ? "the game does not load" : error.c_str());
            return;
        }
        GC_SetThreadFrameRate(60);
        CCode* structs = Script_Get(Script_FindByName("structs"))->code;
        CCode* arrays = Script_Get(Script_FindByName("arrays"))->code;
        const double residentBefore = ResidentMiB();
        MakeLiveSet(g_GlobalObject, kLive);
        GC_CollectAll();
        const double residentLive = ResidentMiB();
        double residentHighest = residentLive;
        std::vector<int64_t> slices, sliceCpu, frames;
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            const int64_t t0 = Timing_GetMicros();
            for (CCode* script : {structs, arrays}) {
                RValue count = RValue_Real(perFrame), result = RValue_Undefined();
                VM_ExecuteCode(script, nullptr, nullptr, &result, nullptr, 1, &count);
                RValue_Free(&result);
            }
            const int64_t t1 = Timing_GetMicros();
            const double c1 = ThreadSeconds();
            GC_Collect(-1);
            const int64_t t2 = Timing_GetMicros();
            slices.push_back(t2 - t1);
            sliceCpu.push_back(static_cast<int64_t>((ThreadSeconds() - c1) * 1e6));
            frames.push_back(t2 - t0);
            if (f % 10 == 0) residentHighest = std::max(residentHighest, ResidentMiB());
        }
        state.PauseTiming();
        AddSliceFigures(state, slices, sliceCpu);
        state.counters["slice_cpu_p50_us"] = static_cast<double>(Percentile(sliceCpu, 0.5));
        state.counters["frame_p50_us"] = static_cast<double>(Percentile(frames, 0.5));
        state.counters["resident_live_mib"] = residentLive - residentBefore;
        state.counters["resident_highest_mib"] = residentHighest - residentBefore;
        state.counters["resident_over_live"] =
            (residentHighest - residentBefore) / std::max(residentLive - residentBefore, 1.0);
        state.counters["load"] = LoadAverage();
        state.SetLabel(perFrame > 1000 ? "heavy" : "light");
        RunnerFreeGame();
        Function_Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BytecodeGameSlices)->Arg(5000)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace
