#include "platform/os/Clock.h"

#include <cerrno>
#include <ctime>

namespace os {
namespace {

class PosixClock final : public Clock {
public:
    int64_t NowMicros() override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
    void SleepMicros(int64_t micros) override
    {
        if (micros <= 0) return;
        timespec ts{time_t(micros / 1000000), long((micros % 1000000) * 1000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
    }
};

}  // namespace

Clock& SystemClock()
{
    // Never destroyed: threads and exit-time code may still read the clock after statics go.
    static PosixClock* clock = new PosixClock;
    return *clock;
}

}  // namespace os
