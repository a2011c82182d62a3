// The interpreter on whole programs (tests/Code/VMPrograms.h) next to the same programs in
// Lua 5.4 (bench/vm_compare.lua, run through lua5.4 for the same program each time a benchmark
// runs, so that --benchmark_repetitions gives paired figures): each benchmark reports the ratio of its CPU time to Lua's ("vs_lua", below 1 is faster than Lua; Lua's
// os.clock is CPU time too, so a busy machine does not tilt it). The counting loop also reports
// simple instructions per second of CPU time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <map>
#include <stdexcept>
#include <string>

#include "bench/ThreadClock.h"
#include "bench/LuaPeer.h"
#include "runner/Code/GC.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Base/ErrorState.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Code/VMPrograms.h"

namespace {
const std::map<std::string, double> kSizes = {{"fib", 25},        {"nested", 300},   {"strings", 5000},
                                              {"arrays", 30000},  {"structs", 30000}, {"methods", 30000},
                                              {"count", 1000000}, {"count_x", 1000000},
                                              {"sum_y", 1000000}, {"sum_acc", 1000000}, {"count_literal", 0},
                                              {"globals", 300000}, {"instances", 300000}};

struct Game {
    Game()
    {
        // Pools on, as start-up has them (and as they are once another benchmark of this
        // program has turned them on, so that a filter does not change the figures).
        MemoryManager::Init();
        VM_InstallInterpreter();
        Function_Clear();
        InitMathFunctions();
        VM_RegisterInternalFunctions();
        Variable_InitBuiltins();
        int32_t newObject = -1;
        Function_FindByName("@@NewObject@@", &newObject);
        std::string error;
        const std::vector<uint8_t> file = VMPrograms_Build({newObject}, &error);
        if (file.empty()) throw std::runtime_error(error);
        if (!LoadGame_FromMemory(file.data(), file.size())) throw std::runtime_error("the programs do not load");
    }
    ~Game()
    {
        RunnerFreeGame();
        Variable_FreeBuiltins();
        Function_Clear();
    }
    CCode* Code(const char* name) const { return Script_Get(Script_FindByName(name))->code; }
    // The self of "instances": an instance outside any room, held by a global so that the
    // collections between runs keep it.
    CInstance* Self()
    {
        if (!self) {
            self = new CInstance(0, 0, VARIABLE_FIRST_USER_ID + 1, -1, false);
            Struct_SetObject(g_GlobalObject, "bench_self", self, MEMBER_PLAIN);
        }
        return self;
    }
    CInstance* self = nullptr;
};

void BM_Program(benchmark::State& state, const char* name)
{
    // The programs are loaded for this run only: a benchmark run between two of these loads a
    // data file of its own and frees it, and the programs with it.
    Game game;
    CCode* code = game.Code(name);
    CInstance* self = std::string(name) == "instances" ? game.Self() : nullptr;
    const double n = kSizes.at(name);
    double total = 0;
    for (auto _ : state) {
        RValue arg = RValue_Real(n), result = RValue_Undefined();
        const double start = ThreadSeconds();
        VM_ExecuteCode(code, self, nullptr, &result, nullptr, 1, &arg);
        total += ThreadSeconds() - start;
        state.PauseTiming();
        RValue_Free(&result);
        GC_CollectAll();
        state.ResumeTiming();
    }
    const double mean = total / double(state.iterations());
    const LuaFigures figures = RunLuaPeer("vm_compare.lua", {name});
    auto lua = figures.values.find(name);
    if (lua == figures.values.end()) {
        state.SetLabel(figures.error.empty() ? "no Lua figure" : figures.error);
    } else {
        state.counters["lua_ms"] = lua->second * 1e3;
        state.counters["vs_lua"] = mean / lua->second;
    }
    if (std::string(name) == "count")
        state.counters["Minstr_per_cpu_s"] = double(state.iterations()) * n * VM_COUNT_STEP_INSTRUCTIONS / total / 1e6;
}
}  // namespace

BENCHMARK_CAPTURE(BM_Program, fib, "fib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, nested, "nested")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, strings, "strings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, arrays, "arrays")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, structs, "structs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, methods, "methods")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, count, "count")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, count_x, "count_x")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, sum_y, "sum_y")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, sum_acc, "sum_acc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, count_literal, "count_literal")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, globals, "globals")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, instances, "instances")->Unit(benchmark::kMillisecond);
