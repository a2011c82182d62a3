#include "platform/audio/AudioDevice.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace audio {

// The same stand-in the engine's threads use for time-critical: a nice value of -10 for this
// thread alone (on Linux the nice value belongs to the thread).
bool RequestTimeCriticalPriority()
{
    constexpr int kTimeCriticalNice = -10;
    const pid_t tid = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return false;
    // Already as urgent or more, as the audio service may have made it.
    if (current <= kTimeCriticalNice) return true;
    return setpriority(PRIO_PROCESS, tid, kTimeCriticalNice) == 0;
}

}  // namespace audio
