// The colour editor page's draw pass on llvmpipe, in the shipped game on the headless Mesa
// device: a clean frame (the page unchanged: one clear and one draw_surface of the editor's
// 320 x 180 surface) against one plain draw_surface of a 320 x 180 surface, and a dirty frame
// (the whole page drawn into the surface first). Each draws into a target surface and waits for
// the device by reading one pixel of it back. Goal: a clean frame at most 1.5 times the plain
// copy; compare wall times of one run. The dirty frame's time is for the record.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Variable/Variable_Names.h"

KSL_DECLARE_SCRIPT(start_color_editor)
KSL_DECLARE_SCRIPT(color_editor_edit_palette)
KSL_DECLARE_SCRIPT(color_editor_layout)

namespace {

using gamebench::RunnerSession;

constexpr int kWidth = 320, kHeight = 180;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

void SetMember(CInstance* instance, const char* name, const ksl::Value& value)
{
    ksl::MemberRef(reinterpret_cast<QBObjectBase*>(instance), Variable_GetSlotForName(name)) = value;
}

// The shipped game on the headless device with the editor open on the first palette, a target
// surface and a plain surface of the page's size.
struct Scene {
    std::unique_ptr<RunnerSession> session;
    CInstance* menu = nullptr;
    CInstance* editor = nullptr;
    int32_t target = -1, plain = -1;
    std::string error;

    Scene()
    {
        const std::string file = gamebench::ShippedGameFile(&s_game, &error);
        if (file.empty()) return;
        session = std::make_unique<RunnerSession>(file, GameCode, RunnerSession::Device::Headless);
        for (int frame = 0; frame < 3 && g_Running; ++frame) Run_Frame();
        menu = Instance_FirstForTarget(obj::menu_obj);
        if (!session->started() || !menu) {
            error = "the game does not start";
            return;
        }
        ksl::Value result, index(0);
        RValue* args[] = {&index.v};
        ksl_Script_start_color_editor(menu, menu, &result.v, 0, nullptr);
        ksl_Script_color_editor_edit_palette(menu, menu, &result.v, 1, args);
        editor = Instance_FirstForTarget(obj::color_editor_obj);
        if (!editor) {
            error = "the editor does not open";
            return;
        }
        SetMember(menu, "input_step", false);
        target = Surface_Create(kWidth, kHeight, -1);
        plain = Surface_Create(kWidth, kHeight, -1);
    }
    ~Scene()
    {
        for (int32_t surface : {target, plain})
            if (surface >= 0) Surface_Free(surface, true);
        session.reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Shared()
    {
        return gamebench::ParkedSceneOf<Scene>(&s_game);
    }

    void DrawPass() const
    {
        ksl::Value result;
        ksl_Script_color_editor_layout(menu, menu, &result.v, 0, nullptr);
    }
    // Waits until the device has drawn into the target.
    void Finish() const
    {
        uint32_t* texel = GetD3DTexturePixels(Surface_GetGPUTexture(target), 0, 0, 1, 1);
        benchmark::DoNotOptimize(texel);
        MemoryManager::Free(texel);
    }
};

void EditorFrame(benchmark::State& state, bool dirty)
{
    Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    for (auto _ : state) {
        if (dirty) SetMember(scene.editor, "gui_dirty", true);
        Surface_SetTarget(scene.target);
        scene.DrawPass();
        Surface_ResetTarget();
        scene.Finish();
    }
}

void BM_ColorEditorCleanFrame(benchmark::State& state) { EditorFrame(state, false); }
BENCHMARK(BM_ColorEditorCleanFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ColorEditorDirtyFrame(benchmark::State& state) { EditorFrame(state, true); }
BENCHMARK(BM_ColorEditorDirtyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ColorEditorSurfaceCopy(benchmark::State& state)
{
    Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    for (auto _ : state) {
        Surface_SetTarget(scene.target);
        Surface_Draw(scene.plain, 0, 0);
        Surface_ResetTarget();
        scene.Finish();
    }
}
BENCHMARK(BM_ColorEditorSurfaceCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
