// The number and time texts of the game code, which the board's display rebuilds whenever a
// shown value changes (the play time in every frame): format_number_string(1234567890) and
// format_time_string(3723456, true), each against a plain C++ formatting of the same text in
// the same run ("vs_plain", our CPU time over the plain one; goal: 10 or less).
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/game/GameBench.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(format_number_string)
KSL_DECLARE_SCRIPT(format_time_string)

namespace {

std::string PlainNumberText(int64_t n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

std::string PlainTimeText(int64_t milliseconds)
{
    const int64_t seconds = milliseconds / 1000, minutes = seconds / 60;
    char text[64];
    if (minutes >= 60)
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, minutes / 60,
                      minutes % 60, seconds % 60, milliseconds % 1000);
    else
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%03" PRId64, minutes, seconds % 60,
                      milliseconds % 1000);
    return text;
}

// Times the game routine in the loop, then the plain formatting as many times; both in CPU time.
template <class Plain>
void CompareWithPlain(benchmark::State& state, ScriptRoutine routine, std::vector<Value> args, const char* expected,
                      Plain&& plain)
{
    // format_time_string reads the settings of the game_obj instance.
    gamebench::LoadedGame game;
    std::vector<RValue*> pointers;
    for (Value& arg : args) pointers.push_back(&arg.v);
    Value result;
    const double gameStart = ThreadSeconds();
    for (auto _ : state) routine(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), pointers.data());
    const double gameSeconds = ThreadSeconds() - gameStart;
    if (result.str() != expected || plain() != expected) {
        state.SkipWithError(("unexpected text " + result.str() + " / " + plain()).c_str());
        return;
    }
    const double plainStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(plain());
    const double plainSeconds = ThreadSeconds() - plainStart;
    state.counters["plain_ns"] = plainSeconds * 1e9 / double(state.iterations());
    state.counters["vs_plain"] = gameSeconds / plainSeconds;
}

// The inputs pass through a volatile, so the plain formatting cannot be folded away.
volatile int64_t s_number = 1234567890;
volatile int64_t s_milliseconds = 3723456;

void BM_FormatNumberString(benchmark::State& state)
{
    CompareWithPlain(state, ksl_Script_format_number_string, {Value(1234567890)}, "1,234,567,890",
                     [] { return PlainNumberText(s_number); });
}
BENCHMARK(BM_FormatNumberString);

void BM_FormatTimeString(benchmark::State& state)
{
    CompareWithPlain(state, ksl_Script_format_time_string, {Value(3723456), Value(true)}, "1:02:03.456",
                     [] { return PlainTimeText(s_milliseconds); });
}
BENCHMARK(BM_FormatTimeString);

}  // namespace
