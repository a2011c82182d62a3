#include "runner/Platform/EngineGlobals.h"

#include "runner/Base/Common.h"
#include "runner/Object/Instance.h"
#include "runner/Variable/Variable_Names.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

void Random_SetUp() { Random_SetSeed(0); }

// The start-up order. Each owner adds its row at its place when it lands; the comments
// name the places still empty.
constexpr EngineGlobalRow kEngineGlobals[] = {
    {"id-to-instance map", InstanceMap_Create, InstanceMap_Release},
    // collector generation records
    // global object table
    // effect and filter map
    // surface map
    {"global name list and variable name array", Variable_MakeNameTables, Variable_FreeNameTables},
    // VMBuffer share map
    // GPU state cache
    // sprite name map
    // pending lists
    // game-speed clock
    // camera table
    // physics fixture map
    // sequence tables
    {"random generator", Random_SetUp, nullptr},
    // input playback record
    // audio tables
    // camera set-up cache
    // texture slots
    // vertex format map
    // high-score defaults
    // graphics option defaults
    // collision pair table
    // physics map
    // audio output start-up
    // releases of records that need no set-up (consoles, lists, maps, resource tables)
};

// Tables made so far, in order. Plain data, so it is usable before any constructor runs
// and still intact when the exit handler walks it.
struct MadeTable {
    const EngineGlobalRow* rows;
    size_t count;
};
constexpr size_t kMaxTables = 16;
constinit MadeTable g_Made[kMaxTables] = {};
constinit size_t g_MadeCount = 0;
constinit bool g_ExitHandlerSet = false;

const bool g_EngineGlobalsMade = (EngineGlobals::Make(kEngineGlobals, std::size(kEngineGlobals)), true);

}  // namespace

void EngineGlobals::Make(const EngineGlobalRow* rows, size_t count)
{
    if (g_MadeCount == kMaxTables) {
        std::fputs("EngineGlobals: too many tables\n", stderr);
        std::abort();
    }
    if (!g_ExitHandlerSet) {
        g_ExitHandlerSet = true;
        std::atexit(&EngineGlobals::ReleaseAll);
    }
    // Entered before the set-ups run, so rows already made are released even if a
    // later set-up ends the program.
    g_Made[g_MadeCount++] = MadeTable{rows, 0};
    MadeTable& table = g_Made[g_MadeCount - 1];
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].setUp) rows[i].setUp();
        table.count = i + 1;
    }
}

void EngineGlobals::ReleaseAll()
{
    while (g_MadeCount > 0) {
        MadeTable& table = g_Made[g_MadeCount - 1];
        while (table.count > 0) {
            const EngineGlobalRow& row = table.rows[--table.count];
            if (row.release) row.release();
        }
        g_MadeCount -= 1;
    }
}
