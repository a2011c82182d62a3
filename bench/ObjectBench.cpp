// Member get and set by slot id on structs of 8, 32 and 128 members, against a standard hash
// map of id to value with the same ids, in the same run.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/ObjectBase.h"

namespace {
// Ids rise in steps of 3, so they are distinct but not consecutive: n = 8 gives 100000, 100003 and
// so on to 100021. Both containers are filled from this list.
std::vector<int32_t> Ids(int n)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(100000 + i * 3);
    return ids;
}

// Owns one object holding a member for each id, with the id itself as the value. Filling happens
// in the constructor, so the benchmarks only touch members that already exist.
struct Struct {
    QBObjectBase* object;
    std::vector<int32_t> ids;

    explicit Struct(int n) : object(GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false)), ids(Ids(n))
    {
        for (int32_t id : ids) *object->GetVarRefForWrite(id) = RValue_Real(id);
    }
    ~Struct()
    {
        // The table slot is given up while the object is still alive, since the call takes the
        // object itself.
        ObjectTable_FreeSlot(object);
        delete object;
    }
};

void BM_MemberGet(benchmark::State& state)
{
    Struct s(static_cast<int>(state.range(0)));
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += s.object->GetVarRefForRead(s.ids[i])->val;
        // Wraps by comparison rather than by a remainder, which keeps a division out of the timed
        // loop.
        if (++i == s.ids.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_MemberSet(benchmark::State& state)
{
    Struct s(static_cast<int>(state.range(0)));
    size_t i = 0;
    double x = 0;
    for (auto _ : state) {
        RValue* cell = s.object->GetVarRefForWrite(s.ids[i]);
        // The old value is released before the cell is overwritten. These cells hold only reals,
        // but the step belongs to the cost of a set, and BM_StdMapSet does the same.
        RValue_Free(cell);
        *cell = RValue_Real(x);
        x += 1;
        if (++i == s.ids.size()) i = 0;
    }
    // Makes the compiler treat the stored values as seen by others, so the writes are not dropped.
    benchmark::ClobberMemory();
}

void BM_StdMapGet(benchmark::State& state)
{
    std::vector<int32_t> ids = Ids(static_cast<int>(state.range(0)));
    std::unordered_map<int, RValue> map;
    for (int32_t id : ids) map[id] = RValue_Real(id);
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        // No check against end is needed: every id looked up was inserted above.
        sum += map.find(ids[i])->second.val;
        if (++i == ids.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_StdMapSet(benchmark::State& state)
{
    std::vector<int32_t> ids = Ids(static_cast<int>(state.range(0)));
    std::unordered_map<int, RValue> map;
    for (int32_t id : ids) map[id] = RValue_Real(id);
    size_t i = 0;
    double x = 0;
    for (auto _ : state) {
        // Finds an existing entry each time, so the map does not grow or rehash while timed.
        RValue& cell = map[ids[i]];
        RValue_Free(&cell);
        cell = RValue_Real(x);
        x += 1;
        if (++i == ids.size()) i = 0;
    }
    benchmark::ClobberMemory();
}
}  // namespace

BENCHMARK(BM_MemberGet)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_MemberSet)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_StdMapGet)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_StdMapSet)->Arg(8)->Arg(32)->Arg(128);
