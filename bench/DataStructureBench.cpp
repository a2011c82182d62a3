// The script containers against the standard ones in the same run: map insert and find with
// string and number keys, a default map filled with Set and read back at sizes far past its
// bucket count, list append and read, and whole walks of a map with FindFirst and FindNext.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"

namespace {
// The same keys in both forms, std::string for the standard map and RValue for the script map,
// made once outside the timed loops so that neither side pays for building them.
struct StringKeys {
    std::vector<std::string> texts;
    std::vector<RValue> values;
    explicit StringKeys(int64_t n)
    {
        // The multiplier spreads the digits while the keys stay distinct: i = 3 gives "key_23757".
        for (int64_t i = 0; i < n; ++i) texts.push_back("key_" + std::to_string(i * 7919));
        // Sized once before the strings are made, so the elements do not move while they are being
        // filled.
        values.resize(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) RValue_InitString(&values[i], texts[i].c_str());
    }
    ~StringKeys()
    {
        // RValue_InitString has its counterpart here: the strings are released by hand, after the
        // maps declared later in the benchmark functions are gone.
        for (RValue& v : values) RValue_Free(&v);
    }
};

// Gives 0, 1.5, 3, 4.5 and so on, whole and fractional keys in turn. Multiples of 0.5 are exact in
// a double at these sizes, so a key computed again for a lookup equals the one inserted.
double NumberKey(int64_t i) { return static_cast<double>(i) * 1.5; }

void AddNumberKeys(CDS_Map& map, int64_t n)
{
    RValue one = RValue_Real(1);
    for (int64_t i = 0; i < n; ++i) {
        RValue k = RValue_Real(NumberKey(i));
        map.Add(&k, &one);
    }
}

// The map is made and destroyed inside the timed loop, so the time per key includes its share of
// the teardown. The standard counterpart does the same.
void BM_DsMapInsertString(benchmark::State& state)
{
    StringKeys keys(state.range(0));
    RValue one = RValue_Real(1);
    for (auto _ : state) {
        CDS_Map map;
        for (const RValue& k : keys.values) map.Add(&k, &one);
        benchmark::DoNotOptimize(map.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapInsertString(benchmark::State& state)
{
    StringKeys keys(state.range(0));
    for (auto _ : state) {
        // Starts empty with no reserve, so its rehashing while it grows is part of the time, as is
        // copying each key string.
        std::unordered_map<std::string, double> map;
        for (const std::string& k : keys.texts) map.emplace(k, 1.0);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Filling is outside the loop. Each iteration looks up all n keys in insertion order and every
// lookup is a hit, which is why the items are iterations times n.
void BM_DsMapFindString(benchmark::State& state)
{
    StringKeys keys(state.range(0));
    RValue one = RValue_Real(1);
    CDS_Map map;
    for (const RValue& k : keys.values) map.Add(&k, &one);
    for (auto _ : state)
        for (const RValue& k : keys.values) benchmark::DoNotOptimize(map.Find(&k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapFindString(benchmark::State& state)
{
    StringKeys keys(state.range(0));
    std::unordered_map<std::string, double> map;
    for (const std::string& k : keys.texts) map.emplace(k, 1.0);
    for (auto _ : state)
        for (const std::string& k : keys.texts) benchmark::DoNotOptimize(map.find(k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Making the RValue for each key is part of the timed work, as a script's number argument would
// also have to be made.
void BM_DsMapInsertNumber(benchmark::State& state)
{
    for (auto _ : state) {
        CDS_Map map;
        AddNumberKeys(map, state.range(0));
        benchmark::DoNotOptimize(map.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapInsertNumber(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<double, double> map;
        for (int64_t i = 0; i < state.range(0); ++i) map.emplace(NumberKey(i), 1.0);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The keys are computed anew for each lookup, and the standard counterpart below does the same, so
// that cost falls on both sides.
void BM_DsMapFindNumber(benchmark::State& state)
{
    CDS_Map map;
    AddNumberKeys(map, state.range(0));
    for (auto _ : state)
        for (int64_t i = 0; i < state.range(0); ++i) {
            RValue k = RValue_Real(NumberKey(i));
            benchmark::DoNotOptimize(map.Find(&k));
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapFindNumber(benchmark::State& state)
{
    std::unordered_map<double, double> map;
    for (int64_t i = 0; i < state.range(0); ++i) map.emplace(NumberKey(i), 1.0);
    for (auto _ : state)
        for (int64_t i = 0; i < state.range(0); ++i) benchmark::DoNotOptimize(map.find(NumberKey(i)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Set then Find of n keys in a default map (256 buckets), against std::unordered_map, both
// allocating from the engine's pools as they do once the runner has started.
void BM_DsMapSetGetNumber(benchmark::State& state)
{
    // Comes before the map is made, so that the map's allocations happen with the pools already
    // set up.
    MemoryManager::Init();
    RValue one = RValue_Real(1);
    for (auto _ : state) {
        CDS_Map map;
        for (int64_t i = 0; i < state.range(0); ++i) {
            RValue k = RValue_Real(NumberKey(i));
            map.Set(&k, &one);
        }
        // A second pass, begun only after the last Set, so that every Find meets the map at its
        // full size.
        for (int64_t i = 0; i < state.range(0); ++i) {
            RValue k = RValue_Real(NumberKey(i));
            benchmark::DoNotOptimize(map.Find(&k));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapSetGetNumber(benchmark::State& state)
{
    // Called here too, though no script container is used, so that both maps run under the same
    // allocator.
    MemoryManager::Init();
    for (auto _ : state) {
        std::unordered_map<double, double> map;
        // Makes an entry with value 0 and then assigns 1, where emplace in the insert benchmarks
        // builds it in one step.
        for (int64_t i = 0; i < state.range(0); ++i) map[NumberKey(i)] = 1.0;
        for (int64_t i = 0; i < state.range(0); ++i) benchmark::DoNotOptimize(map.find(NumberKey(i)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsMapSetGetString(benchmark::State& state)
{
    // Comes before the keys as well as the map, so the key strings are also made after the pools
    // are set up.
    MemoryManager::Init();
    StringKeys keys(state.range(0));
    RValue one = RValue_Real(1);
    for (auto _ : state) {
        CDS_Map map;
        for (const RValue& k : keys.values) map.Set(&k, &one);
        for (const RValue& k : keys.values) benchmark::DoNotOptimize(map.Find(&k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMapSetGetString(benchmark::State& state)
{
    MemoryManager::Init();
    StringKeys keys(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, double> map;
        for (const std::string& k : keys.texts) map[k] = 1.0;
        for (const std::string& k : keys.texts) benchmark::DoNotOptimize(map.find(k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Appends n numbers and reads them back by index, in a new list each time. Growth and teardown are
// therefore timed along with the reads.
void BM_DsListPushGet(benchmark::State& state)
{
    for (auto _ : state) {
        CDS_List list;
        for (int64_t i = 0; i < state.range(0); ++i) {
            RValue v = RValue_Real(static_cast<double>(i));
            list.Add(&v);
        }
        double sum = 0;
        // The index stays below Size(), so each GetAt names an element added above, and val holds
        // a number since only reals went in. The sum, 499 500 for 1000 entries, keeps the reads
        // from being dropped.
        for (int32_t i = 0; i < list.Size(); ++i) sum += list.GetAt(i)->val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Holds RValues and not plain doubles, so that both lists carry elements of the same type. There
// is no reserve, so the vector's growth is timed too.
void BM_VectorPushGet(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<RValue> list;
        for (int64_t i = 0; i < state.range(0); ++i) list.push_back(RValue_Real(static_cast<double>(i)));
        double sum = 0;
        for (size_t i = 0; i < list.size(); ++i) sum += list[i].val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A whole walk of an n-entry map with FindFirst and FindNext; items are FindNext calls.
void BM_DsMapFindNextWalk(benchmark::State& state)
{
    StringKeys keys(state.range(0));
    RValue one = RValue_Real(1);
    CDS_Map map;
    for (const RValue& k : keys.values) map.Add(&k, &one);
    for (auto _ : state) {
        int64_t n = 0;
        // The key returned by one call is the argument of the next, and null ends the walk. Three
        // entries take one FindFirst and three FindNext calls, the last returning null, so n
        // entries make n FindNext calls.
        for (RValue* k = map.FindFirst(); k; k = map.FindNext(k)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The walk over number keys, whose near neighbours FindNext must also rule out.
void BM_DsMapFindNextWalkNumber(benchmark::State& state)
{
    // Filled once before the loop and left unchanged by it, so every walk covers the same entries.
    CDS_Map map;
    AddNumberKeys(map, state.range(0));
    for (auto _ : state) {
        int64_t n = 0;
        for (RValue* k = map.FindFirst(); k; k = map.FindNext(k)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same walk over the nodes, for scale.
void BM_DsMapNodeWalk(benchmark::State& state)
{
    StringKeys keys(state.range(0));
    RValue one = RValue_Real(1);
    CDS_Map map;
    for (const RValue& k : keys.values) map.Add(&k, &one);
    for (auto _ : state) {
        int64_t n = 0;
        // Steps from node to node without passing a key back in, so the difference from the key
        // walk is what FindNext adds.
        for (CDS_MapNode* node = map.FirstNode(); node; node = map.NextNode(node)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
}  // namespace

// Each script container benchmark is followed by its standard counterpart at the same sizes, so
// the two results stand next to each other in the output.
BENCHMARK(BM_DsMapInsertString)->Arg(1000)->Arg(10000);
BENCHMARK(BM_UnorderedMapInsertString)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DsMapFindString)->Arg(1000)->Arg(10000);
BENCHMARK(BM_UnorderedMapFindString)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DsMapInsertNumber)->Arg(1000)->Arg(10000);
BENCHMARK(BM_UnorderedMapInsertNumber)->Arg(1000)->Arg(10000);
BENCHMARK(BM_DsMapFindNumber)->Arg(1000)->Arg(10000);
BENCHMARK(BM_UnorderedMapFindNumber)->Arg(1000)->Arg(10000);
// Registered after the plain insert and find runs. MemoryManager::Init is called from here on and
// nothing in these benchmarks undoes it, so moving these lines up would change the conditions of
// those runs. At the largest size 256 buckets would hold about 3900 keys each if their number
// stayed fixed, so a cost that grows with the chains shows clearly.
BENCHMARK(BM_DsMapSetGetNumber)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapSetGetNumber)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMapSetGetString)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapSetGetString)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListPushGet)->Arg(1000)->Arg(100000);
BENCHMARK(BM_VectorPushGet)->Arg(1000)->Arg(100000);
// The sizes grow tenfold, so a walk with a constant cost per step also takes ten times as long and
// its items per second stay level. A fall there means that FindNext slows down as the map grows.
BENCHMARK(BM_DsMapFindNextWalk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMapFindNextWalkNumber)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMapNodeWalk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
