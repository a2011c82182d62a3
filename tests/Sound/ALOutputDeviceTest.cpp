// The output device over the system's audio stream, the fallback to the null device, and the
// device-level names. SDL's dummy and disk drivers stand in for sound hardware.
#include "platform/audio/AudioTesting.h"
#include "runner/Platform/Console.h"
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALCdevice_output.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/AL/ALu.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

using audiotest::ScopedEnv;
using audiotest::WaitUntil;

// Checks how an output device settles on a sample format, how it fills the bytes the stream asks
// for, and what a caller sees when opening works or fails. The format and Render tests need no
// stream: they call the functions by hand on a device that was never opened. The later tests go
// through alcOpenDevice with an SDL driver named in the environment, so the driver must be chosen
// before the open. Mixing then goes on in the background, so these tests wait on MixedFrames and
// stop playback before they compare counters exactly.
constexpr char kFallbackLine[] = "Could not initialize audio output device.  Falling back to use dummy output.\n";

// Arguments run rate, channels, bits, float, so a table row can hold an offered and an expected
// format side by side.
audio::Format Stream(int frequency, int channels, int bits, bool isFloat)
{
    audio::Format f;
    f.frequency = frequency;
    f.channels = channels;
    f.bits = bits;
    f.isFloat = isFloat;
    return f;
}

// Each row is mapped, chosen and mapped again. For 22050 Hz stereo at 8 bits the offer maps to
// AL_FORMAT_STEREO8, the choice becomes 16 bits, and that choice maps to AL_FORMAT_STEREO16.
TEST(ALOutputFormat, MapsTheStreamFormatAndAsksForALayoutTheMixerFills)
{
    // The fields mapped and played differ only in the two 8-bit rows, where the device asks for
    // wider samples than it was offered.
    struct Case {
        audio::Format offered;
        ALenum mapped;          // the format the offered stream itself maps to
        ALenum played;          // the device's format once the stream is opened as chosen
        audio::Format chosen;   // what the device asks the stream for
    } cases[] = {
        {Stream(48000, 2, 32, true), AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, Stream(48000, 2, 32, true)},
        {Stream(44100, 2, 16, false), AL_FORMAT_STEREO16, AL_FORMAT_STEREO16, Stream(44100, 2, 16, false)},
        // Three channels are not in the table: mono, and the stream is asked for mono.
        {Stream(48000, 3, 16, false), AL_FORMAT_MONO16, AL_FORMAT_MONO16, Stream(48000, 1, 16, false)},
        {Stream(48000, 3, 32, true), AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_FLOAT32, Stream(48000, 1, 32, true)},
        {Stream(48000, 5, 32, true), AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_FLOAT32, Stream(48000, 1, 32, true)},
        {Stream(48000, 1, 16, false), AL_FORMAT_MONO16, AL_FORMAT_MONO16, Stream(48000, 1, 16, false)},
        {Stream(48000, 4, 16, false), AL_FORMAT_QUAD16, AL_FORMAT_QUAD16, Stream(48000, 4, 16, false)},
        {Stream(48000, 4, 32, true), AL_FORMAT_QUAD32, AL_FORMAT_QUAD32, Stream(48000, 4, 32, true)},
        {Stream(48000, 6, 32, true), AL_FORMAT_51CHN32, AL_FORMAT_51CHN32, Stream(48000, 6, 32, true)},
        {Stream(48000, 6, 16, false), AL_FORMAT_51CHN16, AL_FORMAT_51CHN16, Stream(48000, 6, 16, false)},
        {Stream(48000, 7, 32, true), AL_FORMAT_61CHN32, AL_FORMAT_61CHN32, Stream(48000, 7, 32, true)},
        {Stream(48000, 8, 16, false), AL_FORMAT_71CHN16, AL_FORMAT_71CHN16, Stream(48000, 8, 16, false)},
        // The mixer writes no 8-bit output: such a stream is asked for 16-bit samples.
        {Stream(22050, 2, 8, false), AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, Stream(22050, 2, 16, false)},
        {Stream(22050, 1, 8, false), AL_FORMAT_MONO8, AL_FORMAT_MONO16, Stream(22050, 1, 16, false)},
        // Integer samples wider than 16 bits: float frames of the same layout.
        {Stream(96000, 2, 32, false), AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, Stream(96000, 2, 32, true)},
        {Stream(48000, 6, 24, false), AL_FORMAT_51CHN32, AL_FORMAT_51CHN32, Stream(48000, 6, 32, true)},
        // A stream that cannot tell its rate plays at 48000 Hz.
        {Stream(0, 2, 32, true), AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_FLOAT32, Stream(48000, 2, 32, true)},
    };
    for (const Case& c : cases) {
        // The trace leaves out the rate and the float flag, so rows such as the three with 2
        // channels and 32 bits print the same text.
        SCOPED_TRACE(testing::Message() << c.offered.channels << " channels, " << c.offered.bits << " bits");
        EXPECT_EQ(ALCdevice_output::FormatOfStream(c.offered), c.mapped);
        const audio::Format chosen = ALCdevice_output::ChooseStreamFormat(c.offered);
        EXPECT_EQ(chosen, c.chosen);
        // Mapping the choice again shows that the two functions agree: what the device asks for is
        // the layout it will mix.
        EXPECT_EQ(ALCdevice_output::FormatOfStream(chosen), c.played);
        // The mixer and the stream must count the same bytes per frame, or frames would drift
        // across the buffer. Six float channels give 6 * 4 = 24 bytes on both sides.
        EXPECT_EQ(chosen.FrameBytes(), ALu_FormatBytes(c.played) * ALu_FormatChannels(c.played));
    }
}

// An output device that is not opened: Render is driven by hand.
class ALOutputRender : public ::testing::Test {
protected:
    // The context was made on the device member, so it is destroyed here, before the fixture's
    // members go. The last call clears any error code left over for the next test.
    void TearDown() override
    {
        if (context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        alGetError();
    }

    // Prepares the looping source but does not start it; the test calls alSourcePlay on the name
    // left in playing. Call it once per test, since it creates the context that TearDown destroys.
    void PlayConstant(int16_t level)
    {
        context = alcCreateContext(&device, nullptr);
        alcMakeContextCurrent(context);
        // Kept in a member, not a local, so the array passed to alBufferData stays alive until
        // after TearDown has destroyed the context.
        samples.assign(48000, level);
        ALuint buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), int(samples.size() * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_SOURCE_DIRECT, 1);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        // Looping keeps the level constant however many blocks the test renders.
        alSourcei(source, AL_LOOPING, 1);
        // A failed ASSERT leaves only this function: playing stays 0 and the calling test carries
        // on.
        ASSERT_EQ(alGetError(), AL_NO_ERROR);
        playing = source;
    }

    ALCdevice_output device;
    // Null means that PlayConstant was not called, and TearDown then has no context to destroy.
    ALCcontext* context = nullptr;
    std::vector<int16_t> samples;
    ALuint playing = 0;
};

// Renders into a buffer longer than the request and checks three zones: mixed samples, a zeroed
// remainder too short for a frame, and untouched guard bytes.
TEST_F(ALOutputRender, FillsExactlyTheLengthAskedMixedFramesThenSilence)
{
    // Differs from zero and from every byte of the expected samples, so a byte that Render skipped
    // or wrote past the end shows up.
    constexpr uint8_t kGuard = 0xCD;
    PlayConstant(8192);
    // The lengths cover whole frames, leftovers and less than one frame. 1001 bytes of 16-bit mono
    // are 500 frames and 1 byte; 20 spare bytes of 5.1 float could hold five samples but still no
    // frame; 3 bytes of stereo hold none.
    struct Case {
        ALenum format;
        int bytes;
    } cases[] = {
        {AL_FORMAT_STEREO16, 512 * 4},      {AL_FORMAT_STEREO16, 512 * 4 + 3},
        {AL_FORMAT_STEREO_FLOAT32, 480 * 8}, {AL_FORMAT_STEREO_FLOAT32, 480 * 8 + 7},
        {AL_FORMAT_MONO16, 1001},           {AL_FORMAT_51CHN32, 256 * 24 + 20},
        {AL_FORMAT_STEREO16, 3},            {AL_FORMAT_MONO_FLOAT32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.bytes);
        device.format = c.format;
        // Repeated after each change of format, because the panning is set up for the device's
        // current layout.
        ALu_SetupPanning(&device);
        // Played afresh for each layout: a first block has no gain ramp to disturb the level.
        alSourcePlay(playing);
        const int sampleBytes = ALu_FormatBytes(c.format);
        const int frameBytes = sampleBytes * ALu_FormatChannels(c.format);
        // Dividing first rounds down to whole frames: 2051 bytes of 16-bit stereo give 2051 / 4 *
        // 4 = 2048.
        const int mixed = c.bytes / frameBytes * frameBytes;
        std::vector<uint8_t> out(size_t(c.bytes) + 64, kGuard);
        // Both counters run on over all rows, so each row is judged by the difference.
        const int64_t framesBefore = device.MixedFrames();
        const int64_t bytesBefore = device.RequestedBytes();
        device.Render(out.data(), c.bytes);
        EXPECT_EQ(device.MixedFrames() - framesBefore, c.bytes / frameBytes);
        // Leftover bytes count as requested though no frame covers them: a request of 2051 bytes
        // adds 2051 here but 512 to MixedFrames.
        EXPECT_EQ(device.RequestedBytes() - bytesBefore, c.bytes);
        for (int i = 0; i < mixed; i += sampleBytes) {
            if (sampleBytes == 2) {
                int16_t v;
                // Copied out because the buffer is an array of bytes, which may not be read
                // through an int16_t or float pointer.
                std::memcpy(&v, &out[size_t(i)], 2);
                ASSERT_EQ(v, 8192) << i;
            } else {
                float v;
                std::memcpy(&v, &out[size_t(i)], 4);
                // 8192 / 32768 is exactly 0.25 in a float, so the comparison needs no tolerance.
                ASSERT_EQ(v, 0.25f) << i;
            }
        }
        for (int i = mixed; i < c.bytes; ++i) ASSERT_EQ(out[size_t(i)], 0) << i;
        for (size_t i = size_t(c.bytes); i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << i;
    }
}

// PlayConstant is not called, so the device has no context to mix, yet Render must still overwrite
// the whole request with zeros.
TEST_F(ALOutputRender, WithoutAContextTheStreamGetsSilence)
{
    device.format = AL_FORMAT_STEREO_FLOAT32;
    ALu_SetupPanning(&device);
    std::vector<uint8_t> out(4096, 0xCD);
    device.Render(out.data(), 4000);
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(out[size_t(i)], 0) << i;
    // The buffer is 96 bytes longer than the request; the first byte past it must keep its fill.
    EXPECT_EQ(out[4000], 0xCD);
}

class ALOutputDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only a default: a test may set another driver as long as it does so before
        // alcOpenDevice.
        env.Set("SDL_AUDIODRIVER", "dummy");
        saved = g_ReleaseLog;
        // Redirected before any device is opened, so messages from the open itself land in log.
        g_ReleaseLog = &log;
    }

    // The context goes before the device it was made on, and the console is put back only after
    // the close, so closing messages are still captured. The offered format is reset because it
    // would otherwise carry over into later tests.
    void TearDown() override
    {
        if (context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
        g_ReleaseLog = saved;
        audio::testing::SetOfferedOutputFormat(nullptr);
        alGetError();
    }

    // A looping source of the given mono 16-bit samples at 48000 Hz, every output channel at
    // full gain.
    ALuint Play(const std::vector<int16_t>& pcm)
    {
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        ALuint buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), int(pcm.size() * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_SOURCE_DIRECT, 1);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        // AL_LOOPING is not set here: the fallback test needs the source to reach its end, and the
        // tone test sets the flag itself.
        alSourcePlay(source);
        return source;
    }

    ScopedEnv env;
    CaptureConsole log;
    tagIConsole* saved = nullptr;
    // Closed by TearDown; a test that closes it earlier must set it to null.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

TEST_F(ALOutputDevice, OpensOnTheStreamAndMixesExactlyTheBytesAskedFor)
{
    // The count is global to the process, so the test compares with its value before the open.
    const int requests = audio::testing::PriorityRequests();
    device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    // alcOpenDevice also succeeds with the null device, so the type is what tells a real stream
    // from the fallback.
    auto* output = dynamic_cast<ALCdevice_output*>(device);
    ASSERT_NE(output, nullptr) << log.text;
    EXPECT_EQ(log.text, "");
    EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "ZIRuzoVE Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->frequency, 48000);
    EXPECT_EQ(device->channelCount, 2);
    ASSERT_NE(output->StreamFormat(), nullptr);
    EXPECT_EQ(*output->StreamFormat(), Stream(48000, 2, 32, true));

    // Ten seconds of sound, far more than the wait below needs, so the source is still playing
    // when its offset is read.
    std::vector<int16_t> level(48000 * 10, 8192);
    const ALuint source = Play(level);
    // Blocks mixed before the source played held silence; wait for some with the source.
    const int64_t playedAt = output->MixedFrames();
    ASSERT_TRUE(WaitUntil([&] { return output->MixedFrames() >= playedAt + 4800; }));
    // Stopped first, since a block mixed between the two reads below would break their equality.
    device->StopPlayback();
    // Stereo float frames take 2 * 4 = 8 bytes.
    EXPECT_EQ(output->RequestedBytes(), output->MixedFrames() * 8);
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_GT(offset, 0);
    // MixedFrames also counts the silent blocks from before the source played, so it is an upper
    // bound on the offset.
    EXPECT_LE(offset, output->MixedFrames());
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(audio::testing::PriorityRequests(), requests + 1);
}

TEST_F(ALOutputDevice, AStreamOfThreeChannelsIsFilledWhole)
{
    const audio::Format three = Stream(44100, 3, 16, false);
    // Must come before the open, which is when the device chooses its format.
    audio::testing::SetOfferedOutputFormat(&three);
    device = alcOpenDevice(nullptr);
    auto* output = dynamic_cast<ALCdevice_output*>(device);
    ASSERT_NE(output, nullptr) << log.text;
    EXPECT_EQ(device->format, AL_FORMAT_MONO16);
    EXPECT_EQ(device->frequency, 44100);
    EXPECT_EQ(device->channelCount, 1);
    // The stream plays mono and the service spreads it over the three channels.
    ASSERT_NE(output->StreamFormat(), nullptr);
    EXPECT_EQ(*output->StreamFormat(), Stream(44100, 1, 16, false));
    // 4410 frames are a tenth of a second at 44100 Hz.
    ASSERT_TRUE(WaitUntil([&] { return output->MixedFrames() >= 4410; }));
    device->StopPlayback();
    // Every byte the stream asked for was a mixed mono frame.
    EXPECT_EQ(output->RequestedBytes(), output->MixedFrames() * 2);
}

TEST_F(ALOutputDevice, AStaleErrorCodeDoesNotStopTheDeviceFromOpening)
{
    // Leaves an error unread before the open; the device must neither take it for its own failure
    // nor leave it set.
    AL_SetError(AL_INVALID_NAME);
    device = alcOpenDevice(nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_output*>(device), nullptr);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALOutputDevice, WithoutSdlAudioFallsBackToTheNullDeviceAndPlaysOn)
{
    env.Set("SDL_AUDIODRIVER", "prismvale-no-such-driver");
    device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    auto* null = dynamic_cast<ALCdevice_null*>(device);
    ASSERT_NE(null, nullptr);
    // The service's reason follows, in the one line that says the game is silent.
    const std::string said = log.text;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(said.rfind(kFallbackLine, 0), 0u) << said;
    // sizeof counts the terminating zero, hence the minus one: the second message must begin right
    // where the first ends. The reason inside the brackets is left unchecked.
    EXPECT_EQ(said.find("No sound output (", sizeof kFallbackLine - 1), sizeof kFallbackLine - 1) << said;
    EXPECT_TRUE(said.ends_with("): the game runs without sound.\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "ZIRuzoVE Device");
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->channelCount, 2);

    // A tenth of a second of sound plays to its end on the null device's clock.
    std::vector<int16_t> pcm(4800, 1000);
    const ALuint source = Play(pcm);
    ASSERT_TRUE(WaitUntil([&] {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_STOPPED;
    }));
    // At least, not exactly: blocks mixed before the source started count too.
    EXPECT_GE(null->MixedFrames(), 4800);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(log.text, said);
}

TEST_F(ALOutputDevice, DiskDriverWritesA1kHzToneAtItsLevel)
{
    audiotest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = (dir.Path() / "out.raw").string();
    // All three variables must be set before alcOpenDevice, which starts the driver.
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", file);
    env.Set("SDL_DISKAUDIODELAY", "2");
    device = alcOpenDevice(nullptr);
    auto* output = dynamic_cast<ALCdevice_output*>(device);
    // Without the disk driver the open falls back to the null device; the test is skipped and
    // TearDown closes that device.
    if (!output) GTEST_SKIP() << "SDL has no disk driver here: " << log.text;
    ASSERT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);

    // 1000 Hz at 48000 Hz: 48 samples a period, amplitude one half.
    constexpr double kPi = 3.14159265358979323846;
    // 48000 samples are exactly 1000 periods, so the loop joins without a jump in the wave.
    std::vector<int16_t> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::lround(16384.0 * std::sin(2.0 * kPi * double(i) / 48.0)));
    const ALuint source = Play(tone);
    alSourcei(source, AL_LOOPING, 1);
    const int64_t playedAt = output->MixedFrames();
    ASSERT_TRUE(WaitUntil([&] { return output->MixedFrames() >= playedAt + 24000; }));
    // Closed before the file is read, so the stream has finished writing; device is then nulled to
    // keep TearDown from closing it twice.
    alcCloseDevice(device);
    device = nullptr;

    std::ifstream in(file, std::ios::binary);
    std::vector<float> pcm;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) pcm.push_back(v);
    // The file holds interleaved left and right floats.
    const size_t frames = pcm.size() / 2;
    // Silence plays before the source starts and after the stream pauses: measure whole
    // periods from the middle of the sounding part.
    size_t first = 0, last = frames;
    while (first < frames && pcm[2 * first] == 0.0f && pcm[2 * first + 1] == 0.0f) ++first;
    while (last > first && pcm[2 * (last - 1)] == 0.0f && pcm[2 * (last - 1) + 1] == 0.0f) --last;
    // Room for the 9600 measured frames, the 480 skipped before them and 480 more, so the look at
    // frame f + 1 stays in the sounding part.
    ASSERT_GE(last - first, size_t(9600 + 960)) << "frames written: " << frames;
    // Skips ten periods, clear of any disturbance at the start.
    const size_t start = first + 480;
    double sum[2] = {0, 0};
    int crossings = 0;
    for (size_t f = start; f < start + 9600; ++f) {
        for (int ch = 0; ch < 2; ++ch) sum[ch] += double(pcm[2 * f + ch]) * double(pcm[2 * f + ch]);
        if ((pcm[2 * f] < 0.0f) != (pcm[2 * (f + 1)] < 0.0f)) ++crossings;
    }
    // 9600 frames are 200 whole periods, so the RMS of a sine of amplitude 0.5 is 0.5 / sqrt(2),
    // about 0.3536.
    for (int ch = 0; ch < 2; ++ch) EXPECT_NEAR(std::sqrt(sum[ch] / 9600.0), 0.5 / std::sqrt(2.0), 2e-4) << ch;
    // Two sign changes a period: 200 periods.
    EXPECT_NEAR(crossings, 400, 2);
}

TEST_F(ALOutputDevice, NamesAndUnsupportedParameters)
{
    // The message prints the parameter in decimal: 0x1234 is 4660.
    EXPECT_EQ(alcGetString(nullptr, 0x1234), nullptr);
    EXPECT_EQ(log.text, "ZIRuzoVe alcGetString currently does not support parameter 4660\n");
    // Cleared after each check, so that the next comparison sees one message only.
    log.text.clear();

    ALCdevice_test test(AL_FORMAT_STEREO16, 48000);
    EXPECT_EQ(alcGetString(&test, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(log.text, "ZIRuzoVe alcGetString currently does not support getting the name of a device\n");
    log.text.clear();

    // The value -1 marks the slots as unwritten, which shows whether a call stored anything.
    ALCint out[2] = {-1, -1};
    alcGetIntegerv(&test, 0x1000, 2, out);
    EXPECT_EQ(log.text, "ZIRuzoVe alcGetIntegerv currently does not support parameter 4096\n");
    EXPECT_EQ(out[0], -1);
    // An output device has no captured samples; a size of 0 or no array writes nothing.
    alcGetIntegerv(&test, ALC_CAPTURE_SAMPLES, 1, out);
    EXPECT_EQ(out[0], 0);
    out[0] = -1;
    alcGetIntegerv(&test, ALC_CAPTURE_SAMPLES, 0, out);
    alcGetIntegerv(&test, ALC_CAPTURE_SAMPLES, 1, nullptr);
    EXPECT_EQ(out[0], -1);
}

}  // namespace
