#include "runner/Platform/Console.h"

#include <cstdarg>
#include <cstdio>

namespace {
struct StdoutConsole final : tagIConsole {
    void Output(const char* format, ...) override
    {
        if (!format) return;
        va_list ap;
        va_start(ap, format);
        std::vprintf(format, ap);
        va_end(ap);
        std::fflush(stdout);
    }
};
struct SilentConsole final : tagIConsole {
    void Output(const char*, ...) override {}
};
StdoutConsole g_release, g_memory;
SilentConsole g_debug;
}  // namespace

tagIConsole* g_ReleaseLog = &g_release;
tagIConsole* g_MemoryLog = &g_memory;
tagIConsole* g_DebugLog = &g_debug;
