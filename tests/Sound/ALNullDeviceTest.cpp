// The null device keeps time by the engine clock; here a clock that the test moves on.
#include "platform/os/Clock.h"
#include "runner/Platform/Thread.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Sleeps move the clock on by the slept time while it stays within the limit the test set;
// a sleep that would pass it waits for the test to raise it.
class SteppedClock final : public os::Clock {
public:
    int64_t NowMicros() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

    void SleepMicros(int64_t micros) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_now + micros > m_limit) {
            m_parked = true;
            m_changed.notify_all();
            m_changed.wait(lock);
        }
        m_parked = false;
        m_now += micros;
    }

    // Raises the limit and waits until the sleeper is parked at it again, or done() holds.
    bool RunTo(int64_t limit, const std::function<bool()>& done = [] { return false; })
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_limit = limit;
        m_parked = false;
        m_changed.notify_all();
        return WaitParked(lock, done);
    }

    // Moves the clock on at once, as after a stall, then runs to that time.
    bool JumpTo(int64_t now)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_now = now - 1000;
        m_limit = now;
        m_parked = false;
        m_changed.notify_all();
        return WaitParked(lock, [] { return false; });
    }

private:
    bool WaitParked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
    {
        // The deadline only guards against a hang; nothing is measured in real time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_parked) {
            lock.unlock();
            bool finished = done();
            lock.lock();
            if (finished) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_now = 0;
    int64_t m_limit = 0;
    bool m_parked = false;
};

class ALNullDevice : public ::testing::Test {
protected:
    void SetUp() override { Timing_SetClock(&clock); }
    void TearDown() override { Timing_SetClock(nullptr); }

    ALCdevice_null* OpenNull()
    {
        auto* device = new ALCdevice_null;
        device->Open("null");
        ALu_SetupPanning(device);
        device->Reset();
        device->StartPlayback();
        return device;
    }

    SteppedClock clock;
};

TEST_F(ALNullDevice, MixesItsRateOverTwoSecondsOfClockTime)
{
    ALCdevice_null* device = OpenNull();
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->updateSize, 1600);

    // A context with one source of constant level, so the block shows what was mixed.
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    std::vector<int16_t> dc(48000 * 4, 8192);
    ALuint buffer, source;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, dc.data(), int(dc.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);

    ASSERT_TRUE(clock.RunTo(2000000));
    EXPECT_NEAR(double(device->MixedFrames()), 96000.0, 1600.0);
    EXPECT_EQ(device->MixedFrames(), 96000);  // 60 blocks of 33333 us fit in 2 s
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 96000);
    const int16_t* block = static_cast<const int16_t*>(device->Block());
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1600 * 2; i += 101) ASSERT_EQ(block[i], 8192) << i;

    // Closing: the thread sees the request before the clock passes one more block.
    device->StopPlayback();
    ASSERT_TRUE(clock.RunTo(2000000 + 33333, [&] { return !device->thread->IsRunning(); }));
    EXPECT_LE(clock.NowMicros() - 2000000, 33333);
    EXPECT_EQ(device->MixedFrames(), 96000);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);

    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

TEST_F(ALNullDevice, CatchesUpAfterAStall)
{
    ALCdevice_null* device = OpenNull();
    ASSERT_TRUE(clock.RunTo(1000));
    EXPECT_EQ(device->MixedFrames(), 0);
    // One jump of 100 ms: three whole blocks are due at once.
    ASSERT_TRUE(clock.JumpTo(101000));
    EXPECT_EQ(device->MixedFrames(), 1600 * 3);
    device->StopPlayback();
    ASSERT_TRUE(clock.RunTo(200000, [&] { return !device->thread->IsRunning(); }));
    alcCloseDevice(device);
}

TEST(ALDevice, BaseDefaultsAndCloseOfNothing)
{
    ALCdevice_struct device;
    EXPECT_EQ(device.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device.frequency, 48000);
    EXPECT_EQ(device.updateSize, 1600);
    EXPECT_EQ(device.listenerMask, 1u);
    EXPECT_EQ(device.channelCount, 2);
    EXPECT_EQ(device.AvailableSamples(), 0);
    EXPECT_EQ(device.mixBlock, nullptr);
    EXPECT_NE(device.thread, nullptr);
    EXPECT_EQ(alcCloseDevice(nullptr), ALC_FALSE);
}

}  // namespace
