// One frame of play through the runner (Run_Frame, as the program's frame loop runs it): the
// shipped data file with the game library and its stand-ins on the null device, the controller
// in its falling-tetrad state (state 7) with gravity held off so that it stays there; beside it
// the frame of an empty game (one room, nothing in it) in the same run. Goal: at most 200 us
// more than the empty frame; compare the CPU times of one run, the wall times follow the
// machine's load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRoomGame.h"
#include "bench/game/RunnerSession.h"
#include "game/ksl/ksl.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Script/ErrorState.h"
#include "runner/Platform/FullPath.h"
#include "runner/Run/RunEnvironment.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/game/data/SilencedStandIns.h"

namespace {

using gamebench::RunnerSession;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

// Neighbours not built yet whose stand-ins raise "not implemented": bound to a stand-in that
// does nothing (init_nintendo's), as the game tests bind them to silent stubs.
void Silence()
{
    const ksl::Value nothing = ksl::MemberRef(g_GlobalObject, Variable_GetSlotForName("init_nintendo"));
    for (const char* name : gametest::kSilencedStandIns)
        ksl::MemberRef(g_GlobalObject, Variable_GetSlotForName(name)) = nothing;
}

// A game variable of an instance.
ksl::MemberRef Var(int32_t instance, const char* name) { return ksl::MemberRef(instance, Variable_GetSlotForName(name)); }

void BM_EmptyGameFrame(benchmark::State& state)
{
    const std::string file = "/tmp/prismvale_emptygame.win";
    datawriter::ObjectDesc nothing;
    nothing.name = "obj_nothing";
    const std::vector<uint8_t> bytes = SpreadRoomGame(nothing, "rm_empty", 0);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        RunnerSession session(file, nullptr);
        if (!session.started()) {
            state.SkipWithError("the empty game does not start");
        } else {
            for (auto _ : state) Run_Frame();
        }
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_EmptyGameFrame)->Unit(benchmark::kMicrosecond);

void BM_GamePlayFrame(benchmark::State& state)
{
    // The benchmark program lives in the build folder's "bench" folder, as the tests do in "tests".
    const std::string file = shipped::BuildDir() + "/data.win";
    if (access(file.c_str(), R_OK) != 0) {
        state.SkipWithError("build the Prismvale target first (it writes data.win)");
        return;
    }
    std::string error;
    if (!ksl::BuildCompiledGame(ksl::LibraryProvider({"game"}), &s_game, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RunnerSession session(file, GameCode);
    // The first room's controller (instance 100001) starts a game from its main menu.
    constexpr int32_t kController = 100001;
    CInstance* controller = Instance_FindById(kController);
    if (!session.started() || !controller) {
        state.SkipWithError("the game does not start");
        return;
    }
    Run_Frame();
    Silence();
    RValue result = RValue_Undefined();
    Script_Run(Script_FindIdByName("start_gameplay"), controller, controller, 0, &result, nullptr);
    RValue_Free(&result);
    for (int frame = 0; frame < 600 && g_Running && ksl::Value(Var(kController, "state")).real() != 7; ++frame) Run_Frame();
    if (!g_Running || ksl::Value(Var(kController, "state")).real() != 7) {
        state.SkipWithError("the game does not reach its falling-tetrad state");
        return;
    }
    // Gravity held off: the tetrad keeps falling without ever landing.
    ksl::Value speeds = Var(kController, "fall_spd");
    for (int i = 0; i < 17; ++i) speeds[i] = 1e9;
    Var(kController, "fall_spd") = speeds;
    Var(kController, "drop_timer") = 0;
    for (auto _ : state) Run_Frame();
    state.counters["state"] = ksl::Value(Var(kController, "state")).real();
}
BENCHMARK(BM_GamePlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
