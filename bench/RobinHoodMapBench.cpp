// Lookups at load 0.6 (the fullest a map gets before it grows): RobinHoodMap against
// std::unordered_map, for hits and misses, from small member maps to large tables.
#include "runner/Platform/RobinHoodMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Keys for a map of the given size filled to its grow threshold. Hits are looked up in
// another order than they were inserted, so that neither map gains from meeting its
// entries in allocation order.
template <class K>
struct Keys {
    // hits holds the same keys as inserted in shuffled order; misses holds equally many keys that
    // are absent from the map.
    std::vector<K> inserted, hits, misses;
};

// Builds the key set for a size once and hands the same one to both integer benchmarks. The
// returned reference stays valid when other sizes are added, because std::map does not move its
// elements.
const Keys<int32_t>& IntKeys(uint32_t size)
{
    static std::map<uint32_t, Keys<int32_t>> cache;
    Keys<int32_t>& k = cache[size];
    if (!k.inserted.empty()) return k;
    const uint32_t count = RobinHoodMap<int32_t, int32_t>::GrowThresholdFor(size);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> d(0, 0x7FFFFFFF);
    std::unordered_set<int32_t> seen;
    // Both loops share seen, so a repeated draw is skipped and no key in misses can also be in
    // inserted.
    while (k.inserted.size() < count)
        if (int32_t key = d(rng); seen.insert(key).second) k.inserted.push_back(key);
    while (k.misses.size() < count)
        if (int32_t key = d(rng); seen.insert(key).second) k.misses.push_back(key);
    k.hits = k.inserted;
    std::shuffle(k.hits.begin(), k.hits.end(), rng);
    return k;
}

// Works like IntKeys, but the keys are pointers, so texts must own the characters for as long as
// cache holds the pointers. Both are static for that reason.
const Keys<const char*>& TextKeys(uint32_t size)
{
    static std::map<uint32_t, std::vector<std::string>> texts;
    static std::map<uint32_t, Keys<const char*>> cache;
    Keys<const char*>& k = cache[size];
    if (!k.inserted.empty()) return k;
    const uint32_t count = RobinHoodMap<const char*, int32_t>::GrowThresholdFor(size);
    std::vector<std::string>& t = texts[size];
    for (uint32_t i = 0; i < count; ++i) t.push_back("variable_" + std::to_string(i));
    for (uint32_t i = 0; i < count; ++i) t.push_back("missing_" + std::to_string(i));
    // Pointers are taken only after both loops have filled t. A push_back that reallocates would
    // move the strings, and a short string keeps its characters inside the object, so earlier
    // pointers would dangle. The first count strings are the inserted keys, the next count are the
    // misses.
    for (uint32_t i = 0; i < count; ++i) k.inserted.push_back(t[i].c_str());
    for (uint32_t i = 0; i < count; ++i) k.misses.push_back(t[count + i].c_str());
    k.hits = k.inserted;
    std::mt19937 rng(7);
    std::shuffle(k.hits.begin(), k.hits.end(), rng);
    return k;
}

// Times one find per iteration, walking the chosen keys round and round. The list must not be
// empty, since probe[0] is read before any bounds check. The index wraps by a comparison, which
// keeps a division out of the timed loop.
template <class K, class Find>
void Lookups(benchmark::State& state, const Keys<K>& keys, Find find)
{
    const std::vector<K>& probe = state.range(1) ? keys.hits : keys.misses;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find(probe[i]));
        if (++i == probe.size()) i = 0;
    }
}

// By default std::unordered_map would hash and compare a const char* by its address. This and
// TextEqual make it work on the text instead.
struct TextHash {
    size_t operator()(const char* s) const { return Hash_String(s); }
};
struct TextEqual {
    bool operator()(const char* a, const char* b) const { return Hash_StringEqual(a, b); }
};

void BM_RobinHoodFindInt(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const auto& k = IntKeys(size);
    // The map is built for size elements and then filled with exactly its grow threshold of keys.
    RobinHoodMap<int32_t, int32_t> map(size);
    for (int32_t key : k.inserted) map.Insert(key, key);
    Lookups(state, k, [&](int32_t key) { return map.Find(key); });
}
void BM_UnorderedFindInt(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const auto& k = IntKeys(size);
    std::unordered_map<int32_t, int32_t> map;
    // Buckets are reserved up front for size elements, more than are inserted, so no rehash
    // happens while filling.
    map.reserve(size);
    for (int32_t key : k.inserted) map.emplace(key, key);
    Lookups(state, k, [&](int32_t key) {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    });
}

void BM_RobinHoodFindText(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const auto& k = TextKeys(size);
    RobinHoodMap<const char*, int32_t> map(size);
    for (const char* key : k.inserted) map.Insert(key, 1);
    Lookups(state, k, [&](const char* key) { return map.Find(key); });
}
void BM_UnorderedFindText(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const auto& k = TextKeys(size);
    std::unordered_map<const char*, int32_t, TextHash, TextEqual> map;
    map.reserve(size);
    for (const char* key : k.inserted) map.emplace(key, 1);
    Lookups(state, k, [&](const char* key) {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    });
}

// Arguments: map size (elements), then 1 for hits or 0 for misses.
void Sizes(benchmark::internal::Benchmark* b)
{
    // Six runs for each benchmark: every size with hits first, then with misses.
    for (int64_t size : {64, 1024, 65536})
        for (int64_t hit : {1, 0}) b->Args({size, hit});
}

}  // namespace

BENCHMARK(BM_RobinHoodFindInt)->Apply(Sizes);
BENCHMARK(BM_UnorderedFindInt)->Apply(Sizes);
BENCHMARK(BM_RobinHoodFindText)->Apply(Sizes);
BENCHMARK(BM_UnorderedFindText)->Apply(Sizes);
