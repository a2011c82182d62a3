// The shipped program as a player meets it, in child processes without a display: start-up of
// the shipped game beside an empty game, the memory of a long run on the null graphics device
// beside a short one, and the shipped game's memory left idle on its first page. CPU time and peak resident memory of each child, medians over the
// iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchLoad.h"
#include "bench/ChildGame.h"

namespace {

// "-headless": start, run the first room's creation events, shut down; the shipped game
// (Prismvale with its data.win beside it) and a game of one empty room in the sample program.
void BM_StartupHeadless(benchmark::State& state)
{
    if (!childgame::Built() || !shipped::Built(shipped::Game())) {
        state.SkipWithError("build the Prismvale, prismvale-sample and prismvale-datatool targets first");
        return;
    }
    childgame::Folder folder;
    const std::string empty =
        childgame::Build(folder, "empty", R"({"header": {"project_name": "Empty", "major": 2}, "rooms": [{"name": "rm_only"}]})");
    if (empty.empty()) {
        state.SkipWithError("the data tool did not build the empty game");
        return;
    }
    const auto env = childgame::HeadlessEnvironment(folder);
    std::vector<double> shippedMs, shippedMiB, emptyMs, emptyMiB;
    for (auto _ : state) {
        const childgame::Usage shipped = childgame::Run(shipped::Game(), {"-headless"}, env);
        const childgame::Usage bare = childgame::Run(childgame::Program(), {"-game", empty, "-headless"}, env);
        if (!shipped.ok || !bare.ok) {
            state.SkipWithError("a start-up failed");
            return;
        }
        shippedMs.push_back(shipped.cpuSeconds * 1e3);
        shippedMiB.push_back(shipped.maxResidentMiB);
        emptyMs.push_back(bare.cpuSeconds * 1e3);
        emptyMiB.push_back(bare.maxResidentMiB);
    }
    state.counters["shipped_cpu_ms"] = Median(shippedMs);
    state.counters["shipped_MiB"] = Median(shippedMiB);
    state.counters["empty_cpu_ms"] = Median(emptyMs);
    state.counters["empty_MiB"] = Median(emptyMiB);
    state.counters["shipped_vs_empty"] = Median(shippedMs) / Median(emptyMs);
    state.counters["load_average"] = LoadAverage();
}
BENCHMARK(BM_StartupHeadless)->Iterations(5)->Unit(benchmark::kMillisecond);

// A game of one room that ends itself after the given number of frames, on the device the
// shipped program takes without a display; the long run's peak memory should match the short
// one's ("growth_MiB" the difference).
void BM_NullDeviceLongRun(benchmark::State& state)
{
    if (!childgame::Built()) {
        state.SkipWithError("build the Prismvale and prismvale-datatool targets first");
        return;
    }
    childgame::Folder folder;
    auto project = [](int frames) {
        return R"({"header": {"project_name": "Frames", "major": 2},
            "objects": [{"name": "obj_frames", "events": [
              {"type": "Create", "code": ["pushi.e 0", "conv.i.v", "pop.v.v self.frames", "exit.i"]},
              {"type": "Step", "code": ["push.v self.frames", "pushi.e 1", "add.i.v", "pop.v.v self.frames",
                "push.v self.frames", "push.i )" + std::to_string(frames) + R"(", "set.i.v eq", "bf done",
                "pushi.e 0", "conv.i.v", "call.i game_end, 1", "popz.v", "done:", "exit.i"]}]}],
            "rooms": [{"name": "rm_only", "instances": [{"object": "obj_frames"}]}]})";
    };
    constexpr int kShort = 1000, kLong = 100000;
    const std::string shortGame = childgame::Build(folder, "short", project(kShort)),
                      longGame = childgame::Build(folder, "long", project(kLong));
    if (shortGame.empty() || longGame.empty()) {
        state.SkipWithError("the data tool did not build the games");
        return;
    }
    const auto env = childgame::HeadlessEnvironment(folder);
    std::vector<double> shortMiB, longMiB, longMs;
    for (auto _ : state) {
        const childgame::Usage s = childgame::Run(childgame::Program(), {"-game", shortGame}, env);
        const childgame::Usage l = childgame::Run(childgame::Program(), {"-game", longGame}, env);
        if (!s.ok || !l.ok) {
            state.SkipWithError("a run failed");
            return;
        }
        shortMiB.push_back(s.maxResidentMiB);
        longMiB.push_back(l.maxResidentMiB);
        longMs.push_back(l.cpuSeconds * 1e3);
    }
    state.counters["short_MiB"] = Median(shortMiB);
    state.counters["long_MiB"] = Median(longMiB);
    state.counters["growth_MiB"] = Median(longMiB) - Median(shortMiB);
    state.counters["long_us_per_frame"] = Median(longMs) * 1e3 / kLong;
    state.counters["load_average"] = LoadAverage();
}
BENCHMARK(BM_NullDeviceLongRun)->Iterations(1)->Unit(benchmark::kMillisecond);

// The shipped game left on its first page with no input, as a player leaves it open: its
// resident memory when it ends at frame 20 000 and at frame 100 000, the median of five runs
// each (on the real clock when collections fall is a matter of timing, so one pair of runs moves
// by about a megabyte either way). The run fails when the later median is 1 MiB or more above the
// earlier ("growth_MiB"). Argument 1 runs on the real clock (the frames not waited for), as a
// player's game does; 0 at the fixed step, whose clock gives the collector a whole frame of idle
// time every frame and so hides what the real clock shows.
void BM_ShippedGameIdleGrowth(benchmark::State& state)
{
    if (!shipped::Built(shipped::Game())) {
        state.SkipWithError("build the Prismvale target first");
        return;
    }
    constexpr int kEarly = 20000, kLate = 100000;
    const bool realClock = state.range(0) == 1;
    auto run = [realClock](int frames) {
        childgame::Folder folder;
        auto env = childgame::HeadlessEnvironment(folder);
        env.push_back({"PRISMVALE_STEAM_DIR", folder.Path() + "/steam/"});
        if (!realClock) env.push_back({"PRISMVALE_FIXED_STEP", "1"});
        env.push_back({"PRISMVALE_SEED", "1"});
        env.push_back({"PRISMVALE_MAX_FRAMES", std::to_string(frames)});
        return childgame::Run(shipped::Game(), {}, env);
    };
    std::vector<double> early, late;
    for (auto _ : state) {
        const childgame::Usage e = run(kEarly), l = run(kLate);
        if (!e.ok || !l.ok) {
            state.SkipWithError("a run failed");
            return;
        }
        early.push_back(e.maxResidentMiB);
        late.push_back(l.maxResidentMiB);
    }
    const double earlyMiB = Median(early), lateMiB = Median(late);
    state.counters["frame20k_MiB"] = earlyMiB;
    state.counters["frame100k_MiB"] = lateMiB;
    state.counters["growth_MiB"] = lateMiB - earlyMiB;
    state.counters["load_average"] = LoadAverage();
    if (lateMiB - earlyMiB >= 1.0) {
        // A skipped run reports no counters: the figures go into the message.
        const std::string message = "resident memory grew by 1 MiB or more while idle: " + std::to_string(earlyMiB) +
                                    " MiB at frame 20000, " + std::to_string(lateMiB) + " MiB at frame 100000";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(BM_ShippedGameIdleGrowth)->ArgName("real_clock")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
