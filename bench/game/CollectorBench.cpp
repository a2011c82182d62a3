// The text library's collector: one pass over its four registries of 10 000 live entries each
// (elements, element and model names, page buffers), where every walk takes its whole budget of
// 100 steps and removes nothing (goal: 50 µs or less a pass), beside the same pass with the
// member and weak reference reads going through the built-ins' calls, and a call the
// once-a-frame throttle turns back (goal: under 100 ns).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "bench/game/GameBench.h"
#include "game/scripts/text/lettering.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Type.h"
#include "runner/Function/Function_Variable.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(__lettering_gc_collect)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__last_drawn)
KSL_VAR(__flushed)
KSL_VAR(collectorbench_owners)

namespace {

constexpr int kEntries = 10000;
// Far enough on that no element has gone undrawn for long, and far enough back that the
// throttle lets every pass through.
constexpr double kFuture = 1e15, kPast = -1e15;

}  // namespace

// Every registry full of entries whose owners a global keeps alive.
KSL_SCRIPT(collectorbench_setup)
{
    __lettering_system(c);
    const ksl::ObjectRef global = c.global();
    Value owners = ksl::array_create(c, 0), elements = ksl::array_create(c, 0), elementNames = ksl::array_create(c, 0),
          modelNames = ksl::array_create(c, 0), refs = ksl::array_create(c, 0), ids = ksl::array_create(c, 0);
    const Value elementDict = global[v::__lettering_ecache_dict], modelDict = global[v::__lettering_mcache_dict];
    for (int i = 0; i < kEntries; ++i) {
        const Value owner = lettering_empty_struct(c);
        ksl::at(owner, v::__last_drawn) = kFuture;
        ksl::at(owner, v::__flushed) = false;
        ksl::array_push(c, owners, owner);
        ksl::array_push(c, elements, owner);
        const Value elementName = "element " + std::to_string(i), modelName = "model " + std::to_string(i);
        ksl::array_push(c, elementNames, elementName);
        ksl::variable_struct_set(c, elementDict, elementName, ksl::weak_ref_create(c, owner));
        ksl::array_push(c, modelNames, modelName);
        ksl::variable_struct_set(c, modelDict, modelName, ksl::weak_ref_create(c, owner));
        ksl::array_push(c, refs, ksl::weak_ref_create(c, owner));
        ksl::array_push(c, ids, i);
    }
    global[v::collectorbench_owners] = owners;
    global[v::__lettering_ecache_array] = elements;
    global[v::__lettering_ecache_name_array] = elementNames;
    global[v::__lettering_mcache_name_array] = modelNames;
    global[v::__lettering_gc_vbuff_refs] = refs;
    global[v::__lettering_gc_vbuff_ids] = ids;
    return {};
}

// A pass the throttle lets through (open) or turns back.
KSL_SCRIPT(collectorbench_collect)
{
    c.global()[v::__lettering_cache_check_time] = bool(c.arg(0)) ? kPast : kFuture;
    __lettering_gc_collect(c);
    return {};
}

// The entries left in the four registries.
KSL_SCRIPT(collectorbench_left)
{
    const ksl::ObjectRef global = c.global();
    return ksl::array_length(c, global[v::__lettering_ecache_array]) +
           ksl::array_length(c, global[v::__lettering_ecache_name_array]) +
           ksl::array_length(c, global[v::__lettering_mcache_name_array]) +
           ksl::array_length(c, global[v::__lettering_gc_vbuff_refs]);
}

namespace {

// The built-ins' own routines behind a forwarder: game code then calls them as any other.
void ForwardVariableGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    g_VariableGetRoutine(result, self, other, argc, args);
}
void ForwardWeakRefAlive(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    g_WeakRefAliveRoutine(result, self, other, argc, args);
}

void Collect(benchmark::State& state, bool open, bool throughCalls = false)
{
    gamebench::LoadedGame game({"game", KSL_LIBRARY_TEXT});
    // The built-in variables, current_time among them.
    const gamebench::SaveArea area;
    std::optional<ScopedBuiltinReplace> get, alive;
    if (throughCalls) {
        get.emplace("variable_struct_get", ForwardVariableGet);
        alive.emplace("weak_ref_alive", ForwardWeakRefAlive);
    }
    gamebench::Arguments none({});
    none.Call(ksl_Script_collectorbench_setup);
    gamebench::Arguments pass({open});
    for (auto _ : state) pass.Call(ksl_Script_collectorbench_collect);
    if (none.Call(ksl_Script_collectorbench_left).real() != 4 * kEntries)
        state.SkipWithError("a live entry was collected");
}

void BM_TextCollectorPass(benchmark::State& state) { Collect(state, true); }
BENCHMARK(BM_TextCollectorPass)->Unit(benchmark::kMicrosecond);

// The peer of the pass: every member and weak reference read through the built-ins' calls.
void BM_TextCollectorPassThroughCalls(benchmark::State& state) { Collect(state, true, true); }
BENCHMARK(BM_TextCollectorPassThroughCalls)->Unit(benchmark::kMicrosecond);

void BM_TextCollectorThrottled(benchmark::State& state) { Collect(state, false); }
BENCHMARK(BM_TextCollectorThrottled)->Unit(benchmark::kNanosecond);

}  // namespace
