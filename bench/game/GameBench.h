#pragma once
// What the game library's benchmarks share: the game's code loaded over every built-in beside
// a room holding the game_obj instance, and the thread's CPU clock.
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/ksl/ksl.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/game/util/ControllerRoom.h"

namespace gamebench {

struct LoadedGame {
    const ksl::LibraryProvider provider{{"game"}};
    std::unique_ptr<ControllerRoom> room;

    LoadedGame()
    {
        // Pool sizes come from the pools, as once the runner has started.
        MemoryManager::Init();
        Function_Clear();
        InitCameraFunctions();
        // As a newer-format game: the rows only those get are registered too.
        const GameHeader header = g_GameHeader;
        g_GameHeader.major = 2;
        g_GameHeader.infoFlags = 0;
        InitKSLFunctions();
        g_GameHeader = header;
        ksl::SetProvider(&provider);
        std::string error;
        if (!ksl::LoadGame(&error)) throw std::runtime_error(error);
        room = std::make_unique<ControllerRoom>();
    }
    ~LoadedGame()
    {
        room.reset();
        ksl::UnloadGame();
        ksl::SetProvider(nullptr);
        Function_Clear();
    }
};

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace gamebench
