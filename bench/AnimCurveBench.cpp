// animcurve_channel_evaluate as game code calls it, through the compiled-code built-in wrapper,
// against AnimCurveChannel_Evaluate called directly in the same run (goal: within 3x): once per
// script run, and in batches within one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "bench/BenchResourceGame.h"
#include "game/ksl/ksl.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Resource.h"
#include "runner/Sequence/AnimCurve.h"

using ksl::Value;

KSL_SCRIPT(kslcurve_evaluate) { return ksl::CallNamed<"animcurve_channel_evaluate">(c, c.arg(0), c.arg(1)); }

// kBatch evaluations in one script run, as an event evaluates many instances' curves: the
// wrapper's own cost without a script call around each.
constexpr int kBatch = 256;

KSL_SCRIPT(kslcurve_evaluate_batch)
{
    const Value channel = c.arg(0);
    double total = 0;
    for (int i = 0; i < kBatch; ++i)
        total += ksl::CallNamed<"animcurve_channel_evaluate">(c, channel, double(i) / (kBatch - 1)).real();
    return total;
}

namespace {

bool Ours(const char* name) { return std::strstr(name, "kslcurve_") || std::strstr(name, "animcurve_"); }


// A linear channel from (0, 0) to (1, 10), made loose: the benchmark keeps it.
CAnimCurveChannel* LinearChannel()
{
    auto* channel = new CAnimCurveChannel();
    AnimCurveChannel_SetPointCount(channel, 2);
    for (int p = 0; p < 2; ++p) {
        channel->points[p] = new CCurvePoint();
        channel->points[p]->posx = float(p);
        channel->points[p]->value = float(10 * p);
    }
    return channel;
}

void BM_AnimCurveEvaluate_Direct(benchmark::State& state)
{
    CAnimCurveChannel* channel = LinearChannel();
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(AnimCurveChannel_Evaluate(channel, float(i++ & 255) / 255.0f));
    delete channel;
}

void BM_AnimCurveEvaluate_ThroughWrapper(benchmark::State& state)
{
    BenchResourceGame game(Ours);
    CAnimCurveChannel* channel = LinearChannel();
    Value ch = Value::Object(channel), x(0.25), result;
    RValue* args[] = {&ch.v, &x.v};
    int i = 0;
    for (auto _ : state) {
        x = double(i++ & 255) / 255.0;
        ksl_Script_kslcurve_evaluate(nullptr, nullptr, &result.v, 2, args);
    }
    benchmark::DoNotOptimize(result.v.val);
    ch = Value();
    delete channel;
}

void BM_AnimCurveEvaluate_DirectBatch(benchmark::State& state)
{
    CAnimCurveChannel* channel = LinearChannel();
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < kBatch; ++i) total += AnimCurveChannel_Evaluate(channel, float(double(i) / (kBatch - 1)));
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    delete channel;
}

void BM_AnimCurveEvaluate_WrapperBatch(benchmark::State& state)
{
    BenchResourceGame game(Ours);
    CAnimCurveChannel* channel = LinearChannel();
    Value ch = Value::Object(channel), result;
    RValue* args[] = {&ch.v};
    for (auto _ : state) ksl_Script_kslcurve_evaluate_batch(nullptr, nullptr, &result.v, 1, args);
    benchmark::DoNotOptimize(result.v.val);
    state.SetItemsProcessed(state.iterations() * kBatch);
    ch = Value();
    delete channel;
}

}  // namespace

BENCHMARK(BM_AnimCurveEvaluate_Direct);
BENCHMARK(BM_AnimCurveEvaluate_ThroughWrapper);
BENCHMARK(BM_AnimCurveEvaluate_DirectBatch);
BENCHMARK(BM_AnimCurveEvaluate_WrapperBatch);
