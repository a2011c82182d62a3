#pragma once
// What the game library's benchmarks share: the game's code loaded over every built-in beside
// a room holding the game_obj instance.
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/ThreadClock.h"
#include "bench/game/ParkedScene.h"
#include "game/ksl/ksl.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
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

// A method value doing nothing, for a neighbour a benchmark leaves out.
inline RValue* Nothing(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    RValue_Free(result);
    *result = RValue_Real(0);
    return result;
}
inline ksl::Value Stub()
{
    ksl::Value method;
    VM_MakeMethod(&method.v, Nothing, nullptr);
    return method;
}

struct LoadedGame {
    const ksl::LibraryProvider provider;
    std::unique_ptr<ControllerRoom> room;

    // The game library, and the benchmark program's own code entries when it has some.
    explicit LoadedGame(std::vector<std::string> libraries = {"game"}) : provider(std::move(libraries))
    {
        EndParkedScene();
        // Pool sizes come from the pools, as once the runner has started.
        MemoryManager::Init();
        // What start-up installs first.
        VM_InstallInterpreter();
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

inline BuiltinRoutine BuiltinNamed(const char* name)
{
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (int32_t i = 0; i < Function_Count(); ++i)
        if (std::strcmp(entries[i].Name(), name) == 0) return entries[i].routine;
    throw std::runtime_error(std::string("no built-in ") + name);
}

// Each call's arguments as the routine takes them.
struct Arguments {
    std::vector<ksl::Value> values;
    std::vector<RValue*> pointers;
    explicit Arguments(std::vector<ksl::Value> given) : values(std::move(given))
    {
        for (ksl::Value& v : values) pointers.push_back(&v.v);
    }
    ksl::Value Call(ScriptRoutine routine)
    {
        ksl::Value result;
        routine(nullptr, nullptr, &result.v, int(pointers.size()), pointers.data());
        return result;
    }
};

// A save area of its own, with the working directory inside it so that script paths land there.
struct SaveArea {
    std::string dir;
    SaveArea()
    {
        char pattern[] = "/tmp/prismvale_savebench_XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        setenv("PRISMVALE_SAVE_DIR", dir.c_str(), 1);
        tagIConsole* const log = g_ReleaseLog;
        DummyConsole quiet(false);
        g_ReleaseLog = &quiet;
        Variable_InitBuiltins();
        Variable_ResetWorkingDirectory();
        Variable_SetWorkingDirectory((dir + "/bench.win").c_str());
        g_ReleaseLog = log;
    }
    ~SaveArea()
    {
        Variable_ResetWorkingDirectory();
        unsetenv("PRISMVALE_SAVE_DIR");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    SaveArea(const SaveArea&) = delete;
    SaveArea& operator=(const SaveArea&) = delete;
};

}  // namespace gamebench
