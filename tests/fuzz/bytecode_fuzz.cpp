// Untrusted bytecode through the load's check and then the interpreter: whatever a CODE chunk
// holds, either the load refuses it, naming the entry, or every script runs to its end, an error
// or a stop without reading or writing outside what it owns.
// Input: a data file. The fuzzer changes only the bytes of its CODE chunk (headers and
// bytecode), so that what it makes reaches the check instead of the chunk walk's refusals.
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Internal.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Type.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Platform/Console.h"
#include "tests/fuzz/FuzzSupport.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "runner/Variable/Variable_Names.h"

// libFuzzer's own mutation; absent where the corpus is only replayed (the mutator is not called).
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

// A run that appends to a text in a loop frees blocks of every size up to its end: the
// sanitizer's quarantine holds a quarter gigabyte of them, and each size they pass through keeps
// its share once they leave it, so such runs took the process past 2 GB with 40 MB in use.
// A smaller quarantine and a prompt return of freed pages bound that; ASAN_OPTIONS overrides.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64:allocator_release_to_os_interval_ms=50"; }

namespace {


using fuzz::Check;
using fuzz::QuietConsole;

// Ends a run that loops: thrown from the message pump, which runs every few thousand branches.
// A count of pumps alone does not bound a loop whose steps grow (appending to a text copies it
// whole each time, so a quarter million steps copy tens of gigabytes): the run's time does.
struct Stop {};
int s_pumps = 0;
std::chrono::steady_clock::time_point s_runStart;
constexpr int kMostPumps = 64;
constexpr auto kMostRunTime = std::chrono::milliseconds(500);
void Pump()
{
    if (++s_pumps > kMostPumps || std::chrono::steady_clock::now() - s_runStart > kMostRunTime) throw Stop{};
}

// A fatal interpreter error stops the run after its instruction instead of ending the process.
void RecordFatal(const char*) {}

// The corpus's own built-in: takes anything, answers its count.
void Sink(RValue* result, CInstance*, CInstance*, int argc, RValue*) { *result = RValue_Real(argc); }

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The body of the CODE chunk of the data file: offset and size, or size 0 when there is none.
void FindCodeChunk(const uint8_t* data, size_t size, size_t* at, size_t* bytes)
{
    *bytes = 0;
    for (size_t p = 8; p + 8 <= size;) {
        const uint32_t length = ReadU32(data + p + 4);
        if (length > size - p - 8) return;
        if (std::memcmp(data + p, "CODE", 4) == 0) {
            *at = p + 8;
            *bytes = length;
            return;
        }
        p += 8 + size_t(length);
    }
}

void SetUpOnce()
{
    static QuietConsole quiet;
    static RoomInstanceList room;
    g_ReleaseLog = &quiet;
    g_DebugLog = &quiet;
    LoadGame_SetFatalHook([](const char*) {});
    VM_SetExecErrorHook(RecordFatal);
    VM_SetMessagePump(Pump);
    // A runaway recursion makes no branch, so the pump never ends it: the stack limit does.
    VM_SetValueStackLimit(size_t(16) << 20);
    VM_InstallInterpreter();
    InstanceSource_InstallReal();
    g_RunRoom = &room;
    Variable_InitBuiltins();
    // The first instance makes the id map and the instance prototype.
    delete new CInstance(0, 0, 0, -1, false);
    // The corpus names built-ins by these ids.
    Function_Clear();
    VM_RegisterInternalFunctions();
    Function_Add("fuzz_sink", Sink, -1, 0);
    Type_AddTestRows();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int /*seed*/)
{
    size_t at = 0, bytes = 0;
    FindCodeChunk(data, size, &at, &bytes);
    if (bytes == 0) return LLVMFuzzerMutate(data, size, maxSize);
    // The chunk keeps its size: a shorter mutation leaves the rest of it as it was.
    std::vector<uint8_t> body(data + at, data + at + bytes);
    const size_t made = LLVMFuzzerMutate(body.data(), bytes, bytes);
    std::memcpy(data + at, body.data(), made);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    std::vector<uint8_t> file(data, data + size);
    if (LoadGame_FromMemory(file.data(), file.size())) {
        for (int32_t i = 0; i < Script_Count(); ++i) {
            CScript* script = Script_Get(i);
            if (!script || !script->code) continue;
            s_pumps = 0;
            s_runStart = std::chrono::steady_clock::now();
            RValue result = RValue_Undefined();
            RValue argument = RValue_Real(3.0);
            try {
                VM_ExecuteCode(script->code, nullptr, nullptr, &result, nullptr, 1, &argument);
            } catch (const QBKSLException&) {
            } catch (const Stop&) {
            }
            RValue_Free(&result);
            RValue_Free(&argument);
        }
    } else {
        Check(!LoadGame_FailureReason().empty());
    }
    RunnerFreeGame();
    GC_CollectAll();
    Variable_MakeNameTables();
    g_VariableLegacyNames = false;
    Console_SetNewFormatGame(false);
    return 0;
}
