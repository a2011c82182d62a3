#pragma once
// What the game library's benchmarks share: the game's code loaded over every built-in beside
// a room holding the game_obj instance.
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/ThreadClock.h"
#include "game/ksl/ksl.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/TestSupport/EveryBuiltin.h"
#include "tests/game/util/ControllerRoom.h"

namespace gamebench {

// A new empty array, as game code makes one.
inline ksl::Value EmptyArray()
{
    RValue cell;
    cell.kind = KIND_ARRAY;
    cell.flags = 0;
    cell.pArray = Array_Create();
    return ksl::Value::Adopt(cell);
}

struct LoadedGame {
    const ksl::LibraryProvider provider;
    std::unique_ptr<ControllerRoom> room;

    // The game library, and the benchmark program's own code entries when it has some.
    explicit LoadedGame(std::vector<std::string> libraries = {"game"}) : provider(std::move(libraries))
    {
        // Pool sizes come from the pools, as once the runner has started.
        MemoryManager::Init();
        RegisterEveryBuiltinAsNewerGame();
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

}  // namespace gamebench
