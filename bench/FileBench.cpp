// Script file handles: file_bin_write_byte one byte at a time into a handle (the handle grows
// its buffer, so the cost per byte must stay flat as the file grows), reported in MB/s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "runner/Code/RValue.h"
#include "runner/Function/Function_File.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Support/LoadSave.h"

namespace {
// The routine registered under the name, as compiled code bound by index reaches it.
BuiltinRoutine RoutineNamed(const char* name)
{
    int32_t id = -1;
    Function_FindByName(name, &id);
    return Function_Entries()[id].routine;
}

void BM_FileBinWriteByte(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "prismvale_file_bench";
    fs::create_directories(root);
    setenv("PRISMVALE_SAVE_DIR", (root / "save").c_str(), 1);
    Runner_SetGameFile((root / "data.win").c_str());
    const int64_t bytes = state.range(0);
    Function_Clear();
    InitFileFunctions();
    const BuiltinRoutine open = RoutineNamed("file_bin_open");
    const BuiltinRoutine writeByte = RoutineNamed("file_bin_write_byte");
    const BuiltinRoutine close = RoutineNamed("file_bin_close");
    for (auto _ : state) {
        RValue args[2] = {RValue_Undefined(), RValue_Real(1.0)};
        RValue_InitString(&args[0], "bench.bin");
        RValue handle = RValue_Undefined();
        open(&handle, nullptr, nullptr, 2, args);
        RValue_Free(&args[0]);
        RValue call[2] = {handle, RValue_Real(0.0)};
        RValue ignored = RValue_Undefined();
        for (int64_t i = 0; i < bytes; ++i) {
            call[1].val = static_cast<double>(i & 0xFF);
            writeByte(&ignored, nullptr, nullptr, 2, call);
        }
        state.PauseTiming();
        close(&ignored, nullptr, nullptr, 1, call);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    Function_Clear();
    Runner_SetGameFile(nullptr);
    fs::remove_all(root);
}
BENCHMARK(BM_FileBinWriteByte)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
}  // namespace
