// The interpreter on whole programs (tests/Code/VMPrograms.h) next to the same programs in
// Lua 5.4 (bench/vm_compare.lua, run once through lua5.4 in the same run): each benchmark
// reports the ratio of its CPU time to Lua's ("vs_lua", below 1 is faster than Lua; Lua's
// os.clock is CPU time too, so a busy machine does not tilt it). The counting loop also reports
// simple instructions per second of CPU time.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "runner/Code/GC.h"
#include "runner/Code/VM_Exec.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Builtin.h"
#include "tests/Code/VMPrograms.h"

extern char** environ;

namespace {
const std::map<std::string, double> kSizes = {{"fib", 25},        {"nested", 300},   {"strings", 5000},
                                              {"arrays", 30000},  {"structs", 30000}, {"methods", 30000},
                                              {"count", 1000000}};

std::map<std::string, double> RunLua(std::string* error)
{
    std::map<std::string, double> seconds;
    int out[2];
    if (pipe(out) != 0) return *error = "pipe failed", seconds;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = __FILE__;
    script = script.substr(0, script.find_last_of('/') + 1) + "vm_compare.lua";
    char* argv[] = {const_cast<char*>("lua5.4"), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "lua5.4", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    if (spawned != 0) return *error = "lua5.4 could not be started (Debian package lua5.4)", seconds;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return *error = "lua5.4 failed on " + script, seconds;
    std::istringstream lines(text);
    std::string name;
    double s;
    while (lines >> name >> s) seconds[name] = s;
    return seconds;
}

struct Game {
    Game()
    {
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
        lua = RunLua(&luaError);
    }
    ~Game()
    {
        RunnerFreeGame();
        Variable_FreeBuiltins();
        Function_Clear();
    }
    CCode* Code(const char* name) const { return Script_Get(Script_FindByName(name))->code; }

    std::map<std::string, double> lua;
    std::string luaError;
};

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Game& TheGame()
{
    static Game game;
    return game;
}

void BM_Program(benchmark::State& state, const char* name)
{
    Game& game = TheGame();
    CCode* code = game.Code(name);
    const double n = kSizes.at(name);
    double total = 0;
    for (auto _ : state) {
        RValue arg = RValue_Real(n), result = RValue_Undefined();
        const double start = ThreadSeconds();
        VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 1, &arg);
        total += ThreadSeconds() - start;
        state.PauseTiming();
        RValue_Free(&result);
        GC_CollectAll();
        state.ResumeTiming();
    }
    const double mean = total / double(state.iterations());
    auto lua = game.lua.find(name);
    if (lua == game.lua.end()) {
        state.SetLabel(game.luaError.empty() ? "no Lua figure" : game.luaError);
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
