// The streams behind the audio devices: SDL's on its disk driver, and the paced stream that
// stands in for SDL's dummy driver.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioTesting.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using audiotest::ScopedEnv;
using audiotest::WaitUntil;

audio::Format MakeFormat(int frequency, int channels, int bits, bool isFloat)
{
    audio::Format f;
    f.frequency = frequency;
    f.channels = channels;
    f.bits = bits;
    f.isFloat = isFloat;
    return f;
}

// Records what the stream offered and answers with a fixed choice; counts every byte asked for
// and whether any request was not whole frames of the choice.
struct Listener {
    // Set this before OpenOutput: Choose returns it during opening, and Render reads it without a
    // lock while the stream runs.
    audio::Format choice = MakeFormat(48000, 2, 32, true);
    audio::Format offered;
    int chooseCalls = 0;
    // Atomic because the stream's thread adds to these counters while the test polls them.
    std::atomic<int64_t> bytes{0};
    std::atomic<int> calls{0};
    std::atomic<int> partialFrames{0};

    static audio::Format Choose(void* user, const audio::Format& offered)
    {
        auto* self = static_cast<Listener*>(user);
        self->offered = offered;
        ++self->chooseCalls;
        return self->choice;
    }
    static void Render(void* user, void* out, int len)
    {
        auto* self = static_cast<Listener*>(user);
        std::memset(out, 0, size_t(len));
        // With two channels of 32 bits a frame is 8 bytes, so a request of 4100 bytes would count
        // as partial, being 512 frames and 4 bytes over.
        if (len % self->choice.FrameBytes() != 0) self->partialFrames.fetch_add(1);
        self->bytes.fetch_add(len);
        // Raised last, so a test that has seen a call counted also sees its bytes and any partial
        // frame.
        self->calls.fetch_add(1);
    }
};

// Starts each test on the dummy driver. The override of the offered format is global, so TearDown
// clears it for the next test; the environment comes back when the fixture is destroyed.
class AudioStream : public ::testing::Test {
protected:
    void SetUp() override { env.Set("SDL_AUDIODRIVER", "dummy"); }
    void TearDown() override { audio::testing::SetOfferedOutputFormat(nullptr); }
    ScopedEnv env;
};

TEST_F(AudioStream, OutputCallsBackOnlyWhileStartedInWholeFramesOfTheChoice)
{
    struct Case {
        audio::Format choice;
    } cases[] = {
        {MakeFormat(48000, 2, 32, true)},
        {MakeFormat(44100, 2, 16, false)},
        {MakeFormat(48000, 6, 32, true)},
        {MakeFormat(22050, 1, 16, false)},
    };
    audiotest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    for (const char* driver : {"dummy", "disk"}) {
        for (const Case& c : cases) {
            // The number packs channels and bits: 232 is stereo at 32 bits, 116 is mono at 16.
            SCOPED_TRACE(std::string(driver) + " " + std::to_string(c.choice.channels * 100 + c.choice.bits));
            // Declared before the listener and the output, so the stream is closed before the
            // fixture's driver setting returns.
            ScopedEnv driverEnv;
            driverEnv.Set("SDL_AUDIODRIVER", driver);
            driverEnv.Set("SDL_DISKAUDIOFILE", (dir.Path() / "out.raw").string());
            // The disk driver waits this many milliseconds for each buffer instead of the buffer's
            // playing time, which keeps the test short.
            driverEnv.Set("SDL_DISKAUDIODELAY", "1");
            // The stream holds a pointer to the listener, so the listener is declared first and
            // destroyed last.
            Listener listener;
            listener.choice = c.choice;
            std::string error;
            auto output = audio::OpenOutput(&Listener::Choose, &Listener::Render, &listener, &error);
            ASSERT_NE(output, nullptr) << error;
            EXPECT_EQ(listener.chooseCalls, 1);
            EXPECT_EQ(output->GetFormat(), c.choice);
            // Paused as opened: nothing asked of the callback.
            EXPECT_EQ(listener.calls.load(), 0);
            output->Start();
            ASSERT_TRUE(WaitUntil([&] { return listener.calls.load() >= 3; }));
            output->Stop();
            // Read after Stop has returned, so a callback that still ran between here and the end
            // of the closing would break the last check.
            const int afterStop = listener.calls.load();
            EXPECT_EQ(listener.partialFrames.load(), 0);
            EXPECT_EQ(listener.bytes.load() % c.choice.FrameBytes(), 0);
            output.reset();
            EXPECT_EQ(listener.calls.load(), afterStop);
        }
    }
}

TEST_F(AudioStream, OfferedFormatIsTheDevicesOwnOrTheStandIn)
{
    Listener listener;
    std::string error;
    auto output = audio::OpenOutput(&Listener::Choose, &Listener::Render, &listener, &error);
    ASSERT_NE(output, nullptr) << error;
    // The dummy driver cannot tell its own format: float stereo at 48000 Hz stands in.
    EXPECT_EQ(listener.offered, MakeFormat(48000, 2, 32, true));
    // Closed before the choice changes below, because Render reads the choice for as long as the
    // stream runs.
    output.reset();

    const audio::Format threeChannels = MakeFormat(44100, 3, 16, false);
    audio::testing::SetOfferedOutputFormat(&threeChannels);
    // Mono differs from the three channels offered, so the checks can tell whether the stream took
    // the answer or the offer.
    listener.choice = MakeFormat(44100, 1, 16, false);
    output = audio::OpenOutput(&Listener::Choose, &Listener::Render, &listener, &error);
    ASSERT_NE(output, nullptr) << error;
    EXPECT_EQ(listener.offered, threeChannels);
    EXPECT_EQ(output->GetFormat(), listener.choice);
}

TEST_F(AudioStream, RefusedChoicesAndMissingDriverGiveNoStream)
{
    // The first three cases fail through the choice alone: 24 bits, nine channels, and a frequency
    // of 0. The last has a choice that opens elsewhere, so there the driver name is the cause.
    struct Case {
        const char* driver;
        audio::Format choice;
    } cases[] = {
        {"dummy", MakeFormat(48000, 2, 24, false)},
        {"dummy", MakeFormat(48000, 9, 16, false)},
        {"dummy", MakeFormat(0, 2, 16, false)},
        {"prismvale-no-such-driver", MakeFormat(48000, 2, 32, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ScopedEnv driver;
        driver.Set("SDL_AUDIODRIVER", c.driver);
        Listener listener;
        listener.choice = c.choice;
        std::string error;
        EXPECT_EQ(audio::OpenOutput(&Listener::Choose, &Listener::Render, &listener, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    ScopedEnv driver;
    driver.Set("SDL_AUDIODRIVER", "prismvale-no-such-driver");
    std::string error;
    EXPECT_TRUE(audio::CaptureDeviceNames(&error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(audio::OpenCapture(0, MakeFormat(16000, 1, 32, true), &error), nullptr);
}

TEST_F(AudioStream, OutputThreadAsksForTimeCriticalPriorityOnceAndPlaysOnWithoutIt)
{
    // With the right to raise it, as the game usually is not.
    {
        // The counters run on across tests, so only the difference from these starting values
        // means anything.
        const int requests = audio::testing::PriorityRequests();
        const int grants = audio::testing::PriorityGrants();
        Listener listener;
        std::string error;
        auto output = audio::OpenOutput(&Listener::Choose, &Listener::Render, &listener, &error);
        ASSERT_NE(output, nullptr) << error;
        output->Start();
        ASSERT_TRUE(WaitUntil([&] { return listener.calls.load() >= 5; }));
        output.reset();
        // At least five callbacks have run by now, so a request made for each callback would give
        // more than one.
        EXPECT_EQ(audio::testing::PriorityRequests(), requests + 1);
        // An upper bound only, since the grant depends on the rights of the machine: from 2
        // grants, both 2 and 3 pass.
        EXPECT_LE(audio::testing::PriorityGrants(), grants + 1);
    }
    // Without it: the request is refused, quietly, and the callbacks go on.
    const int requests = audio::testing::PriorityRequests();
    const int grants = audio::testing::PriorityGrants();
    Listener listener;
    // Lives outside the lambda so that the stream goes on playing after the rights are given back.
    std::unique_ptr<audio::Output> output;
    std::string error;
    ASSERT_TRUE(audiotest::RunUnprivileged([&] {
        // SDL's audio thread is made here and inherits the thread's rights.
        output = audio::OpenOutput(&Listener::Choose, &Listener::Render, &listener, &error);
        if (!output) return;
        output->Start();
        // The nice limit belongs to the whole process and is restored when this body returns, so
        // wait until the audio thread is running under the limit of 0.
        WaitUntil([&] { return listener.calls.load() >= 1; });
    }));
    // RunUnprivileged reports only whether the rights could be dropped, so a failed open has to be
    // caught here.
    ASSERT_NE(output, nullptr) << error;
    ASSERT_TRUE(WaitUntil([&] { return listener.calls.load() >= 5; }));
    output.reset();
    EXPECT_EQ(audio::testing::PriorityRequests(), requests + 1);
    EXPECT_EQ(audio::testing::PriorityGrants(), grants);
}

TEST(AudioPriority, RequestIsGrantedWithTheRightAndRefusedWithoutIt)
{
    int before = 0, after = 0;
    // Starts as true so that the check for a refusal cannot pass unless the request really
    // returned false.
    bool granted = true;
    ASSERT_TRUE(audiotest::RunUnprivileged([&] {
        // On Linux a thread id here gives that thread's own nice value, not one for the whole
        // process.
        before = getpriority(PRIO_PROCESS, gettid());
        granted = audio::RequestTimeCriticalPriority();
        after = getpriority(PRIO_PROCESS, gettid());
    }));
    EXPECT_FALSE(granted);
    EXPECT_EQ(after, before);

    // A thread that may raise it ends at least as urgent as -10.
    std::thread privileged([&] {
        granted = audio::RequestTimeCriticalPriority();
        after = getpriority(PRIO_PROCESS, gettid());
    });
    privileged.join();
    // Where the machine gives no such right there is nothing more to check. Lower nice values are
    // more urgent, so -11 passes and -5 fails.
    if (granted) {
        EXPECT_LE(after, -10);
    }
}

TEST_F(AudioStream, CaptureListsTheDriversDevicesAndHandsOutPacketsOfTheWantedFormat)
{
    std::string error;
    std::vector<std::string> names = audio::CaptureDeviceNames(&error);
    ASSERT_FALSE(names.empty()) << error;
    for (const std::string& name : names) EXPECT_FALSE(name.empty());

    const audio::Format wanted = MakeFormat(16000, 1, 32, true);
    // Indexes run from 0, so the number of names is the first one past the end.
    EXPECT_EQ(audio::OpenCapture(int(names.size()), wanted, &error), nullptr);
    EXPECT_EQ(audio::OpenCapture(-1, wanted, &error), nullptr);

    auto capture = audio::OpenCapture(0, wanted, &error);
    ASSERT_NE(capture, nullptr) << error;
    EXPECT_EQ(capture->GetFormat(), wanted);
    EXPECT_EQ(capture->GetPacket(64).frames, 0);
    capture->Start();
    int frames = 0;
    // Each poll takes at most one packet of up to 100 frames, so 1600 frames, a tenth of a second
    // at 16000 Hz, need at least 16 packets.
    ASSERT_TRUE(WaitUntil([&] {
        if (capture->NextPacketFrames() == 0) return false;
        audio::Packet p = capture->GetPacket(100);
        EXPECT_LE(p.frames, 100);
        EXPECT_NE(p.data, nullptr);
        // The dummy driver records silence.
        const float* samples = static_cast<const float*>(p.data);
        for (int i = 0; i < p.frames; ++i) EXPECT_EQ(samples[i], 0.0f);
        // Released only after the samples have been read, and by the count received, which may be
        // below the 100 asked for.
        capture->ReleasePacket(p.frames);
        frames += p.frames;
        return frames >= 1600;
    }));
    capture->Stop();
}

TEST_F(AudioStream, DiskDriverCapturesTheFileItIsGiven)
{
    audiotest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string input = (dir.Path() / "in.raw").string();
    // 16000 Hz mono float, the format asked for: a ramp to see order and content.
    std::vector<float> ramp(8000);
    // Every sample has its own value, such as 0.5 at index 4000, so a lost, repeated or swapped
    // sample shows up.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 8000.0f;
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(ramp.size() * sizeof(float)));
    }
    ScopedEnv disk;
    disk.Set("SDL_AUDIODRIVER", "disk");
    disk.Set("SDL_DISKAUDIOFILEIN", input);
    disk.Set("SDL_DISKAUDIOFILE", (dir.Path() / "out.raw").string());
    disk.Set("SDL_DISKAUDIODELAY", "1");

    std::string error;
    ASSERT_FALSE(audio::CaptureDeviceNames(&error).empty()) << error;
    auto capture = audio::OpenCapture(0, MakeFormat(16000, 1, 32, true), &error);
    ASSERT_NE(capture, nullptr) << error;
    capture->Start();
    std::vector<float> got;
    ASSERT_TRUE(WaitUntil([&] {
        // Empties all that is ready before the next poll. The total can pass 8000, so only the
        // ramp's length is compared afterwards.
        while (int n = capture->NextPacketFrames()) {
            audio::Packet p = capture->GetPacket(n);
            const float* s = static_cast<const float*>(p.data);
            got.insert(got.end(), s, s + p.frames);
            capture->ReleasePacket(p.frames);
        }
        return got.size() >= ramp.size();
    }));
    capture.reset();
    // Exact equality is right because the file already holds the wanted format and needs no
    // conversion. ASSERT stops at the first difference instead of reporting thousands.
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(got[i], ramp[i]) << i;
}

}  // namespace
