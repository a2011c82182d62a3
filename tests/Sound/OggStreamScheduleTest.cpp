// 32 looping streams on a simulated schedule: workers passing every 16 ms and a device mixing
// 1600 frames every 33.3 ms, as the null device does. Run on time, no source ever runs dry; a
// worker held up past its queue, or a device thread that wakes late and catches up at once, makes
// every source restart, each counted as starved (more than a block mixed since the pass before).
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/Sound/OggStreamFixture.h"

namespace {

using oggtest::EncodedTone;

class OggStreamScheduleTest : public OggStreamFixture {};

TEST_F(OggStreamScheduleTest, SourcesRunDryOnlyWhenTheWorkersOrTheDeviceAreHeldUp)
{
    constexpr int64_t kPass = 16000, kDeviceBlock = 1600, kDeviceMicros = kDeviceBlock * 1000000 / kRate;
    // A 200 ms hold-up is longer than the two blocks (171 ms) a source has queued.
    constexpr int64_t kHoldFrom = 1000000, kHoldTo = 1200000, kEnd = 2500000;
    struct Case {
        const char* what;
        bool holdWorkers, holdDevice;
        int64_t restarts, starved;
    } cases[] = {
        {"on time", false, false, 0, 0},
        {"workers held up", true, false, 32, 32},
        {"device held up, then catching up", false, true, 32, 32},
    };
    const int32_t sound = AddSound(Streamed, EncodedTone(2, kRate, kRate), "loop.ogg");
    int32_t channels = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh workers, and with them fresh counters.
        Audio_SetChannelCount(channels += 4);
        for (int i = 0; i < 32; ++i) ASSERT_GT(Audio_PlaySimple(sound, 1.0f, true), AUDIO_VOICE_ID_BASE);
        const int64_t start = Timing_GetMicros();
        int64_t nextPass = 0, nextMix = kDeviceMicros, missed = 0;
        while (std::min(nextPass, nextMix) < kEnd) {
            const int64_t now = std::min(nextPass, nextMix);
            clock.Advance(start + now - Timing_GetMicros());
            const bool held = now >= kHoldFrom && now < kHoldTo;
            if (now == nextPass) {
                if (!(held && c.holdWorkers)) g_OggAudio.RunPasses();
                nextPass += kPass;
            } else if (held && c.holdDevice) {
                ++missed;
                nextMix += kDeviceMicros;
            } else {
                // A device thread that wakes late mixes everything that fell due at once.
                for (; missed >= 0; --missed) g_oggTestDevice->Render(int(kDeviceBlock));
                missed = 0;
                nextMix += kDeviceMicros;
            }
        }
        int64_t restarts = 0, starved = 0;
        for (int t = 0; t < g_OggAudio.ThreadCount(); ++t) {
            restarts += g_OggAudio.Thread(t)->Restarts();
            starved += g_OggAudio.Thread(t)->StarvedRestarts();
        }
        EXPECT_EQ(c.restarts, restarts);
        EXPECT_EQ(c.starved, starved);
        Audio_StopAll(true);
        g_OggAudio.RunPasses();
    }
}

}  // namespace
