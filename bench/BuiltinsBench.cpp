// string_replace_all, string_pos and array_sort on 1 MB inputs, next to the same operations in
// Lua 5.4 (string.gsub, string.find, table.sort) timed by bench/builtins_compare.lua, which this
// program runs once through lua5.4. The Lua figures are reported as manual times.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/LuaPeer.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"

namespace {
constexpr size_t kMB = 1024 * 1024;

// The Lua script runs at the first call, and the later Lua benchmarks read the figures kept from
// it.
const LuaFigures& Lua()
{
    static const LuaFigures figures = RunLuaPeer("builtins_compare.lua");
    return figures;
}

// Does no work of its own: it hands the stored figure to the library as the iteration's time, in
// seconds. A missing figure skips the benchmark, with the peer's error as the reason if there is
// one.
void ReportLua(benchmark::State& state, const char* name)
{
    const LuaFigures& lua = Lua();
    auto found = lua.values.find(name);
    if (found == lua.values.end()) {
        state.SkipWithError(lua.error.empty() ? "no Lua figure" : lua.error.c_str());
        return;
    }
    for (auto _ : state) state.SetIterationTime(found->second);
}

std::string ReplaceText()
{
    const std::string sentence = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    while (text.size() < kMB) text += sentence;
    // The sentence has 44 characters, so the loop stops at 23832 copies, 1048608 bytes, and this
    // cuts the text to exactly 1048576. The cut falls before the last copy's "fox", which leaves
    // 23831 matches to replace.
    text.resize(kMB);
    return text;
}

// The routine behind a built-in of the "Math.." group, registering the group when the table
// does not have it yet; looked up once, outside the timed loop.
BuiltinRoutine MathRoutine(const char* name)
{
    int32_t id = -1;
    // The id is used only when it lies inside the table; otherwise the group is registered and the
    // name looked up again.
    if (!Function_FindByName(name, &id) || id < 0 || id >= Function_Count()) {
        InitMathFunctions();
        Function_FindByName(name, &id);
    }
    const BuiltinFunctionEntry* entry = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t argc = 0;
    Function_GetInfo(id, &entry, &routine, &argc);
    return routine;
}

class Args {
public:
    // Takes at most four texts, the size of values_, and nothing here checks it. The values belong
    // to this object, so it has to outlive the calls that use Get().
    explicit Args(std::initializer_list<const char*> texts)
    {
        for (const char* t : texts) {
            RValue v;
            RValue_InitString(&v, t);
            values_[count_++] = v;
        }
    }
    ~Args()
    {
        for (int i = 0; i < count_; ++i) RValue_Free(&values_[i]);
    }
    RValue* Get() { return values_; }

private:
    RValue values_[4];
    int count_ = 0;
};

void BM_StringReplaceAll_1MB(benchmark::State& state)
{
    const std::string text = ReplaceText();
    Args args({text.c_str(), "fox", "cat"});
    const BuiltinRoutine routine = MathRoutine("string_replace_all");
    g_CurrentBuiltinName = "string_replace_all";
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        routine(&result, nullptr, nullptr, 3, args.Get());
        benchmark::DoNotOptimize(result.pString);
        // Freed inside the timed loop, so the figure includes releasing the result, and the
        // results do not pile up.
        RValue_Free(&result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMB));
}

void BM_StringPos_1MB(benchmark::State& state)
{
    std::string hay;
    while (hay.size() + 2 <= kMB - 6) hay += "ab";
    // The loop stops at 1048570 bytes, so these six make exactly 1 MiB. The filler holds only a
    // and b, so the single match is at the very end and the search has to cross the whole text.
    hay += "needle";
    Args args({"needle", hay.c_str()});
    const BuiltinRoutine routine = MathRoutine("string_pos");
    g_CurrentBuiltinName = "string_pos";
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        routine(&result, nullptr, nullptr, 2, args.Get());
        benchmark::DoNotOptimize(result.val);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(hay.size()));
}

// The same pseudo-random numbers as the Lua script.
void FillNumbers(RefDynamicArrayOfRValue* a)
{
    uint64_t seed = 12345;
    for (int32_t i = 0; i < a->length; ++i) {
        // The seed stays below 2^31, so the product stays below 2^62 and cannot overflow. The
        // first step gives 1406932606, which scales to about 655154 in the range 0 to 1000000.
        seed = (seed * 1103515245u + 12345u) % 2147483648u;
        a->items[i] = RValue_Real(static_cast<double>(seed) / 2147483648.0 * 1000000.0);
    }
}

void BM_ArraySort_1MB(benchmark::State& state)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    // As many elements as fit in 1 MiB, so the count depends on the size of an RValue.
    Array_Grow(a, static_cast<int32_t>(kMB / sizeof(RValue)));
    RValue args[2] = {RValue_Undefined(), RValue_Bool(true)};
    // The argument only points at the array; it is not freed through args but deleted once after
    // the loop.
    args[0].pArray = a;
    args[0].kind = KIND_ARRAY;
    const BuiltinRoutine routine = MathRoutine("array_sort");
    g_CurrentBuiltinName = "array_sort";
    for (auto _ : state) {
        // Refilled before every sort, or later iterations would time input that is already in
        // order. The pause keeps the filling out of the figure.
        state.PauseTiming();
        FillNumbers(a);
        state.ResumeTiming();
        RValue result = RValue_Undefined();
        routine(&result, nullptr, nullptr, 2, args);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * a->length);
    delete a;
}

void BM_Lua_StringGsub_1MB(benchmark::State& state) { ReportLua(state, "gsub"); }
void BM_Lua_StringFind_1MB(benchmark::State& state) { ReportLua(state, "find"); }
void BM_Lua_TableSort_1MB(benchmark::State& state) { ReportLua(state, "sort"); }
}  // namespace

BENCHMARK(BM_StringReplaceAll_1MB)->Unit(benchmark::kMillisecond);
// One iteration is enough, since every further one would report the same stored figure. Registered
// beside its counterpart so that the two lines appear together.
BENCHMARK(BM_Lua_StringGsub_1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringPos_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_StringFind_1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraySort_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_TableSort_1MB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
