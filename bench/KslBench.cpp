// The runtime entry points that game code leans on, against a plain C++ function call in the
// same run: a trivial built-in through its slot (goal 40 ns or less), a direct script-to-script
// call, VM_CallMethod of a compiled method (goal 60 ns or less), and member get/set through the
// C++ layer (goal 20 ns or less).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "game/ksl/ksl.h"
#include "runner/Code/CompiledRuntime.h"
#include "runner/Code/MethodCall.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Script/ErrorState.h"

using ksl::Value;

KSL_VAR(kslbench_x)

KSL_SCRIPT(kslbench_identity) { return c.arg(0); }
KSL_SCRIPT(kslbench_call_identity) { return kslbench_identity(c, c.arg(0)); }
KSL_SCRIPT(kslbench_builtin) { return ksl::CallNamed<"kslbench_trivial">(c, c.arg(0), c.arg(1)); }

namespace {
void Trivial(RValue* result, CInstance*, CInstance*, int, RValue* args) { *result = args[0]; }

__attribute__((noinline)) double PlainFunction(double a, double b)
{
    benchmark::ClobberMemory();
    return a + b;
}

// Registers the built-ins, loads the benchmark's scripts and makes a struct to work on.
struct Game {
    Game()
    {
        Function_Clear();
        InitMathFunctions();
        VM_RegisterInternalFunctions();
        Function_Add("kslbench_trivial", Trivial, 2, 0);
        std::string error;
        if (!ksl::LoadGame(&error)) throw std::runtime_error(error);
        RValue holder = RValue_Undefined();
        self = VM_NewStruct(&holder);
        *self->GetVarRefForWrite(v::kslbench_x.id()) = RValue_Real(1);
        Function_FindByName("kslbench_trivial", &trivial);
    }
    ~Game()
    {
        ksl::UnloadGame();
        Function_Clear();
    }
    CInstance* instance() const { return reinterpret_cast<CInstance*>(self); }
    QBObjectBase* self = nullptr;
    int32_t trivial = -1;
};

void BM_PlainCall(benchmark::State& state)
{
    double x = 0;
    for (auto _ : state) x = PlainFunction(x, 1);
    benchmark::DoNotOptimize(x);
}

void BM_CallBuiltinThroughSlot(benchmark::State& state)
{
    Game game;
    Value a(1), b(2), result;
    RValue* args[] = {&a.v, &b.v};
    for (auto _ : state) VM_CallBuiltin(game.instance(), game.instance(), &result.v, 2, game.trivial, args);
    benchmark::DoNotOptimize(result.v.val);
}

// A script that calls the built-in through the layer's wrapper: frame, arguments, slot.
void BM_ScriptCallingBuiltin(benchmark::State& state)
{
    Game game;
    Value a(1), b(2), result;
    RValue* args[] = {&a.v, &b.v};
    for (auto _ : state) ksl_Script_kslbench_builtin(game.instance(), game.instance(), &result.v, 2, args);
    benchmark::DoNotOptimize(result.v.val);
}

// One script calling another directly: two frames, one argument.
void BM_DirectScriptCall(benchmark::State& state)
{
    Game game;
    Value a(1), result;
    RValue* args[] = {&a.v};
    for (auto _ : state) ksl_Script_kslbench_call_identity(game.instance(), game.instance(), &result.v, 1, args);
    benchmark::DoNotOptimize(result.v.val);
}

void BM_CallMethodOfCompiledMethod(benchmark::State& state)
{
    Game game;
    Value method, a(1), result;
    VM_MakeMethod(&method.v, ksl_Script_kslbench_identity, nullptr);
    RValue* args[] = {&a.v};
    for (auto _ : state) VM_CallMethod(game.instance(), game.instance(), &result.v, 1, &method.v, args);
    benchmark::DoNotOptimize(result.v.val);
}

void BM_MemberGetThroughLayer(benchmark::State& state)
{
    Game game;
    ksl::ObjectRef self(game.self);
    double sum = 0;
    for (auto _ : state) {
        Value x = self[v::kslbench_x];
        sum += x.v.val;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_MemberSetThroughLayer(benchmark::State& state)
{
    Game game;
    ksl::ObjectRef self(game.self);
    Value x(0);
    for (auto _ : state) {
        self[v::kslbench_x] = x;
        x.v.val += 1;
    }
    benchmark::ClobberMemory();
}
}  // namespace

BENCHMARK(BM_PlainCall);
BENCHMARK(BM_CallBuiltinThroughSlot);
BENCHMARK(BM_ScriptCallingBuiltin);
BENCHMARK(BM_DirectScriptCall);
BENCHMARK(BM_CallMethodOfCompiledMethod);
BENCHMARK(BM_MemberGetThroughLayer);
BENCHMARK(BM_MemberSetThroughLayer);
