/*
 * Writes a game data file in memory, then loads, starts and ends it around a benchmark.
 * SpreadRoomGame returns the bytes, StartBenchGame takes them through loading, preparing and game
 * start, and EndBenchGame shuts the runner down and resets its globals. The same instance count
 * has to go to the first two, because the start compares it with the room's active instances.
 */
#pragma once
// A one-room game for the frame benchmarks: one object, its instances spread over 640 x 480.
#include <string>
#include <vector>

#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/RoomWriter.h"

inline std::vector<uint8_t> SpreadRoomGame(const datawriter::ObjectDesc& object, const std::string& roomName, int instances)
{
    using namespace datawriter;
    DataWriter w;
    GameHeaderDesc header;
    header.major = 1;
    header.roomOrder = {0};
    // One past the highest id given below: 50 instances take 100001 to 100050, and this is 100051.
    header.lastInstanceId = 100000 + uint32_t(instances) + 1;
    WriteGen8(w, header);
    WriteObjt(w, {object}, header.bytecodeVersion);
    RoomDesc room;
    room.name = roomName;
    for (int i = 0; i < instances; ++i) {
        RoomInstanceDesc d;
        d.object = 0;
        d.id = 100001 + i;
        // Both steps wrap inside the room: instance 18 lands at x = 666 % 640 = 26 and y = 1638 %
        // 480 = 198.
        d.x = (i * 37) % 640;
        d.y = (i * 91) % 480;
        room.instances.push_back(d);
    }
    WriteRoom(w, {room}, header.bytecodeVersion);
    return w.Finish();
}

#include <benchmark/benchmark.h>

#include "runner/Code/Code_Main.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"

// Loads the game and starts its room; false (with the reason given to the state) when the
// room is not there with its instances.
inline bool StartBenchGame(benchmark::State& state, const std::vector<uint8_t>& file, CompiledCodeDescriptor* code,
                           int instances)
{
    // Set before the load and kept for the whole run; EndBenchGame allows the thread again.
    LoadGame_SetCollectorThreadAllowed(false);
    Function_Clear();
    InitKSLFunctions();
    LoadGame_SetDescriptor(code);
    if (!LoadGame_FromMemory(file.data(), file.size()) || !PrepareGame()) {
        state.SkipWithError("the game does not load");
        return false;
    }
    Run_InitGlobals();
    g_Running = true;
    Run_GameStart();
    if (!g_CurrentRoom || g_CurrentRoom->activeInstances.count != instances) {
        state.SkipWithError("the room did not fill");
        return false;
    }
    return true;
}

inline void EndBenchGame()
{
    Run_GameEnd();
    g_Running = false;
    Runner_Shutdown();
    Run_ResetGlobals();
    LoadGame_SetCollectorThreadAllowed(true);
}
