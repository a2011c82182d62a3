// Compiled game code, written with game/ksl as a game writes it, next to the same programs in
// Lua 5.4 (bench/ksl_compare.lua, run afresh for each benchmark so that --benchmark_repetitions
// gives paired figures). Each benchmark reports our thread CPU time per run against Lua's
// ("vs_lua"; the goal is 0.2 or less) and fails when the two sides answer differently.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "bench/ThreadClock.h"
#include "bench/DroppedArrays.h"
#include "bench/LuaPeer.h"
#include "bench/BenchOwnNames.h"
#include "game/ksl/ksl.h"
#include "runner/Code/GC.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Object/PlainStruct.h"

using ksl::Value;

KSL_VAR(kslcmp_x)

KSL_SCRIPT(kslcmp_fib)
{
    Value n = c.arg(0);
    if (n < 2) return n;
    return kslcmp_fib(c, n - 1) + kslcmp_fib(c, n - 2);
}

// A counter written as the README tells authors to count: a C++ integer. The compiler may well
// work out the loop's end without running it; count_value below keeps the cost of a Value counter
// in view.
KSL_SCRIPT(kslcmp_count)
{
    const int n = c.arg(0).i32();
    int i = 0;
    while (i < n) ++i;
    return i;
}

KSL_SCRIPT(kslcmp_count_value)
{
    Value n = c.arg(0);
    Value i = 0;
    while (i < n) i += 1;
    return i;
}

KSL_SCRIPT(kslcmp_arrays)
{
    const int n = c.arg(0).i32();
    Value a;
    for (int i = 0; i < n; ++i) a[i] = i;
    Value total = 0;
    for (int i = 0; i < n; ++i) total += a[i];
    return total;
}

// A member changed on every pass, as the README tells authors to write it (Lua, without a
// compound assignment, writes self.x = self.x + 1); members_assign keeps the read-then-store form.
KSL_SCRIPT(kslcmp_members)
{
    const int n = c.arg(0).i32();
    c.self()[v::kslcmp_x] = 0;
    for (int i = 0; i < n; ++i) c.self()[v::kslcmp_x] += 1;
    return c.self()[v::kslcmp_x];
}

KSL_SCRIPT(kslcmp_members_assign)
{
    const int n = c.arg(0).i32();
    c.self()[v::kslcmp_x] = 0;
    for (int i = 0; i < n; ++i) c.self()[v::kslcmp_x] = c.self()[v::kslcmp_x] + 1;
    return c.self()[v::kslcmp_x];
}

KSL_SCRIPT(kslcmp_add) { return c.arg(0) + c.arg(1); }
KSL_SCRIPT(kslcmp_calls)
{
    const int n = c.arg(0).i32();
    Value total = 0;
    for (int i = 0; i < n; ++i) total = kslcmp_add(c, total, i);
    return total;
}

namespace {
bool Ours(const char* name) { return std::strstr(name, "kslcmp_") != nullptr; }


// Loads the game's scripts and makes the struct they run on as self.
struct Game {
    Game()
    {
        Function_Clear();
        InitMathFunctions();
        VM_RegisterInternalFunctions();
        ksl::SetProvider(&m_names);
        std::string error;
        if (!ksl::LoadGame(&error)) throw std::runtime_error(error);
        RValue holder = RValue_Undefined();
        self = reinterpret_cast<CInstance*>(VM_NewStruct(&holder));
    }
    ~Game()
    {
        ksl::UnloadGame();
        ksl::SetProvider(nullptr);
        Function_Clear();
    }
    BenchOwnNames m_names{Ours};
    CInstance* self = nullptr;
};

void BM_KslVsLua(benchmark::State& state, ScriptRoutine routine, const char* name, double n)
{
    Game game;
    double total = 0, answer = 0;
    for (auto _ : state) {
        Value arg = n, result;
        RValue* args[] = {&arg.v};
        const double start = ThreadSeconds();
        routine(game.self, game.self, &result.v, 1, args);
        total += ThreadSeconds() - start;
        answer = result.real();
        DeleteDroppedArrays();
    }
    const LuaFigures figures = RunLuaPeer("ksl_compare.lua", {name});
    const auto seconds = figures.values.find(name);
    const auto result = figures.values.find(std::string(name) + ".result");
    if (seconds == figures.values.end() || result == figures.values.end()) {
        state.SkipWithError(figures.error.empty() ? "no Lua figure" : figures.error.c_str());
        return;
    }
    if (result->second != answer) {
        const std::string message = "ours answered " + std::to_string(answer) + ", Lua " + std::to_string(result->second);
        state.SkipWithError(message.c_str());
        return;
    }
    const double mean = total / double(state.iterations());
    state.counters["lua_ms"] = seconds->second * 1e3;
    state.counters["vs_lua"] = mean / seconds->second;
}
}  // namespace

BENCHMARK_CAPTURE(BM_KslVsLua, fib, ksl_Script_kslcmp_fib, "fib", 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KslVsLua, count, ksl_Script_kslcmp_count, "count", 1e8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KslVsLua, count_value, ksl_Script_kslcmp_count_value, "count", 1e8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KslVsLua, arrays, ksl_Script_kslcmp_arrays, "arrays", 1e6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KslVsLua, members, ksl_Script_kslcmp_members, "members", 1e7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KslVsLua, members_assign, ksl_Script_kslcmp_members_assign, "members", 1e7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KslVsLua, calls, ksl_Script_kslcmp_calls, "calls", 1e6)->Unit(benchmark::kMillisecond);
