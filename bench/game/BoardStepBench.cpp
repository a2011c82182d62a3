// One Step of the board during play: a live ripple, 20 live background polygons and 4 combo
// pop-ups, the frame colour at rest. Goal: at most 20 us a step. The step ticks the ripple
// automaton on every 4th step at 60 frames a second; the two benchmarks below make it tick on
// every step or never, and their difference is the tick alone.
#include <benchmark/benchmark.h>

#include "bench/GraphicsBenchDevice.h"
#include "bench/game/GameBench.h"
#include "runner/Code/MethodCall.h"
#include "runner/Room/Room_Class.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_VAR(channels)
KSL_VAR(points)
KSL_VAR(posx)
KSL_VAR(value)
RValue* ksl_GlobalScript_get_set_setting(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void ksl_Object_board_obj_Create_0(CInstance* self, CInstance* other);
void ksl_Object_board_obj_Step_0(CInstance* self, CInstance* other);

// Curve 0 as the game's data file has it: the polygons' opacity envelope.
KSL_SCRIPT(boardbench_curve)
{
    const double envelope[][2] = {{0, 0}, {0.15, 1}, {0.35, 0.8}, {0.6, 0.45}, {0.8, 0.18}, {1, 0}};
    const Value curve = ksl::animcurve_create(c);
    const Value channel = ksl::animcurve_channel_new(c);
    Value points = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < 6; ++i) {
        const Value point = ksl::animcurve_point_new(c);
        ksl::at(point, v::posx) = envelope[i][0];
        ksl::at(point, v::value) = envelope[i][1];
        points[i] = point;
    }
    ksl::at(channel, v::points) = points;
    Value list = ksl::CallNamed<"@@NewKSLArray@@">(c);
    list[0] = channel;
    ksl::at(curve, v::channels) = list;
    return curve;
}

namespace {

void SetMember(QBObjectBase* object, const char* name, const Value& value)
{
    ksl::MemberRef(object, Variable_GetSlotForName(name)) = value;
}

Value Member(QBObjectBase* object, const char* name) { return ksl::MemberRef(object, Variable_GetSlotForName(name)); }

struct Board {
    benchdevice::Device device{GfxBackend::Null};
    gamebench::LoadedGame game{{"game", ksl::kProgramLibrary}};
    QBObjectBase* controller = game.room->Controller();
    CInstance* self = reinterpret_cast<CInstance*>(controller);
    CInstance* board = nullptr;
    QBObjectBase* object = nullptr;
    int steps = 0;

    Board()
    {
        Value result, curve;
        ksl_GlobalScript_get_set_setting(self, self, &result.v, 0, nullptr);
        ksl_Script_boardbench_curve(self, self, &curve.v, 0, nullptr);
        Value palette = gamebench::EmptyArray();
        for (int i = 0; i < 6; ++i) palette[i] = 0x202020 * (i + 1);
        SetMember(controller, "color", palette);
        SetMember(controller, "width", 320);
        SetMember(controller, "height", 180);
        SetMember(controller, "delta_t", 1 / 60.0);
        SetMember(controller, "game_mode", 0);
        SetMember(controller, "level", 0);
        board = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::board_obj);
        object = reinterpret_cast<QBObjectBase*>(board);
        ksl_Object_board_obj_Create_0(board, board);
        Liven();
    }
    // Every polygon alive for long, four fresh pop-ups and an impulse in the ripple.
    void Liven()
    {
        const Value pool = Member(object, "bg_geometry");
        for (int i = 0; i < 20; ++i) {
            const Value entry = pool[i];
            Value args[] = {96 + i, 45 * i, 30, 1, 1e9, 2 + i % 4, 0.5, 3 + i % 3}, ignored;
            RValue* pointers[8];
            for (int k = 0; k < 8; ++k) pointers[k] = &args[k].v;
            const Value reset = ksl::MemberRef(entry.object(), Variable_GetSlotForName("Reset"));
            VM_CallMethod(reinterpret_cast<CInstance*>(entry.object()), board, &ignored.v, 8, &reset.v, pointers);
        }
        const Value add = Member(object, "AddCombo");
        for (int i = 0; i < 4; ++i) {
            Value first = "4x Combo!", second = "+1,000", ignored;
            RValue* pointers[] = {&first.v, &second.v};
            VM_CallMethod(board, board, &ignored.v, 2, &add.v, pointers);
        }
        const RValue impulse = RValue_Real(100);
        DsGrid_Set(Member(object, "automata_grid").i32(), 3, 14, &impulse);
    }
    // The scene refreshed outside the timing before the pop-ups run out (each lives 240 steps).
    void RefreshNowAndThen(benchmark::State& state)
    {
        if (++steps % 200 != 0) return;
        state.PauseTiming();
        SetMember(object, "combos", gamebench::EmptyArray());
        Liven();
        state.ResumeTiming();
    }
    void Step() { ksl_Object_board_obj_Step_0(board, board); }
};

// Steps at 60 a second, the ripple ticking on every 4th.
void BM_BoardStep(benchmark::State& state)
{
    Board b;
    if (!b.device.ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        b.Step();
        b.RefreshNowAndThen(state);
    }
}
BENCHMARK(BM_BoardStep)->Unit(benchmark::kMicrosecond);

// tick 1: every step ticks; tick 0: none does.
void BM_BoardStepTicking(benchmark::State& state)
{
    Board b;
    if (!b.device.ok) return state.SkipWithError("no device");
    const double timer = state.range(0) ? 0 : 1e9;
    for (auto _ : state) {
        SetMember(b.object, "automata_tick", timer);
        b.Step();
        b.RefreshNowAndThen(state);
    }
}
BENCHMARK(BM_BoardStepTicking)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
