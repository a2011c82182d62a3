#pragma once
// A console that keeps everything written to it, for checking log lines.
#include "runner/Platform/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

struct CaptureConsole final : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override
    {
        if (!format) return;
        va_list args;
        va_start(args, format);
        char line[4096];
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
};
