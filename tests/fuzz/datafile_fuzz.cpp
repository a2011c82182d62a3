// Untrusted data files through both walks of the loader: whatever the offsets, counts and
// reference chains say, the load stays inside the image and fails with a message instead of
// ending the process; freeing the game leaves nothing for the next file to trip over.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/Platform/Console.h"
#include "tests/fuzz/FuzzSupport.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Variable/Variable_Names.h"

namespace {

bool s_fatal = false;
void RecordFatal(const char*) { s_fatal = true; }

using fuzz::Check;
using fuzz::QuietConsole;

// One load and the free after it; answers whether the load succeeded and whether it went to
// the fatal hook.
std::pair<bool, bool> LoadAndFree(const uint8_t* data, size_t size)
{
    s_fatal = false;
    const bool loaded = LoadGame_FromMemory(data, size);
    // A load that went to the fatal hook has failed.
    if (s_fatal) Check(!loaded);
    if (loaded) {
        Check(LoadGame_Data() != nullptr && LoadGame_Size() == size);
        Check(g_GameHeader.read);
        for (uint32_t i = 0; i < LoadGame_StringCount(); ++i) Check(LoadGame_String(i) != nullptr);
        // Every kept texture-page entry lies inside the image.
        for (uint32_t i = 0; i < LoadGame_TexturePageEntryCount(); ++i) {
            const uint8_t* entry = LoadGame_TexturePageEntry(i);
            Check(entry >= LoadGame_Data() && entry + 22 <= LoadGame_Data() + size);
        }
    }

    RunnerFreeGame();
    Check(LoadGame_Data() == nullptr && LoadGame_Size() == 0);
    Variable_MakeNameTables();
    g_VariableLegacyNames = false;
    Console_SetNewFormatGame(false);
    return {loaded, s_fatal};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietConsole quiet;
    g_ReleaseLog = &quiet;
    g_DebugLog = &quiet;
    LoadGame_SetFatalHook(RecordFatal);
    // Whatever the first load left behind must not change the answer of the second.
    const auto first = LoadAndFree(data, size);
    Check(LoadAndFree(data, size) == first);
    return 0;
}
