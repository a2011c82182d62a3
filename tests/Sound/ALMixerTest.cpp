// Sample values out of the mixer on a device that mixes only when the test asks.
#include "platform/os/Clock.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALContext.h"
#include "tests/Sound/ALTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Sets up sources with known samples, renders an exact number of frames and compares the output
// values. Unless a test opens another format, output is interleaved stereo float at 48000 Hz, so
// frame f has its left value at out[f * 2] and its right one at out[f * 2 + 1].
class ALMixer : public ALContextFixture {
protected:
    void SetUp() override { Open(); }

    // A direct source (every output slot gets its gain) over the given samples, playing.
    ALuint PlayDirect(ALenum format, const void* data, int bytes, int frequency, bool looping = false)
    {
        ALuint b = NewBuffer(format, data, bytes, frequency);
        ALuint s = NewSource();
        alSourcei(s, AL_SOURCE_DIRECT, 1);
        alSourcei(s, AL_LOOPING, looping ? 1 : 0);
        alSourcei(s, AL_BUFFER, ALint(b));
        alSourcePlay(s);
        // One check covers the whole setup, so a call that failed above shows up here and not as a
        // puzzling sample value later.
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return s;
    }

    // Gives access to the mixer's own record of a source, for state such as playFraction that the
    // tests read directly.
    ALsource* Record(ALuint name) { return AL_FindSource(context, name); }
};

// The engine clock on a manual clock for one test.
class ManualEngineClock {
public:
    ManualEngineClock() { Timing_SetClock(&clock); }
    // The engine clock is reset before the member `clock` is destroyed, so it never points at a
    // dead object.
    ~ManualEngineClock() { Timing_SetClock(nullptr); }
    os::ManualClock clock;
};

// The step is buffer rate / device rate * pitch in 14-bit fixed point, cut to a whole number:
// 22050 / 48000 * 16384 = 7526.4 gives 7526. The very low pitch still leaves a step of 8, so the
// source keeps moving.
TEST_F(ALMixer, StepIsFixedPointRateRatio)
{
    struct Case {
        int bufferRate, deviceRate;
        float pitch;
        uint32_t step;
    } cases[] = {
        {22050, 48000, 1.0f, 7526},
        {44100, 48000, 1.0f, 15052},
        {48000, 48000, 1.0f, 16384},
        {48000, 48000, 2.0f, 32768},
        {24000, 48000, 0.001f, 8},
    };
    for (const Case& c : cases) {
        ALCdevice_test dev(AL_FORMAT_STEREO16, c.deviceRate);
        ALbuffer buffer;
        buffer.frequency = c.bufferRate;
        ALsource source;
        source.pitch = c.pitch;
        source.pitchFactor = 1.0f;
        EXPECT_EQ(ALu_Step(&source, &buffer, &dev), c.step) << c.bufferRate << " " << c.pitch;
    }
}

TEST_F(ALMixer, ResamplesWithLinearInterpolation)
{
    std::vector<float> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) * 0.001f;
    ALuint s = PlayDirect(AL_FORMAT_MONO_FLOAT32, ramp.data(), int(ramp.size() * 4), 22050);
    const float* out = device->RenderFloat(1024);
    for (int f : {0, 1, 2, 100, 1023}) {
        // Position of output frame f in the buffer: the upper bits select a sample and the low 14
        // bits the weight of the next one. Frame 1 is at 7526, about 0.46 of the way from sample 0
        // to sample 1.
        uint32_t at = uint32_t(f) * 7526u;
        float g = float(at & 0x3FFF) / 16384.0f;
        float expected = (1 - g) * ramp[at >> 14] + g * ramp[(at >> 14) + 1];
        EXPECT_NEAR(out[f * 2], expected, 1e-6f) << f;
        EXPECT_EQ(out[f * 2], out[f * 2 + 1]);
    }
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 470);  // 1024 * 7526 >> 14
    // 1024 * 7526 is 470 whole samples and a remainder of 6144. The remainder has to be kept, or
    // the next block would start slightly early.
    EXPECT_EQ(Record(s)->playFraction, (1024u * 7526u) & 0x3FFFu);
}

TEST_F(ALMixer, SampleFormatsReadAsFloats)
{
    const uint8_t u8[] = {255, 0, 128};
    const int16_t s16[] = {-32768, 16384, 32767};
    const float f32[] = {0.25f, -2.0f, 0.0f};
    // 8-bit samples are unsigned around 128 and divided by 128, so 255 gives 127 / 128 =
    // 0.9921875. 16-bit samples are divided by 32768, and floats pass unchanged, even -2. These
    // divisors are powers of two, which is why the results can be compared exactly.
    struct Case {
        ALenum format;
        const void* data;
        int bytes;
        float left, right;
    } cases[] = {
        {AL_FORMAT_MONO8, u8, 1, 0.9921875f, 0.9921875f},
        {AL_FORMAT_MONO8, u8 + 1, 1, -1.0f, -1.0f},
        {AL_FORMAT_MONO8, u8 + 2, 1, 0.0f, 0.0f},
        {AL_FORMAT_MONO16, s16, 2, -1.0f, -1.0f},
        {AL_FORMAT_MONO16, s16 + 1, 2, 0.5f, 0.5f},
        {AL_FORMAT_MONO16, s16 + 2, 2, 32767.0f / 32768.0f, 32767.0f / 32768.0f},
        {AL_FORMAT_MONO_FLOAT32, f32 + 1, 4, -2.0f, -2.0f},
        {AL_FORMAT_STEREO8, u8, 2, 0.9921875f, -1.0f},
        {AL_FORMAT_STEREO16, s16, 4, -1.0f, 0.5f},
        {AL_FORMAT_STEREO_FLOAT32, f32, 8, 0.25f, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "format 0x" << c.format);
        Open();
        PlayDirect(c.format, c.data, c.bytes, 48000);
        const float* out = device->RenderFloat(4);
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
        EXPECT_EQ(out[2], 0.0f);  // one frame, then the buffer has ended
    }
}

TEST_F(ALMixer, SixteenBitOutputScalesAndClamps)
{
    Open(AL_FORMAT_STEREO16, 48000);
    // Output is scaled by 32768, so 0.5 becomes 16384. 1.0 would be 32768 and is clamped to 32767,
    // while -1.0 just fits. Buffer and device rates match, so each value fills one frame.
    const float values[] = {1.5f, -1.5f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0f};
    const int16_t expected[] = {32767, -32768, 16384, -16384, 32767, -32768, 0};
    PlayDirect(AL_FORMAT_MONO_FLOAT32, values, sizeof values, 48000);
    const int16_t* out = device->Render16(7);
    for (int f = 0; f < 7; ++f) {
        EXPECT_EQ(out[f * 2], expected[f]) << values[f];
        EXPECT_EQ(out[f * 2 + 1], expected[f]) << values[f];
    }
}

TEST_F(ALMixer, NewGainRampsOverTheNextBlockButNotOnPlay)
{
    std::vector<int16_t> dc(4096, 16384);  // 0.5
    ALuint s = PlayDirect(AL_FORMAT_MONO16, dc.data(), int(dc.size() * 2), 48000);
    alSourcef(s, AL_GAIN, 0.8f);  // before the first block: taken as it is
    const float* out = device->RenderFloat(1024);
    for (int f = 0; f < 1024; f += 97) EXPECT_FLOAT_EQ(out[f * 2], 0.4f) << f;

    alSourcef(s, AL_GAIN, 0.4f);
    out = device->RenderFloat(1024);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    // The change is spread over the 1024 frames of the block. Frame 0 still has the old level and
    // frame 1023 is one step short of the new one, which holds from the next block on.
    const float step = (0.2f - 0.4f) / 1024.0f;
    for (int f = 1; f < 1024; ++f) {
        ASSERT_NEAR(out[f * 2] - out[(f - 1) * 2], step, 1e-6f) << f;
        ASSERT_EQ(out[f * 2 + 1], out[f * 2]);
    }
    EXPECT_NEAR(out[1023 * 2], 0.4f + 1023 * step, 1e-5f);

    out = device->RenderFloat(1024);
    for (int f = 0; f < 1024; f += 97) EXPECT_FLOAT_EQ(out[f * 2], 0.2f) << f;
}

TEST_F(ALMixer, PlayBetweenBlocksStartsDelayFramesIn)
{
    // The delay counts device frames; the 24 kHz buffer advances half a frame per output frame.
    struct Case {
        int64_t afterLastMix;
        // 10000 us at 48000 Hz are 480 frames, and 21000 us are 1008, just inside the 1024-frame
        // block. 30000 us would be 1440, past the block, and a negative time lies before the last
        // mix. Both of those start at once.
        int delay;
    } cases[] = {{10000, 480}, {0, 0}, {30000, 0}, {-5000, 0}, {21000, 1008}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "played " << c.afterLastMix << " us after the last block");
        Open();
        ManualEngineClock engine;
        engine.clock.Advance(1000000);
        // This block sets the last mix time to the manual clock's 1000000 us, the point the delay
        // is measured from.
        device->RenderFloat(1024);
        ASSERT_EQ(ALu_GetLastMixTime(), 1000000);

        std::vector<int16_t> dc(4096, 16384);
        // The tick time must be set before the source is played, since the start is placed by it.
        ALu_SetTickTime(1000000 + c.afterLastMix);
        ALuint s = PlayDirect(AL_FORMAT_MONO16, dc.data(), int(dc.size() * 2), 24000);
        const float* out = device->RenderFloat(1024);
        for (int f = 0; f < 1024; ++f) ASSERT_EQ(out[f * 2], f < c.delay ? 0.0f : 0.5f) << f;
        // Only frames after the delay consume the buffer: with 480 frames of delay, (1024 - 480) /
        // 2 = 272 samples.
        EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), (1024 - c.delay) / 2);
        // Closes the device while the manual clock is still installed, as `engine` goes away at
        // the end of this pass.
        Close();
    }
}

TEST_F(ALMixer, BufferEndingMidBlockStopsAtZero)
{
    std::vector<int16_t> data(100);
    for (int i = 0; i < 100; ++i) data[i] = int16_t(i * 100);
    ALuint s = PlayDirect(AL_FORMAT_MONO16, data.data(), 200, 48000);
    const float* out = device->RenderFloat(256);
    for (int f = 0; f < 100; ++f) ASSERT_FLOAT_EQ(out[f * 2], float(f * 100) / 32768.0f) << f;
    for (int f = 100; f < 256; ++f) ASSERT_EQ(out[f * 2], 0.0f) << f;
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
    // The position is rewound when the buffer runs out, so a later play begins at its first
    // sample.
    EXPECT_EQ(Record(s)->playPosition, 0u);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 1);  // kept for the next play
}

TEST_F(ALMixer, LoopingBufferWraps)
{
    std::vector<int16_t> data(100);
    for (int i = 0; i < 100; ++i) data[i] = int16_t(i * 100);
    ALuint s = PlayDirect(AL_FORMAT_MONO16, data.data(), 200, 48000, true);
    const float* out = device->RenderFloat(256);
    for (int f = 0; f < 256; ++f) ASSERT_FLOAT_EQ(out[f * 2], float((f % 100) * 100) / 32768.0f) << f;
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    // 256 frames are two full passes of 100 and 56 more.
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 56);
}

TEST_F(ALMixer, QueueAdvancesAndCountsProcessedBuffers)
{
    std::vector<int16_t> data[3];
    ALuint buffers[3];
    for (int k = 0; k < 3; ++k) {
        data[k].resize(100);
        // Buffer k holds values from 1000 * (k + 1) upward, so every output sample tells which
        // buffer and which position it came from.
        for (int i = 0; i < 100; ++i) data[k][i] = int16_t(1000 * (k + 1) + i);
        buffers[k] = NewBuffer(AL_FORMAT_MONO16, data[k].data(), 200, 48000);
    }
    ALuint s = NewSource();
    alSourcei(s, AL_SOURCE_DIRECT, 1);
    alSourceQueueBuffers(s, 3, buffers);
    alSourcePlay(s);

    auto expect = [](const float* out, int f, int value) {
        ASSERT_FLOAT_EQ(out[f * 2], float(value) / 32768.0f) << f;
    };
    const float* out = device->RenderFloat(150);
    for (int f = 0; f < 100; ++f) expect(out, f, 1000 + f);
    for (int f = 100; f < 150; ++f) expect(out, f, 2000 + f - 100);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 1);
    // The offset counts within the buffer now playing, not from the head of the queue, where it
    // would be 150.
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 50);
    ALuint done = 0;
    // Taking a finished buffer off the queue must not disturb the one playing, so the next block
    // goes on at 2050.
    alSourceUnqueueBuffers(s, 1, &done);
    EXPECT_EQ(done, buffers[0]);

    out = device->RenderFloat(300);
    for (int f = 0; f < 50; ++f) expect(out, f, 2050 + f);
    for (int f = 50; f < 150; ++f) expect(out, f, 3000 + f - 50);
    for (int f = 150; f < 300; ++f) expect(out, f, 0);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
    // Buffers that have played stay queued after the source stops. It is up to the caller to
    // unqueue them.
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 2);
}

TEST_F(ALMixer, StereoSourceOnSurroundDevices)
{
    const float frame[2] = {0.5f, 0.25f};
    struct Case {
        ALenum format;
        std::vector<float> slots;
    } cases[] = {
        {AL_FORMAT_STEREO_FLOAT32, {0.5f, 0.25f}},
        {AL_FORMAT_MONO_FLOAT32, {0.375f}},
        {AL_FORMAT_QUAD32, {0.5f, 0.25f, 0.5f, 0.25f}},
        // FL, FR, FC, LFE, BL, BR: left on FL and BL, right on FR and BR, half of each on FC and LFE.
        {AL_FORMAT_51CHN32, {0.5f, 0.25f, 0.375f, 0.375f, 0.5f, 0.25f}},
        // FL, FR, FC, LFE, SL, SR, BC
        {AL_FORMAT_61CHN32, {0.5f, 0.25f, 0.375f, 0.375f, 0.5f, 0.25f, 0.375f}},
        // FL, FR, FC, LFE, SL, SR, BL, BR
        {AL_FORMAT_71CHN32, {0.5f, 0.25f, 0.375f, 0.375f, 0.5f, 0.25f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "device format 0x" << c.format);
        Open(c.format, 48000);
        PlayDirect(AL_FORMAT_STEREO_FLOAT32, frame, sizeof frame, 48000);
        const float* out = device->RenderFloat(1);
        for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(out[i], c.slots[i]) << "slot " << i;
    }
    Open(AL_FORMAT_51CHN16, 48000);
    PlayDirect(AL_FORMAT_STEREO_FLOAT32, frame, sizeof frame, 48000);
    const int16_t* out = device->Render16(1);
    // The same slot values scaled by 32768, so 0.375 becomes 12288.
    const int16_t expected[] = {16384, 8192, 12288, 12288, 16384, 8192};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << "slot " << i;
}

TEST_F(ALMixer, SourcesOutsideTheListenerMaskAreNotHeard)
{
    std::vector<int16_t> dc(256, 16384);
    alSetPlayMask(2);
    ALuint s = PlayDirect(AL_FORMAT_MONO16, dc.data(), 512, 48000);
    const float* out = device->RenderFloat(64);
    for (int f = 0; f < 64; ++f) ASSERT_EQ(out[f * 2], 0.0f);
    // Mask 3 shares bit 2 with the play mask, so the source is heard from the next block. It comes
    // in at its full 0.5 on the first frame, with no ramp up from silence.
    alSourceListenerMask(s, 3);
    out = device->RenderFloat(64);
    EXPECT_EQ(out[0], 0.5f);
}

TEST_F(ALMixer, FormatWithoutResamplerIsSkipped)
{
    // 64 doubles at the device rate, so the 16 frames rendered stay well inside the buffer.
    const double samples[64] = {0.5};
    ALuint s = PlayDirect(AL_FORMAT_MONO_DOUBLE_EXT, samples, sizeof samples, 48000);
    const float* out = device->RenderFloat(16);
    for (int f = 0; f < 16; ++f) ASSERT_EQ(out[f * 2], 0.0f);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 16);  // it still advances
}

TEST_F(ALMixer, SourcesSumAndOffsetsOutOfRangeWrap)
{
    std::vector<int16_t> a(100, 8192), b(100, 4096);
    PlayDirect(AL_FORMAT_MONO16, a.data(), 200, 48000);
    ALuint s = NewSource();
    ALuint buffer = NewBuffer(AL_FORMAT_MONO16, b.data(), 200, 48000);
    alSourcei(s, AL_SOURCE_DIRECT, 1);
    alSourcei(s, AL_BUFFER, ALint(buffer));
    alSourcei(s, AL_LOOPING, 1);
    // All samples of this buffer are equal, so the result is 0.125 wherever the offset wraps to.
    // Together with 8192 / 32768 = 0.25 from the first source this gives an exact sum.
    alSourcef(s, AL_SAMPLE_OFFSET, 1e9f);  // far past the end: wrapped, never read out of bounds
    alSourcePlay(s);
    const float* out = device->RenderFloat(8);
    EXPECT_EQ(out[0], 0.25f + 0.125f);
}

}  // namespace
