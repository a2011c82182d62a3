// The runtime entry points that game code leans on, against a plain C++ function call in the
// same run: a trivial built-in through its slot (goal 40 ns or less), a direct script-to-script
// call, VM_CallMethod of a compiled method (goal 60 ns or less), and access through the C++
// layer: members of a struct, an instance and the global object (goal 20 ns or less), array
// elements of a local and of a member.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "bench/BenchOwnNames.h"
#include "bench/DroppedArrays.h"
#include "game/ksl/ksl.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/GC.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Object/Instance.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Base/ErrorState.h"

using ksl::Value;

KSL_VAR(kslbench_x)
KSL_VAR(kslbench_items)

KSL_SCRIPT(kslbench_identity) { return c.arg(0); }
KSL_SCRIPT(kslbench_call_identity) { return kslbench_identity(c, c.arg(0)); }
KSL_SCRIPT(kslbench_builtin) { return ksl::CallNamed<"kslbench_trivial">(c, c.arg(0), c.arg(1)); }

// Fill and sum of n elements, as game code writes them: a local array, and one held in a member
// (which lets it go at the end).
KSL_SCRIPT(kslbench_local_array)
{
    const int n = c.arg(0).i32();
    Value a;
    for (int i = 0; i < n; ++i) a[i] = i;
    Value total = 0;
    for (int i = 0; i < n; ++i) total += a[i];
    return total;
}
KSL_SCRIPT(kslbench_member_array)
{
    const int n = c.arg(0).i32();
    for (int i = 0; i < n; ++i) c.self()[v::kslbench_items][i] = i;
    Value total = 0;
    for (int i = 0; i < n; ++i) total += c.self()[v::kslbench_items][i];
    c.self()[v::kslbench_items] = Value();
    return total;
}

namespace {
void Trivial(RValue* result, CInstance*, CInstance*, int, RValue* args) { *result = args[0]; }

__attribute__((noinline)) double PlainFunction(double a, double b)
{
    benchmark::ClobberMemory();
    return a + b;
}

bool Ours(const char* name) { return std::strstr(name, "kslbench_") != nullptr; }

// Registers the built-ins, loads the benchmark's scripts (only its own: other benchmarks' games
// call built-ins not registered here) and makes a struct to work on.
struct Game {
    Game()
    {
        Function_Clear();
        InitMathFunctions();
        VM_RegisterInternalFunctions();
        Function_Add("kslbench_trivial", Trivial, 2, 0);
        ksl::SetProvider(&m_names);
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
        ksl::SetProvider(nullptr);
        Function_Clear();
    }
    CInstance* instance() const { return reinterpret_cast<CInstance*>(self); }
    BenchOwnNames m_names{Ours};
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

// A struct held in a value: at(s, v::x) read, then written back one more.
void BM_MemberReadWriteThroughAt(benchmark::State& state)
{
    Game game;
    const Value s = Value::Object(game.self);
    for (auto _ : state) ksl::at(s, v::kslbench_x) = ksl::at(s, v::kslbench_x) + 1;
    benchmark::DoNotOptimize(game.self->FindOwnCell(v::kslbench_x.id())->val);
}

void BM_MemberIncrementThroughLayer(benchmark::State& state)
{
    Game game;
    ksl::ObjectRef self(game.self);
    const Value one(1);
    for (auto _ : state) self[v::kslbench_x] += one;
    benchmark::DoNotOptimize(game.self->FindOwnCell(v::kslbench_x.id())->val);
}

// Where a member lives: a struct, a real instance (the instances' shared prototype behind it),
// the global object.
enum class Holder { Struct, Instance, Global };

struct MemberGame : Game {
    explicit MemberGame(Holder holder)
    {
        if (holder == Holder::Instance) instance = new CInstance(0, 0, VARIABLE_FIRST_USER_ID + 1, -1, false);
        object = holder == Holder::Struct ? self : holder == Holder::Global ? g_GlobalObject : instance;
        *object->GetVarRefForWrite(v::kslbench_x.id()) = RValue_Real(1);
    }
    ~MemberGame() { delete instance; }
    CInstance* instance = nullptr;
    QBObjectBase* object = nullptr;
};

// Each pass on its own: no chain of passes through a sum or a counter in memory, which would time
// the loop rather than the access.
void BM_MemberGet(benchmark::State& state, Holder holder)
{
    MemberGame game(holder);
    ksl::ObjectRef ref(game.object);
    for (auto _ : state) {
        Value x = ref[v::kslbench_x];
        benchmark::DoNotOptimize(x.v.val);
    }
}

void BM_MemberSet(benchmark::State& state, Holder holder)
{
    MemberGame game(holder);
    ksl::ObjectRef ref(game.object);
    const Value x(2);
    for (auto _ : state) {
        ref[v::kslbench_x] = x;
        benchmark::ClobberMemory();
    }
}

// One pass: a fresh array filled with state.range(0) numbers, then summed.
void RunArrayScript(benchmark::State& state, ScriptRoutine script)
{
    Game game;
    Value n(static_cast<double>(state.range(0))), result;
    RValue* args[] = {&n.v};
    for (auto _ : state) {
        script(game.instance(), game.instance(), &result.v, 1, args);
        state.PauseTiming();
        DeleteDroppedArrays();
        state.ResumeTiming();
    }
    const double expected = static_cast<double>(state.range(0)) * static_cast<double>(state.range(0) - 1) / 2;
    if (result.real() != expected) state.SkipWithError("wrong sum");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LocalArrayFillAndSum(benchmark::State& state) { RunArrayScript(state, ksl_Script_kslbench_local_array); }
void BM_MemberArrayFillAndSum(benchmark::State& state) { RunArrayScript(state, ksl_Script_kslbench_member_array); }
}  // namespace

BENCHMARK(BM_PlainCall);
BENCHMARK(BM_CallBuiltinThroughSlot);
BENCHMARK(BM_ScriptCallingBuiltin);
BENCHMARK(BM_DirectScriptCall);
BENCHMARK(BM_CallMethodOfCompiledMethod);
BENCHMARK_CAPTURE(BM_MemberGet, struct, Holder::Struct);
BENCHMARK_CAPTURE(BM_MemberGet, instance, Holder::Instance);
BENCHMARK_CAPTURE(BM_MemberGet, global, Holder::Global);
BENCHMARK_CAPTURE(BM_MemberSet, struct, Holder::Struct);
BENCHMARK_CAPTURE(BM_MemberSet, instance, Holder::Instance);
BENCHMARK_CAPTURE(BM_MemberSet, global, Holder::Global);
BENCHMARK(BM_MemberReadWriteThroughAt);
BENCHMARK(BM_MemberIncrementThroughLayer);
BENCHMARK(BM_LocalArrayFillAndSum)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberArrayFillAndSum)->Arg(1000000)->Unit(benchmark::kMillisecond);
