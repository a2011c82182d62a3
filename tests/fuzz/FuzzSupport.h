#pragma once
// What every reader fuzz target needs: a failed invariant that the fuzzer reports as a crash,
// and a console that formats every message (so a bad argument shows) and keeps none.
#include <cstdarg>
#include <cstdio>

#include "runner/Platform/Console.h"

namespace fuzz {

inline void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

class QuietConsole : public tagIConsole {
public:
    void Output(const char* format, ...) override
    {
        if (!format) return;
        va_list args;
        va_start(args, format);
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
    }
};

// The release log goes to a quiet console for the rest of the run.
inline void QuietReleaseLog()
{
    static QuietConsole quiet;
    g_ReleaseLog = &quiet;
}

}  // namespace fuzz
