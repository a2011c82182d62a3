// One frame of input: the latch plus the keyboard and mouse event passes, idle and over a room
// whose instances all have mouse enter and leave events (goal: 0.2 ms per frame at 2,000).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchRoomGame.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/IO_Events.h"
#include "runner/IO/IO_Input.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"

namespace {

int64_t s_events = 0;
void Count(CInstance*, CInstance*) { ++s_events; }

CodeTableEntry s_code[] = {{"ksl_Object_obj_hover_Mouse_10", reinterpret_cast<void (*)()>(&Count), nullptr},
                           {"ksl_Object_obj_hover_Mouse_11", reinterpret_cast<void (*)()>(&Count), nullptr}};
VariableNameEntry* s_noVariables[] = {nullptr};
BuiltinSlotEntry* s_noBuiltins[] = {nullptr};
CompiledCodeDescriptor s_descriptor{nullptr, 0, 0, 0, 2, s_noVariables, s_noBuiltins, s_code, &g_ScriptFrameHead};

std::vector<uint8_t> HoverRoomGame(int instances)
{
    datawriter::ObjectDesc hover;
    hover.name = "obj_hover";
    hover.sprite = 0;
    hover.events = {{EVENT_MOUSE, 10, 0}, {EVENT_MOUSE, 11, 1}};
    return SpreadRoomGame(hover, "rm_hover", instances);
}

void BM_InputFrame(benchmark::State& state)
{
    const int instances = int(state.range(0));
    const std::vector<uint8_t> file = HoverRoomGame(instances);
    IO_Init();
    if (!StartBenchGame(state, file, &s_descriptor, instances)) return;
    // After the load, which empties the table.
    Sprite_Install(Sprite_Square(32));
    for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext) i->instanceFlags |= INSTANCE_BBOX_DIRTY;
    s_events = 0;
    int frame = 0;
    for (auto _ : state) {
        // The pointer sweeps the room, so instances keep entering and leaving.
        IO_MouseMove((frame * 13) % 640, (frame * 7) % 480);
        ++frame;
        IO_Update();
        HandleKeyboard();
        HandleMouse();
    }
    state.counters["instances"] = double(g_CurrentRoom->activeInstances.count);
    state.counters["events_per_frame"] = double(s_events) / double(state.iterations());
    EndBenchGame();
    IO_End();
    Sprite_Init();
}
BENCHMARK(BM_InputFrame)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
