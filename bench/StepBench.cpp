// The frame step over a room of 1000 instances with a trivial compiled Step event (the graphics
// frame is the null bracket), and the sample game's frame rate with the frame wait off.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/data/sample/SampleGame.h"
#include "bench/BenchRoomGame.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/Run_Step.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"

namespace {

int64_t s_stepCalls = 0;
void TrivialStep(CInstance* self, CInstance*)
{
    self->x += 1.0f;
    ++s_stepCalls;
}

CodeTableEntry s_code[] = {{"ksl_Object_obj_busy_Step_0", reinterpret_cast<void (*)()>(&TrivialStep), nullptr}};
VariableNameEntry* s_noVariables[] = {nullptr};
BuiltinSlotEntry* s_noBuiltins[] = {nullptr};
CompiledCodeDescriptor s_descriptor{nullptr, 0, 0, 0, 1, s_noVariables, s_noBuiltins, s_code, &g_ScriptFrameHead};

std::vector<uint8_t> BusyRoomGame(int instances)
{
    datawriter::ObjectDesc busy;
    busy.name = "obj_busy";
    busy.events.push_back({3, 0, 0});
    return SpreadRoomGame(busy, "rm_busy", instances);
}

void BM_DoAStep(benchmark::State& state)
{
    const int instances = int(state.range(0));
    const std::vector<uint8_t> file = BusyRoomGame(instances);
    if (!StartBenchGame(state, file, &s_descriptor, instances)) return;
    s_stepCalls = 0;
    for (auto _ : state) DoAStep();
    state.counters["instances"] = double(g_CurrentRoom->activeInstances.count);
    state.counters["steps_per_frame"] = double(s_stepCalls) / double(state.iterations());
    EndBenchGame();
}
BENCHMARK(BM_DoAStep)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Wall time of one run of the program with the given arguments; negative when it fails.
double RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("PRISMVALE_FRAME_WAIT", "0", 1);
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The number after a label in a profile dump; negative when the label is missing.
double ProfileFigure(const std::string& path, const std::string& label)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(label, 0) == 0) return std::strtod(line.c_str() + label.size(), nullptr);
    return -1.0;
}

// The sample game's work per frame, as the engine's own profiler times its frames (the frame
// wait off), so neither start-up nor a busy machine's scheduling is counted as frame time;
// medians over runs. The whole run's rate is reported beside it.
void BM_SampleGameFramesPerSecond(benchmark::State& state)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        state.SkipWithError("no program path");
        return;
    }
    self[length] = '\0';
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/'));
    const std::string program = dir + "/../sample/prismvale-sample";
    if (access(program.c_str(), X_OK) != 0 || access((dir + "/../sample/data.win").c_str(), R_OK) != 0) {
        state.SkipWithError("build the prismvale-sample target first (it writes its data.win)");
        return;
    }
    char dumpTemplate[] = "/tmp/prismvale_frames_XXXXXX";
    const int fd = mkstemp(dumpTemplate);
    if (fd < 0) {
        state.SkipWithError("no temporary file for the profile");
        return;
    }
    close(fd);
    const std::string dump = dumpTemplate;
    const int frames = sample::kMeadowFrames + sample::kCaveFrames;
    std::vector<double> frameMs, wholeRun;
    for (auto _ : state) {
        const double full = RunProgram(program, {"-profiledump", dump, "0"});
        const double ms = ProfileFigure(dump, "Average frame time(ms):");
        if (full < 0 || ms <= 0) {
            state.SkipWithError("the sample game failed or wrote no profile");
            break;
        }
        frameMs.push_back(ms);
        wholeRun.push_back(full);
        state.SetIterationTime(full);
    }
    std::remove(dump.c_str());
    if (frameMs.empty()) return;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["us_per_frame"] = median(frameMs) * 1000.0;
    state.counters["fps"] = 1000.0 / median(frameMs);
    state.counters["fps_whole_run"] = double(frames) / median(wholeRun);
}
BENCHMARK(BM_SampleGameFramesPerSecond)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
