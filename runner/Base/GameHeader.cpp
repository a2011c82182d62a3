/*
 * Holds the parsed header and the reason a load failed: LoadGame_Fail logs each report but keeps
 * the first, so follow-on failures do not hide the cause.
 */
#include "runner/Base/GameHeader.h"

#include <cstdarg>
#include <cstdio>

#include "runner/Platform/Console.h"

GameHeader g_GameHeader;

namespace {
// The first failure since the pre-pass began.
std::string s_failure;
}  // namespace

bool LoadGame_Fail(const char* format, ...)
{
    // A longer message is cut to 1023 characters plus its terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_ReleaseLog->Output("%s", text);
    if (s_failure.empty()) {
        s_failure = text;
        while (!s_failure.empty() && s_failure.back() == '\n') s_failure.pop_back();
    }
    return false;
}

std::string LoadGame_FailureReason() { return s_failure.empty() ? "the data file is damaged" : s_failure; }

void LoadGame_ClearFailure() { s_failure.clear(); }
