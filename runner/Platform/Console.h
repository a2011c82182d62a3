#pragma once
// Log consoles: every engine log line goes through one printf-style Output.
#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual void Reserved() {}
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The process logs. The release log carries most runner messages, the memory log memory
// statistics and error reports, the debug log detailed start-up lines (silent by default).
extern tagIConsole* g_ReleaseLog;
extern tagIConsole* g_MemoryLog;
extern tagIConsole* g_DebugLog;
