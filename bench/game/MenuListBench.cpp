// A menu list's drawing through the text library: draw_menu_list of nine rows, their text elements
// made before timing so that every lookup is a cache hit, against nine runner draw_text calls of
// the same labels in the list's font at the same places, in the same run of the shipped game on
// the null device ("vs_draw_text", our CPU time over the draw_text calls'; goal: 3 or less).
// And a whole frame of the shipped game showing the main menu (its input and drawing passes with
// the game's drawers and text elements); goal: at most 0.3 ms more than BM_EmptyGameFrame of the
// same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/game/GameBench.h"
#include "bench/game/RunnerSession.h"
#include "bench/game/ShippedGame.h"
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/TestSupport/ShippedProgram.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(draw_menu_list)

namespace {

using gamebench::RunnerSession;

constexpr int kRows = 9, kX = 160, kY = 90, kPitch = 14;
const char* const kLabels[kRows] = {"Marathon", "Endless",  "Intense",    "Relaxed", "Rush",
                                    "Settings", "Profiles", "Statistics", "Back"};

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

ksl::MemberRef Member(CInstance* instance, const char* name)
{
    return ksl::MemberRef(reinterpret_cast<QBObjectBase*>(instance), Variable_GetSlotForName(name));
}

// A built-in called as compiled code calls it; the arguments stay the caller's.
struct Builtin {
    BuiltinRoutine routine = nullptr;
    CInstance* self = nullptr;
    template <class... A>
    Value operator()(const A&... a) const
    {
        RValue args[] = {a...};
        Value result;
        routine(&result.v, self, self, int(sizeof...(A)), args);
        return result;
    }
};

// The shipped game after its first frame: its controller and the menu object the title flow makes,
// which draws the list as its pages do. One, parked, for every run of the benchmark.
struct Scene {
    std::unique_ptr<RunnerSession> session;
    CInstance* menu = nullptr;
    CInstance* controller = nullptr;
    std::string error;

    Scene()
    {
        const std::string file = gamebench::ShippedGameFile(&s_game, &error);
        if (file.empty()) return;
        session = std::make_unique<RunnerSession>(file, GameCode);
        Run_Frame();
        menu = Instance_FirstForTarget(obj::menu_obj);
        controller = Instance_FirstForTarget(obj::game_obj);
        if (!session->started() || !menu || !controller) error = "the game does not start with its menu object";
    }
    static Scene& Shared()
    {
        return gamebench::ParkedSceneOf<Scene>(&s_game);
    }
};

// The labels in the list's font, centred on the list's x and placed as its rows.
void DrawLabels(const Builtin& setFont, const Builtin& height, const Builtin& halign, const Builtin& text,
                const Value& font, const std::vector<Value>& labels)
{
    static const Value x("X");
    setFont(font.v);
    const double top = kY - kPitch * (kRows - 1) / 2 - height(x.v).i64() / 2;
    halign(RValue_Real(1));
    for (int i = 0; i < kRows; ++i) text(RValue_Real(kX), RValue_Real(top + kPitch * i), labels[size_t(i)].v);
    halign(RValue_Real(0));
}

void BM_DrawMenuList(benchmark::State& state)
{
    const Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    CInstance* const menu = scene.menu;

    // Script buttons, [label, kind], the fifth selected.
    Value buttons = gamebench::EmptyArray(), selected = gamebench::EmptyArray();
    std::vector<Value> labels;
    for (int i = 0; i < kRows; ++i) {
        Value record = gamebench::EmptyArray();
        record[0] = kLabels[i];
        record[1] = 1;
        buttons[i] = record;
        labels.push_back(kLabels[i]);
    }
    selected[0] = 0;
    selected[1] = 4;
    Member(menu, "selected") = selected;
    Value x(kX), y(kY), ignored;
    RValue* args[] = {&buttons.v, &x.v, &y.v};
    // The first call makes the nine text elements.
    ksl_Script_draw_menu_list(menu, menu, &ignored.v, 3, args);
    // Each iteration is a frame of its own: the vertex batches go out and their memory is reused
    // as in a running game, rather than growing for as long as the loop runs.
    const auto nextFrame = [] {
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    };
    const double listStart = ThreadSeconds();
    for (auto _ : state) {
        ksl_Script_draw_menu_list(menu, menu, &ignored.v, 3, args);
        nextFrame();
    }
    const double listSeconds = ThreadSeconds() - listStart;

    const Builtin setFont{gamebench::BuiltinNamed("draw_set_font"), menu};
    const Builtin height{gamebench::BuiltinNamed("string_height"), menu};
    const Builtin halign{gamebench::BuiltinNamed("draw_set_halign"), menu};
    const Builtin text{gamebench::BuiltinNamed("draw_text"), menu};
    const Value font = Value(Member(scene.controller, "font"))[1];
    const double textStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        DrawLabels(setFont, height, halign, text, font, labels);
        nextFrame();
    }
    const double textSeconds = ThreadSeconds() - textStart;
    state.counters["draw_text_us"] = textSeconds * 1e6 / double(state.iterations());
    state.counters["vs_draw_text"] = listSeconds / textSeconds;
}
BENCHMARK(BM_DrawMenuList)->Unit(benchmark::kMicrosecond);

void BM_MainMenuFrame(benchmark::State& state)
{
    const Scene& scene = Scene::Shared();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    Member(scene.menu, "page") = 9;
    // The first frame makes the page's text elements.
    Run_Frame();
    for (auto _ : state) Run_Frame();
    if (Value(Member(scene.menu, "page")).i32() != 9) state.SkipWithError("the main menu left its page");
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
