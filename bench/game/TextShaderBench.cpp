// A page of 2000 glyphs drawn by its text element through the standard text shader without
// effects, against the same 12 000 vertices (position, colour, texture coordinate) submitted
// through the runner's built-in textured program, in the same run of the shipped game on the
// headless Mesa device. Each draws into a surface and waits for the device by reading one pixel
// back. "vs_builtin": the text's wall time over the built-in program's; goal: 2 or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "game/scripts/text/element.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/MemoryManager.h"

using ksl::Value;

KSL_VAR(draw)
KSL_VAR(wrap)
KSL_VAR(__lettering_passthrough_vertex_format)

namespace {

constexpr int kGlyphs = 2000, kSize = 512;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

Value s_element, s_buffer;

// Words of ten letters: 2000 glyphs.
std::string Words()
{
    std::string text;
    for (int i = 0; i < kGlyphs; ++i) text += std::string(i % 10 == 0 && i ? " " : "") + char('a' + i % 26);
    return text;
}

}  // namespace

// The element, wrapped to one page, and the plain buffer of as many vertices in a grid of quads.
KSL_SCRIPT(textshaderbench_setup)
{
    s_element = ksl::callMember(c, lettering_entry(c, Words()), v::wrap, kSize - 16);
    s_buffer = ksl::vertex_create_buffer(c);
    ksl::vertex_begin(c, s_buffer, c.global()[v::__lettering_passthrough_vertex_format]);
    for (int q = 0; q < kGlyphs; ++q) {
        const double x = 8 * (q % 60), y = 12 * (q / 60);
        const double corners[6][2] = {{0, 0}, {6, 9}, {0, 9}, {6, 9}, {0, 0}, {6, 0}};
        for (const auto& [dx, dy] : corners) {
            ksl::vertex_position(c, s_buffer, x + dx, y + dy);
            ksl::vertex_colour(c, s_buffer, 16777215, 1);
            ksl::vertex_texcoord(c, s_buffer, dx / 6, dy / 9);
        }
    }
    ksl::vertex_end(c, s_buffer);
    ksl::vertex_freeze(c, s_buffer);
    return {};
}

// 0 the element's page, 1 the plain buffer.
KSL_SCRIPT(textshaderbench_draw)
{
    if (c.arg(0).i32() == 0)
        ksl::callMember(c, s_element, v::draw, 8, 8);
    else
        ksl::vertex_submit(c, s_buffer, 4, -1);
    return {};
}

namespace {

using gamebench::RunnerSession;

struct Scene {
    std::unique_ptr<RunnerSession> session;
    CInstance* controller = nullptr;
    int32_t target = -1;
    std::string error;

    Scene()
    {
        const std::string file = gamebench::ShippedGameFile(&s_game, &error);
        if (file.empty()) return;
        session = std::make_unique<RunnerSession>(file, GameCode, RunnerSession::Device::Headless);
        controller = Instance_FindById(100001);
        if (!session->started() || !controller) {
            error = "the game does not start";
            return;
        }
        Run_Frame();
        target = Surface_Create(kSize, kSize, -1);
        Value ignored;
        ksl_Script_textshaderbench_setup(controller, controller, &ignored.v, 0, nullptr);
    }
    ~Scene()
    {
        if (target >= 0) Surface_Free(target, true);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Shared()
    {
        static const std::unique_ptr<Scene> scene = std::make_unique<Scene>();
        return *scene;
    }

    void Draw(int which) const
    {
        Surface_SetTarget(target);
        Value arg = which, ignored;
        RValue* args[] = {&arg.v};
        ksl_Script_textshaderbench_draw(controller, controller, &ignored.v, 1, args);
        Surface_ResetTarget();
        uint32_t* texel = GetD3DTexturePixels(Surface_GetGPUTexture(target), 0, 0, 1, 1);
        benchmark::DoNotOptimize(texel);
        MemoryManager::Free(texel);
    }
};

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_TextShaderPage(benchmark::State& state)
{
    Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    scene.Draw(0);
    scene.Draw(1);
    const double textStart = WallSeconds();
    for (auto _ : state) scene.Draw(0);
    const double textSeconds = WallSeconds() - textStart;
    const double plainStart = WallSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) scene.Draw(1);
    const double plainSeconds = WallSeconds() - plainStart;
    state.counters["builtin_us"] = plainSeconds * 1e6 / double(state.iterations());
    state.counters["vs_builtin"] = textSeconds / plainSeconds;
}
BENCHMARK(BM_TextShaderPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
