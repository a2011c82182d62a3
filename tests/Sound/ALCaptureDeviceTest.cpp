// Capture: the ring buffer, the packet conversion to 16000 Hz mono 16-bit through a packet
// source the test feeds, the capture device list, and capture from SDL's dummy driver.
#include "platform/audio/AudioDevice.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice_capture.h"
#include "runner/Sound/AL/ALCring.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/Sound/FakePackets.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

using audiotest::FakePackets;
using audiotest::ScopedEnv;
using audiotest::WaitUntil;

// The ring keeps one byte unused, so 64000 bytes of storage accept 63999. A write or read that
// doesn't fit isn't refused: it moves what it can and returns that count, which callers have to
// check.
TEST(ALRingBuffer, HoldsOneByteLessThanItsSize)
{
    RingBuffer ring(64000);
    std::vector<uint8_t> bytes(70000, 7);
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.Write(bytes.data(), 70000), 63999u);
    EXPECT_EQ(ring.Available(), 63999u);
    EXPECT_EQ(ring.Write(bytes.data(), 1), 0u);
    std::vector<uint8_t> out(64000, 0);
    EXPECT_EQ(ring.Read(out.data(), 1), 1u);
    // The read above freed a single byte, so one of these five is accepted and the ring is full
    // again.
    EXPECT_EQ(ring.Write(bytes.data(), 5), 1u);
    EXPECT_EQ(ring.Read(out.data(), 64000), 63999u);
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.Read(out.data(), 10), 0u);
}

TEST(ALRingBuffer, ReadsAWrappedWriteBackInOrder)
{
    // Each case starts with both positions moved to `before`, then writes and reads across the end
    // of the storage. In the third case the write starts at 8 and 15 of 20 bytes are taken, 8 up
    // to the end and 7 at the start. The last case reads 2 of 3 bytes, so one must stay behind.
    struct Case {
        uint32_t size, before, write, read;
    } cases[] = {
        {16, 10, 12, 12},  // the write wraps: 6 bytes at the end, 6 at the start
        {16, 15, 15, 15},  // both positions at the last byte
        {16, 8, 20, 20},   // more than fits: 15 accepted
        {64000, 60000, 8000, 8000},
        {64000, 63999, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.before << " " << c.write);
        RingBuffer ring(c.size);
        std::vector<uint8_t> filler(c.before, 0xEE), out(c.size * 2, 0);
        // Writing and reading back the same count leaves the ring empty but with its positions
        // advanced, which is the only way here to place the next write near the end.
        ASSERT_EQ(ring.Write(filler.data(), c.before), c.before);
        ASSERT_EQ(ring.Read(out.data(), c.before), c.before);
        std::vector<uint8_t> data(c.write);
        std::iota(data.begin(), data.end(), uint8_t(1));
        // The ring is empty at this point, so the free space is the size less the one unused byte.
        const uint32_t accepted = std::min(c.write, c.size - 1);
        ASSERT_EQ(ring.Write(data.data(), c.write), accepted);
        ASSERT_EQ(ring.Available(), accepted);
        const uint32_t got = ring.Read(out.data(), c.read);
        ASSERT_EQ(got, std::min(c.read, accepted));
        for (uint32_t i = 0; i < got; ++i) ASSERT_EQ(out[i], data[i]) << i;
        ASSERT_EQ(ring.Available(), accepted - got);
    }
}

audio::Format Stream(int frequency, int channels, int bits, bool isFloat)
{
    audio::Format f;
    f.frequency = frequency;
    f.channels = channels;
    f.bits = bits;
    f.isFloat = isFloat;
    return f;
}

// Expected 16-bit value of a float sample within -1 to 1. The factor is 32767 and the cast cuts
// toward zero, so 0.25 gives 8191.75 and then 8191. Tests with values outside that range spell out
// their results instead, because the cast has no defined result there.
int16_t Scaled(float v) { return int16_t(v * 32767.0f); }

// Runs a capture device over a packet source that the test fills by hand. A test calls Open,
// starts the capture, pushes packets through `packets` and collects the converted samples with
// Drain. Everything logged meanwhile lands in `log`, because the global console is swapped for the
// length of the test.
class ALCaptureDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        // The device is closed before the console is put back, so whatever closing logs still goes
        // to `log`. Tests that close the device themselves set the pointer to null, which keeps
        // this from closing it twice.
        if (device) alcCaptureCloseDevice(device);
        g_ReleaseLog = saved;
    }

    void Open(const audio::Format& format)
    {
        auto source = std::make_unique<FakePackets>(format);
        // The raw pointer has to be taken before the move below. The device owns the source from
        // then on, so `packets` may only be used while that device is open.
        packets = source.get();
        device = new ALCdevice_capture(std::move(source));
        // Asks for 16000 Hz and a buffer of 32000. The ring is expected to be twice that, 64000
        // bytes, which is room for 31999 whole 16-bit samples.
        device->OpenCapture(16000, 32000);
        ASSERT_TRUE(device->IsOpen());
    }

    // Waits until the thread has taken every packet, then reads all that is in the ring.
    std::vector<int16_t> Drain()
    {
        // The count is read only after the source has run dry. Asking earlier could catch the
        // capture thread halfway through the packets and return too few samples.
        EXPECT_TRUE(WaitUntil([&] { return packets->Drained(); }));
        ALCint n = 0;
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &n);
        // The eight spare entries keep the vector from being empty, so data() is a real address
        // even when no samples are waiting. They are cut off again before returning.
        std::vector<int16_t> out(size_t(n) + 8, int16_t(-1));
        alcCaptureSamples(device, out.data(), n);
        out.resize(size_t(n));
        EXPECT_EQ(device->AvailableSamples(), 0);
        return out;
    }

    CaptureConsole log;
    tagIConsole* saved = nullptr;
    ALCdevice_capture* device = nullptr;
    FakePackets* packets = nullptr;
};

TEST_F(ALCaptureDevice, OpensARingOfTwiceTheBufferAndConvertsEveryHandledLayout)
{
    // `samples` is the number of outputs expected from `frames` inputs. At 44100 Hz the step is
    // 45158.4 cut to 45158, so output 160 falls at 160 * 45158 >> 14 = frame 440, still inside the
    // 441 frames, and 161 samples come out. With the uncut ratio that output would land on frame
    // 441, past the end.
    struct Case {
        const char* name;
        audio::Format format;
        int frames;
        int samples;
    } cases[] = {
        // 48000 Hz takes every third frame (step 49152).
        {"stereo float 48000", Stream(48000, 2, 32, true), 480, 160},
        {"mono float 48000", Stream(48000, 1, 32, true), 480, 160},
        {"mono float 16000", Stream(16000, 1, 32, true), 500, 500},
        {"mono float 44100", Stream(44100, 1, 32, true), 441, 161},
        {"mono 16-bit", Stream(16000, 1, 16, false), 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.format);
        EXPECT_EQ(device->Ring()->Size(), 64000u);
        alcCaptureStart(device);
        const bool floats = c.format.isFloat;
        std::vector<float> f(size_t(c.frames * c.format.channels));
        std::vector<int16_t> s(size_t(c.frames));
        for (int i = 0; i < c.frames; ++i) {
            if (floats) {
                // The second channel sits 0.25 below the first, so taking one channel alone gives
                // a different result from averaging both.
                for (int ch = 0; ch < c.format.channels; ++ch)
                    f[size_t(i * c.format.channels + ch)] = float(i) / 1000.0f - float(ch) * 0.25f;
            } else {
                s[size_t(i)] = int16_t(i * 37 - 5000);
            }
        }
        if (floats) packets->PushSamples(f);
        else packets->PushSamples(s);
        std::vector<int16_t> got = Drain();
        ASSERT_EQ(int(got.size()), c.samples);
        // Input frames per output sample in fixed point with 14 fraction bits, where 16384 stands
        // for one frame.
        const uint32_t step = uint32_t(double(c.format.frequency) / 16000.0 * 16384.0);
        for (int k = 0; k < c.samples; ++k) {
            // 16-bit input is expected to come through unchanged, sample for sample.
            if (!floats) {
                ASSERT_EQ(got[size_t(k)], s[size_t(k)]) << k;
                continue;
            }
            // The fraction is dropped, not blended: each output is the value of one input frame.
            const size_t frame = size_t((uint64_t(k) * step) >> 14);
            int16_t want;
            if (c.format.channels == 1) {
                want = Scaled(f[frame]);
            } else {
                const float l = f[2 * frame], r = f[2 * frame + 1];
                // The channels are averaged as floats and cut once at the end. Frame 0 has 0 and
                // -0.25, which gives -4095.875 and then -4095.
                want = int16_t((l * 32767.0f + r * 32767.0f) * 0.5f);
            }
            ASSERT_EQ(got[size_t(k)], want) << k;
        }
        alcCaptureCloseDevice(device);
        device = nullptr;
    }
    EXPECT_EQ(log.text, "");
}

TEST_F(ALCaptureDevice, SilenceFlowsWhileCapturingIsOff)
{
    Open(Stream(48000, 2, 32, true));
    // 960 floats are 480 stereo frames, and every third frame makes 160 samples.
    std::vector<float> loud(960, 0.75f);
    // Before the start, after a stop, and for a packet the device marks silent: zeros, one
    // sample for every three frames, even right after real samples went through the scratch.
    packets->PushSamples(loud);
    std::vector<int16_t> got = Drain();
    ASSERT_EQ(got.size(), 160u);
    for (int16_t v : got) ASSERT_EQ(v, 0);

    alcCaptureStart(device);
    packets->PushSamples(loud);
    got = Drain();
    ASSERT_EQ(got.size(), 160u);
    // Both channels are equal, so their average is the same as scaling one of them.
    for (int16_t v : got) ASSERT_EQ(v, Scaled(0.75f));

    // The second argument marks the packet silent although its data is loud, so zeros can only
    // come from the flag being honoured.
    packets->PushSamples(loud, true);
    got = Drain();
    ASSERT_EQ(got.size(), 160u);
    for (int16_t v : got) ASSERT_EQ(v, 0);

    alcCaptureStop(device);
    packets->PushSamples(loud);
    got = Drain();
    ASSERT_EQ(got.size(), 160u);
    for (int16_t v : got) ASSERT_EQ(v, 0);
}

TEST_F(ALCaptureDevice, PacketsLargerThanTheScratchArriveWholeAndInOrder)
{
    struct Case {
        const char* name;
        audio::Format format;
        int frames;
    } cases[] = {
        {"stereo float, 24000 bytes", Stream(48000, 2, 32, true), 3000},
        {"mono 16-bit, past 2048 samples", Stream(16000, 1, 16, false), 5000},
        // 8000 Hz doubles every frame: more samples than the converted area holds.
        {"mono float at 8000 Hz", Stream(8000, 1, 32, true), 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.format);
        alcCaptureStart(device);
        // 16-bit input is copied one to one. At 8000 Hz the step is 8192, half a frame per output
        // sample.
        const uint32_t step = c.format.bits == 16 ? 16384u : uint32_t(double(c.format.frequency) / 16000.0 * 16384.0);
        std::vector<int16_t> want;
        // Lists the frame index each output should carry: 0, 3, 6 and so on at 48000 Hz, and 0, 0,
        // 1, 1 at 8000 Hz, where 3000 frames make 6000 samples. A lost, repeated or swapped piece
        // shifts the sequence.
        for (uint64_t pos = 0; (pos >> 14) < uint64_t(c.frames); pos += step) want.push_back(int16_t(pos >> 14));
        if (c.format.isFloat) {
            // Each frame's value is its index in samples, so the output tells which frame it took.
            std::vector<float> f(size_t(c.frames * c.format.channels));
            for (size_t i = 0; i < f.size(); ++i) f[i] = float(i / size_t(c.format.channels)) / 32767.0f;
            packets->PushSamples(f);
        } else {
            std::vector<int16_t> s(size_t(c.frames));
            std::iota(s.begin(), s.end(), int16_t(0));
            packets->PushSamples(s);
        }
        std::vector<int16_t> got = Drain();
        ASSERT_EQ(got.size(), want.size());
        // Dividing by 32767 and multiplying back in floats can end just under the whole number,
        // and the cut then loses one, hence the tolerance.
        for (size_t k = 0; k < want.size(); ++k) ASSERT_NEAR(got[k], want[k], 1) << k;
        alcCaptureCloseDevice(device);
        device = nullptr;
    }
}

TEST_F(ALCaptureDevice, SamplesOutsideTheSixteenBitRangeAreClamped)
{
    Open(Stream(16000, 1, 32, true));
    alcCaptureStart(device);
    // 2.0 and -3.0 go past the range and stop at its ends, and NaN becomes 0. Full scale is 32767
    // in both directions, so -1.0 gives -32767 and -32768 is reached only by clamping.
    packets->PushSamples(std::vector<float>{2.0f, -3.0f, NAN, 1.0f, -1.0f});
    std::vector<int16_t> got = Drain();
    EXPECT_EQ(got, (std::vector<int16_t>{32767, -32768, 0, 32767, -32767}));
}

TEST_F(ALCaptureDevice, UnhandledLayoutsAreLoggedAndDeliverNothing)
{
    // The last layout has the width of a handled one, mono with 32 bits, but holds integers, so
    // width and channel count alone don't decide.
    struct Case {
        audio::Format format;
        const char* line;
    } cases[] = {
        {Stream(16000, 2, 16, false), "Unhandled input format : 2 channels, 16 bits per sample\n"},
        {Stream(16000, 6, 32, true), "Unhandled input format : 6 channels, 32 bits per sample\n"},
        {Stream(16000, 1, 32, false), "Unhandled input format : 1 channels, 32 bits per sample\n"},
    };
    for (const Case& c : cases) {
        Open(c.format);
        alcCaptureStart(device);
        packets->Push(std::vector<uint8_t>(size_t(c.format.FrameBytes()) * 100, 1));
        EXPECT_TRUE(Drain().empty());
        alcCaptureCloseDevice(device);
        device = nullptr;
        // The whole log is compared, so the line must appear once for the device and nothing else
        // may be logged, closing included.
        EXPECT_EQ(log.text, c.line);
        log.text.clear();
    }
}

TEST_F(ALCaptureDevice, AFullRingKeepsTheOldestSamplesAndStaysSampleAligned)
{
    Open(Stream(16000, 1, 16, false));
    alcCaptureStart(device);
    // 80000 bytes against a ring of 64000. The values wrap past 32767, but the 31999 samples that
    // are kept lie below that and are all different.
    std::vector<int16_t> s(40000);
    std::iota(s.begin(), s.end(), int16_t(0));
    for (size_t at = 0; at < s.size(); at += 1000)
        packets->PushSamples(std::vector<int16_t>(s.begin() + long(at), s.begin() + long(at + 1000)));
    // Drain isn't used here because it would empty the ring before its fill level can be checked.
    ASSERT_TRUE(WaitUntil([&] { return packets->Drained(); }));
    // 63999 bytes would fit; only whole samples go in.
    EXPECT_EQ(device->Ring()->Available(), 63998u);
    std::vector<int16_t> got(31999);
    alcCaptureSamples(device, got.data(), 31999);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], s[i]) << i;

    // Samples after the overflow still read back whole.
    packets->PushSamples(std::vector<int16_t>{-2, 12345, -32768});
    // The two bytes of each of these values differ, so a stray half sample left in the ring would
    // change what is read.
    EXPECT_EQ(Drain(), (std::vector<int16_t>{-2, 12345, -32768}));
}

TEST(ALCaptureList, NamesAreZeroSeparatedAndEndWithAnEmptyName)
{
    CaptureConsole log;
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    struct Case {
        std::vector<std::string> names;
        size_t kept;
        const char* line;
    } cases[] = {
        {{}, 0, ""},
        {{"Mic A", "Line In"}, 2, ""},
        // 1000 + 1 bytes, then 21 + 1 and the closing zero make exactly 1024.
        {{std::string(1000, 'a'), std::string(21, 'b'), "c"}, 2, "out of space for device string 2\n"},
        {{std::string(1023, 'a')}, 0, "out of space for device string 0\n"},
    };
    for (const Case& c : cases) {
        log.text.clear();
        const char* list = ALC_FillCaptureList(c.names);
        std::vector<std::string> read;
        const char* p = list;
        // Steps from name to name until it meets the empty one, leaving `p` on the closing zero.
        // In the third case that is offset 1023, the last byte of the 1024.
        for (; *p; p += std::strlen(p) + 1) read.emplace_back(p);
        EXPECT_EQ(read, std::vector<std::string>(c.names.begin(), c.names.begin() + long(c.kept)));
        EXPECT_LT(size_t(p - list), size_t(1024));
        EXPECT_EQ(log.text, c.line);
    }
    // Opening looks the name up in the list as it stands; a name not in it opens nothing.
    ALC_FillCaptureList({"Mic A", "Line In"});
    log.text.clear();
    // "Line" is only the beginning of "Line In", so the whole name has to match. A null name is
    // refused as well and is logged as an empty one.
    EXPECT_EQ(alcCaptureOpenDevice("Line", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(log.text, "could not find device Line\ncould not find device \n");
    // There is no fixture to restore the console here. The checks above are all EXPECT, so none of
    // them can return early and leave the global pointing at the local `log`.
    g_ReleaseLog = saved;
}

// Goes through the public alc calls and SDL instead of fed packets. It holds no device, so each
// test closes the one it opens.
class ALCaptureSdl : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override { g_ReleaseLog = saved; }
    ScopedEnv env;
    CaptureConsole log;
    tagIConsole* saved = nullptr;
};

TEST_F(ALCaptureSdl, DummyDriversDeviceIsListedOpensAndRecordsSilence)
{
    // SDL picks its driver from this variable when audio starts, so it is set before the first
    // device query.
    env.Set("SDL_AUDIODRIVER", "dummy");
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], '\0') << log.text;
    const std::string first = list;
    // Asks for 44100 Hz stereo and a buffer of 1, yet the test goes on to wait for 1600 samples,
    // so the requested size must not limit what can be held.
    ALCdevice* device = alcCaptureOpenDevice(first.c_str(), 44100, AL_FORMAT_STEREO16, 1);
    ASSERT_NE(device, nullptr) << log.text;
    alcCaptureStart(device);
    ASSERT_TRUE(WaitUntil([&] { return device->AvailableSamples() >= 1600; }));
    alcCaptureStop(device);
    // Filled with -1 so that entries the read leaves untouched fail the check for zero.
    std::vector<int16_t> got(1600, -1);
    alcCaptureSamples(device, got.data(), 1600);
    for (int16_t v : got) ASSERT_EQ(v, 0);
    EXPECT_EQ(alcCaptureCloseDevice(device), ALC_TRUE);
    EXPECT_EQ(alcCaptureCloseDevice(nullptr), ALC_FALSE);
    EXPECT_EQ(log.text, "");
}

TEST_F(ALCaptureSdl, DiskDriverRecordsTheFileThroughTheConversion)
{
    audiotest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string input = (dir.Path() / "in.raw").string();
    // The device asks for 16000 Hz mono float: a constant quarter level, 4 seconds of it.
    {
        std::vector<float> level(64000, 0.25f);
        std::FILE* f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(level.data(), sizeof(float), level.size(), f);
        std::fclose(f);
    }
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILEIN", input);
    env.Set("SDL_DISKAUDIOFILE", (dir.Path() / "out.raw").string());
    env.Set("SDL_DISKAUDIODELAY", "1");
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    if (list[0] == '\0') GTEST_SKIP() << "SDL has no disk driver here: " << log.text;
    // The list is passed as a plain string, which ends at the first zero, so this opens its first
    // device.
    ALCdevice* device = alcCaptureOpenDevice(list, 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr) << log.text;
    alcCaptureStart(device);
    // What arrived before the start is silence; after it, the file's level.
    int level = 0;
    ASSERT_TRUE(WaitUntil([&] {
        int16_t chunk[256];
        const int n = std::min(device->AvailableSamples(), 256);
        alcCaptureSamples(device, chunk, n);
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(chunk[i] == 0 || chunk[i] == Scaled(0.25f)) << chunk[i];
            // Only samples with the file's level count toward the 3200, a fifth of a second at
            // 16000 Hz. Leading silence can't satisfy the wait.
            if (chunk[i] != 0) ++level;
        }
        return level >= 3200;
    }));
    alcCaptureCloseDevice(device);
}

}  // namespace
