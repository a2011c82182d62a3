#include "runner/Platform/EngineGlobals.h"

#include <cstdio>
#include <cstdlib>

namespace {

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
