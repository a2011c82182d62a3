// One frame of play through the runner (Run_Frame, as the program's frame loop runs it): the
// shipped data file with the game library, the controller in its
// falling-tetrad state (state 7) with gravity held off so that it stays there; beside it the
// frame of an empty game (one room, nothing in it) on the same device in the same run. Each on
// the null device (argument 0) and on the headless Mesa device with a 320 x 180 display, the
// game's own resolution at full screen (argument 1), where every frame waits for the device by
// reading one pixel of the application surface back. Goals:
// at most 200 us more than the empty frame on the null device, at most 3 ms more on llvmpipe;
// compare the CPU times of one run on the null device, the wall times on llvmpipe (it draws on
// threads of its own).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRoomGame.h"
#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "platform/window/WindowTesting.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/MemoryManager.h"
#include "game/ksl/ksl.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Base/ErrorState.h"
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

namespace {

using gamebench::RunnerSession;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

// The device of the benchmark's argument; the headless one with a 320 x 180 display for as long
// as it lives.
class Device {
public:
    explicit Device(bool headless) : m_headless(headless)
    {
        if (m_headless) window::testing::SetHeadlessDisplays({{0, 0, 320, 180}});
    }
    ~Device()
    {
        if (m_headless) window::testing::ResetHeadlessWorld();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    bool headless() const { return m_headless; }
    RunnerSession::Device kind() const { return m_headless ? RunnerSession::Device::Headless : RunnerSession::Device::Null; }
    const char* label() const { return m_headless ? "llvmpipe 320 x 180" : "null device"; }
    // One frame, and on the headless device the wait until it is drawn.
    void Frame() const
    {
        Run_Frame();
        if (!m_headless) return;
        uint32_t* texel = GetD3DTexturePixels(Surface_GetGPUTexture(Surface_GetApplicationId()), 0, 0, 1, 1);
        benchmark::DoNotOptimize(texel);
        MemoryManager::Free(texel);
    }

private:
    bool m_headless;
};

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
        const Device device(state.range(0) == 1);
        RunnerSession session(file, nullptr, device.kind());
        if (!session.started()) {
            state.SkipWithError("the empty game does not start");
        } else {
            for (auto _ : state) device.Frame();
            state.SetLabel(device.label());
        }
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_EmptyGameFrame)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

// The game in its falling-tetrad state, one parked session per device for all of its runs.
struct PlaySession {
    std::unique_ptr<Device> device;
    std::unique_ptr<RunnerSession> session;
    std::string error;

    explicit PlaySession(bool headless)
    {
        const std::string file = gamebench::ShippedGameFile(&s_game, &error);
        if (file.empty()) return;
        device = std::make_unique<Device>(headless);
        session = std::make_unique<RunnerSession>(file, GameCode, device->kind());
        // The first room's controller (instance 100001) starts a game from its main menu.
        constexpr int32_t kController = 100001;
        CInstance* controller = Instance_FindById(kController);
        if (!session->started() || !controller) {
            error = "the game does not start";
            return;
        }
        Run_Frame();
        RValue result = RValue_Undefined();
        Script_Run(Script_FindIdByName("start_gameplay"), controller, controller, 0, &result, nullptr);
        RValue_Free(&result);
        for (int frame = 0; frame < 600 && g_Running && State() != 7; ++frame) Run_Frame();
        if (!g_Running || State() != 7) {
            error = "the game does not reach its falling-tetrad state";
            return;
        }
        // Gravity held off: the tetrad keeps falling without ever landing.
        ksl::Value speeds = Var(kController, "fall_spd");
        for (int i = 0; i < 17; ++i) speeds[i] = 1e9;
        Var(kController, "fall_spd") = speeds;
        Var(kController, "drop_timer") = 0;
    }
    ~PlaySession()
    {
        session.reset();
        device.reset();
    }
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;
    static double State() { return ksl::Value(Var(100001, "state")).real(); }
};

void BM_GamePlayFrame(benchmark::State& state)
{
    const bool headless = state.range(0) == 1;
    static const char device[2] = {};
    PlaySession& play = gamebench::ParkedSceneOf<PlaySession>(&device[headless], headless);
    if (!play.error.empty()) return state.SkipWithError(play.error.c_str());
    for (auto _ : state) play.device->Frame();
    state.SetLabel(play.device->label());
    state.counters["state"] = PlaySession::State();
}
BENCHMARK(BM_GamePlayFrame)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

}  // namespace
