// The bloom over a 426 x 180 picture (the view of a 2560 x 1080 window) on llvmpipe: draw_bloom
// (the copy, four blur passes and the composite) against one plain draw_surface copy of the
// application surface, in the same run of the shipped game on the headless Mesa device. Each
// draws into a surface of its own and waits for the device by reading one pixel of it back.
// Goal: the bloom at most 8 times the copy; compare wall times of one run (llvmpipe draws on
// threads of its own). Nearly all of either is llvmpipe's pixel code. Counted in instructions on
// one llvmpipe thread, the six whole-surface draws (copy, passes, composite) with one texel read
// each cost about five and a half copies, and every further tap read of a pass about a tenth of
// one (a seventh through the blur that takes any direction). In time the bloom costs more than
// that count says, and by how much varies with the machine's load: the copy here reads and writes
// the same two surfaces run after run, which stay in the core's cache, while the bloom goes
// through four (1.2 MB; a core here caches 512 KB), so its own copy of the same surface takes 1.5
// to 1.9 times as long as this one and its passes' tap reads wait on memory; other programs'
// memory traffic widens the gap. Measured against the bloom's own copy, its draws take about
// what their instructions say. Each draw into another surface is also a scene of its own, which
// llvmpipe's threads take up and hand back for about 40 us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "game/ksl/ksl.h"
#include "platform/window/WindowTesting.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/TestSupport/ShippedProgram.h"

KSL_DECLARE_SCRIPT(draw_bloom)

namespace {

using gamebench::RunnerSession;

constexpr int kWidth = 426, kHeight = 180;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

// The shipped game on the headless device, its window made 2560 x 1080 until the application
// surface has taken the adapted view, and a target surface of that size. One, parked, for both
// benchmarks.
struct Scene {
    std::unique_ptr<RunnerSession> session;
    CInstance* controller = nullptr;
    int32_t target = -1;
    std::string error;

    Scene()
    {
        const std::string file = gamebench::ShippedGameFile(&s_game, &error);
        if (file.empty()) return;
        window::testing::SetHeadlessDisplays({{0, 0, 2560, 1440}});
        session = std::make_unique<RunnerSession>(file, GameCode, RunnerSession::Device::Headless);
        // The first room's controller.
        controller = Instance_FindById(100001);
        if (!session->started() || !controller) {
            error = "the game does not start";
            return;
        }
        Run_Frame();
        window::testing::HeadlessUserResize(2560, 1080);
        for (int frame = 0; frame < 30 && g_Running && Surface_GetWidth(Surface_GetApplicationId()) != kWidth; ++frame)
            Run_Frame();
        if (Surface_GetWidth(Surface_GetApplicationId()) != kWidth ||
            Surface_GetHeight(Surface_GetApplicationId()) != kHeight) {
            error = "the application surface does not take the 2560 x 1080 window's view";
            return;
        }
        target = Surface_Create(kWidth, kHeight, -1);
    }
    ~Scene()
    {
        if (target >= 0) Surface_Free(target, true);
        session.reset();
        window::testing::ResetHeadlessWorld();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Shared()
    {
        return gamebench::ParkedSceneOf<Scene>(&s_game);
    }

    // Waits until the device has drawn into the target.
    void Finish() const
    {
        uint32_t* texel = GetD3DTexturePixels(Surface_GetGPUTexture(target), 0, 0, 1, 1);
        benchmark::DoNotOptimize(texel);
        MemoryManager::Free(texel);
    }
};

void BM_BloomDraw(benchmark::State& state)
{
    Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    ksl::Value x(0), y(0), scale(1), angle(0);
    RValue* args[] = {&x.v, &y.v, &scale.v, &angle.v};
    for (auto _ : state) {
        Surface_SetTarget(scene.target);
        ksl::Value result;
        ksl_Script_draw_bloom(scene.controller, scene.controller, &result.v, 4, args);
        Surface_ResetTarget();
        scene.Finish();
    }
}
BENCHMARK(BM_BloomDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ApplicationSurfaceCopy(benchmark::State& state)
{
    Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    for (auto _ : state) {
        Surface_SetTarget(scene.target);
        Surface_Draw(Surface_GetApplicationId(), 0, 0);
        Surface_ResetTarget();
        scene.Finish();
    }
}
BENCHMARK(BM_ApplicationSurfaceCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
