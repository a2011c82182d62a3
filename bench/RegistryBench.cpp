// Start-up cost of the built-in registry: registering every group (cameras and the groups of a
// newer-format game) and binding every registered name, next to the groups the runner had before
// the placeholder rows of later areas were added.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/Function/Function_Buffer.h"
#include "runner/Function/Function_Camera.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_Digest.h"
#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Game.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Misc.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Run/StartUp.h"
#include "runner/Runner/Runner_Load.h"

namespace {

void RegisterEverything()
{
    InitCameraFunctions();
    InitKSLFunctions();
}

void RegisterFoundationGroups()
{
    InitGameFunctions();
    InitMathFunctions();
    InitFileFunctions();
    InitMiscFunctions();
    Ds_RegisterBuiltins();
    InitBufferFunctions();
    InitDigestFunctions();
    VM_RegisterInternalFunctions();
}

// Registers, then binds every registered name the way a load binds its slots.
void RegisterAndBind(benchmark::State& state, void (*registers)())
{
    // A newer-format game gets every row.
    const GameHeader savedHeader = g_GameHeader;
    g_GameHeader.major = 2;
    tagIConsole* log = g_DebugLog;
    DummyConsole quiet(false);
    g_DebugLog = &quiet;
    int32_t rows = 0;
    for (auto _ : state) {
        Function_Clear();
        registers();
        rows = Function_Count();
        for (int32_t i = 0; i < rows; ++i) {
            int32_t id = -1;
            Function_FindByName(Function_Entries()[i].Name(), &id);
            benchmark::DoNotOptimize(id);
        }
    }
    Function_Clear();
    g_DebugLog = log;
    g_GameHeader = savedHeader;
    state.counters["rows"] = rows;
}

void BM_RegistryAllGroups(benchmark::State& state) { RegisterAndBind(state, RegisterEverything); }
void BM_RegistryFoundationGroupsOnly(benchmark::State& state) { RegisterAndBind(state, RegisterFoundationGroups); }

}  // namespace

BENCHMARK(BM_RegistryAllGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegistryFoundationGroupsOnly)->Unit(benchmark::kMicrosecond);
