#include "runner/Base/FrameLoopState.h"

#include <mutex>

#include "runner/Platform/Mutex.h"

bool g_Quit = false;
bool g_DebuggerPaused = false;
int32_t g_Fps = 0;
FrameLoopTiming g_FrameLoop;

namespace {
Mutex s_gameLock;
std::once_flag s_gameLockMade;
}  // namespace

Mutex& Runner_GameLock()
{
    // Extension threads may ask before the first frame.
    std::call_once(s_gameLockMade, [] { s_gameLock.Init("GameLock"); });
    return s_gameLock;
}
