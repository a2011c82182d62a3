// Saved games over a room of 10,000 instances: the save into a buffer and the queued load that
// rebuilds the room (our goal: 10 ms each), and the input recorder's cost per frame with mice
// and keyboard recorded (our goal: 20 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchRoomGame.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/InputPlayback.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Game_Save.h"
#include "runner/Run/Run_Events.h"

namespace {

constexpr int kInstances = 10000;

CodeTableEntry s_code[] = {{nullptr, nullptr, nullptr}};
VariableNameEntry* s_noVariables[] = {nullptr};
BuiltinSlotEntry* s_noBuiltins[] = {nullptr};
CompiledCodeDescriptor s_descriptor{nullptr, 0, 0, 0, 0, s_noVariables, s_noBuiltins, s_code, &g_ScriptFrameHead};

std::vector<uint8_t> CrowdedRoomGame()
{
    datawriter::ObjectDesc still;
    still.name = "obj_still";
    return SpreadRoomGame(still, "rm_crowded", kInstances);
}

void BM_GameSaveBuffer(benchmark::State& state)
{
    const std::vector<uint8_t> file = CrowdedRoomGame();
    if (!StartBenchGame(state, file, &s_descriptor, kInstances)) return;
    const int32_t buffer = Buffer_Create(1 << 20, BUFFER_GROW, 1);
    for (auto _ : state) {
        Buffer_Get(buffer)->Seek(0, 0);
        Game_SaveToBuffer(buffer);
    }
    state.counters["bytes"] = double(Buffer_Get(buffer)->Position());
    Buffer_Free(buffer);
    EndBenchGame();
}
BENCHMARK(BM_GameSaveBuffer)->Unit(benchmark::kMillisecond);

void BM_GameLoadRoom(benchmark::State& state)
{
    const std::vector<uint8_t> file = CrowdedRoomGame();
    if (!StartBenchGame(state, file, &s_descriptor, kInstances)) return;
    const int32_t buffer = Buffer_Create(1 << 20, BUFFER_GROW, 1);
    Game_SaveToBuffer(buffer);
    for (auto _ : state) {
        Game_QueueLoadBuffer(buffer);
        if (!Game_LoadPending()) state.SkipWithError("the load failed");
        // The dropped instances wait for the collector, as they do between frames.
        state.PauseTiming();
        GC_Collect(-1);
        state.ResumeTiming();
    }
    state.counters["instances"] = double(g_CurrentRoom ? g_CurrentRoom->activeInstances.count : 0);
    Buffer_Free(buffer);
    EndBenchGame();
}
BENCHMARK(BM_GameLoadRoom)->Unit(benchmark::kMillisecond);

void BM_RecorderFrame(benchmark::State& state)
{
    IO_Init();
    InputPlayback_StartRecording(INPUT_PLAYBACK_MOUSE | INPUT_PLAYBACK_ALL_MICE | INPUT_PLAYBACK_KEYBOARD);
    int frames = 0;
    for (auto _ : state) {
        InputPlayback_Update();
        // A long recording grows its buffer: start again now and then, outside the timing.
        if (++frames == 4096) {
            state.PauseTiming();
            InputPlayback_Reset();
            InputPlayback_StartRecording(7);
            frames = 0;
            state.ResumeTiming();
        }
    }
    InputPlayback_Reset();
    IO_End();
    Buffer_FreeAll();
}
BENCHMARK(BM_RecorderFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
