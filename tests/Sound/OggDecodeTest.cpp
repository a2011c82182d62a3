// Ogg Vorbis sounds made by the encoder program: whole-sound decoding into AL buffers (compared
// with the decoder's own output for the same bytes), refusals, the memory reader and stream
// information.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runner/Platform/Console.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/Audio_Sound.h"
#include "runner/Sound/Ogg_Channel.h"
#include "runner/Sound/Ogg_Decode.h"
#include "tests/Sound/ALTestSupport.h"
#include "tests/Sound/OggTestSupport.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/TempDir.h"

namespace {

using oggtest::Bytes;
using oggtest::DecoderOutput;
using oggtest::EncodedTone;

// Spoils the checksum of a page in the middle of the stream: the decoder meets a hole there.
void BreakMiddlePage(Bytes& bytes)
{
    // Offsets of every "OggS" mark, the four bytes that open each Ogg page.
    std::vector<size_t> pages;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(&bytes[at], "OggS", 4) == 0) pages.push_back(at);
    // With five or more pages the middle one is neither the first nor the last. A failed assertion
    // leaves only this helper, not the test that called it.
    ASSERT_GE(pages.size(), 5u);
    // Bytes 22 to 25 of a page header hold its checksum. Inverting one of them makes the page fail
    // its check while its length and sound data stay as they were.
    bytes[pages[pages.size() / 2] + 22] ^= 0xFF;
}

// Opens an AL context for each test and points g_ReleaseLog at a capturing console, so tests can
// search the decoder's messages in log.text.
class OggDecodeTest : public ALContextFixture {
protected:
    void SetUp() override
    {
        Open();
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        // The global must stop pointing at log before this fixture, which owns log, is destroyed.
        g_ReleaseLog = m_release;
        ALContextFixture::TearDown();
    }

    // The sound borrows the bytes without copying them, so the caller's Bytes must outlive it; a
    // temporary would leave compressedData dangling.
    CSound OggSound(const Bytes& bytes)
    {
        CSound sound;
        sound.fileName = "tone.ogg";
        sound.compressedData = bytes.data();
        sound.compressedLength = int32_t(bytes.size());
        return sound;
    }
    // The samples of an AL buffer, which then owns and frees them.
    std::string Samples(ALuint buffer)
    {
        // An unknown buffer gives an empty string. The samples are copied out first, because the
        // delete below frees them.
        const ALbuffer* b = AL_FindBuffer(context, buffer);
        std::string pcm = b ? std::string(static_cast<const char*>(b->data), size_t(b->size)) : "";
        // Ownership has to pass to the buffer before the delete, which then releases the sample
        // memory too.
        alBufferOwnData(buffer);
        alDeleteBuffers(1, &buffer);
        return pcm;
    }

    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
};

TEST_F(OggDecodeTest, WholeSoundsDecodeExactlyAsTheDecoderDoes)
{
    struct Case {
        int channels, rate, frames;
    };
    for (const Case& c : {Case{1, 22050, 10000}, Case{2, 44100, 44100}}) {
        SCOPED_TRACE(c.channels);
        const Bytes& bytes = EncodedTone(c.channels, c.rate, c.frames);
        CSound sound = OggSound(bytes);
        const ALuint buffer = DecompressOgg(&sound);
        ASSERT_NE(0u, buffer) << log.text;
        ALint channels = 0, frequency = 0, bits = 0;
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        alGetBufferi(buffer, AL_BITS, &bits);
        EXPECT_EQ(c.channels, channels);
        EXPECT_EQ(c.rate, frequency);
        EXPECT_EQ(16, bits);
        const std::string pcm = Samples(buffer);
        // Two bytes a sample: 10000 mono frames make 20000 bytes, 44100 stereo frames 176400.
        EXPECT_EQ(size_t(c.frames) * size_t(c.channels) * 2, pcm.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print the whole sound as text.
        EXPECT_TRUE(pcm == DecoderOutput(bytes));
        EXPECT_NE(std::string::npos, log.text.find("Decoding ogg tone.ogg ...\n"));
        EXPECT_EQ(std::string::npos, log.text.find("unexpected")) << log.text;
    }
}

TEST_F(OggDecodeTest, ACutStreamStillGivesTheDecodedPart)
{
    // A copy, since the damage is done in place. At 44100 Hz the tone lasts ten seconds, which
    // spreads it over many pages.
    Bytes bytes = EncodedTone(2, 44100, 441000);
    BreakMiddlePage(bytes);
    CSound sound = OggSound(bytes);
    const ALuint buffer = DecompressOgg(&sound);
    ASSERT_NE(0u, buffer) << log.text;
    const std::string pcm = Samples(buffer);
    // The reference is decoded from the same damaged bytes, so both sides meet the same hole.
    EXPECT_TRUE(pcm == DecoderOutput(bytes));
    EXPECT_GT(pcm.size(), 0u);
    // The message must name the size really returned, next to the full 441000 * 4 = 1764000 bytes:
    // two channels of two bytes a frame.
    const std::string message =
        "Ogg unexpected decompressed size: " + std::to_string(pcm.size()) + " (expected: " + std::to_string(441000 * 4) + ")\n";
    EXPECT_NE(std::string::npos, log.text.find(message)) << log.text;
    EXPECT_NE(std::string::npos, log.text.find("ov_read error: ")) << log.text;
}

TEST_F(OggDecodeTest, UnplayableStreamsAreRefused)
{
    const Bytes garbage(400, 'x');
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"three channels", EncodedTone(3, 22050, 4000), "has 3 channels"},
        {"not an Ogg", garbage, "Error -132 opening ogg stream for tone.ogg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log gathers text across cases, so it is emptied to keep one refusal's message from
        // satisfying the next.
        log.text.clear();
        CSound sound = OggSound(c.bytes);
        EXPECT_EQ(0u, DecompressOgg(&sound));
        EXPECT_NE(std::string::npos, log.text.find(c.message)) << log.text;
        EXPECT_EQ(std::string::npos, log.text.find("unexpected")) << log.text;
    }
    log.text.clear();
    // A sound with no data set is refused as well, but silently: buffer 0 and nothing logged.
    CSound empty;
    EXPECT_EQ(0u, DecompressOgg(&empty));
    EXPECT_EQ("", log.text);
}

TEST_F(OggDecodeTest, StreamInformationOfASoundInMemory)
{
    const Bytes& bytes = EncodedTone(2, 44100, 44100);
    CSound sound = OggSound(bytes);
    Ogg_UpdateSoundInfo(&sound);
    // 44100 frames at 44100 Hz last exactly one second.
    EXPECT_FLOAT_EQ(1.0f, sound.length);
    EXPECT_EQ(44100, sound.sampleRate);
    EXPECT_EQ(2, sound.channels);
    EXPECT_EQ(44100, sound.totalSamples);

    const Bytes garbage(64, 0);
    CSound broken = OggSound(garbage);
    // A marker value no real sound has: finding it afterwards shows that the failed read left the
    // length alone.
    broken.length = -1.0f;
    Ogg_ReadSoundInfo(&broken);
    EXPECT_FLOAT_EQ(-1.0f, broken.length);
    EXPECT_EQ(1, broken.channels);
}

TEST(OggMemoryReaderTest, SeeksAndReadsStayInsideTheBytes)
{
    const Bytes bytes(100, 7);
    CSound sound;
    sound.compressedData = bytes.data();
    sound.compressedLength = 100;
    struct Case {
        uint32_t from;
        int64_t offset;
        int whence;
        int result;
        uint32_t to;
    };
    // SEEK_END counts back from the end, unlike fseek: offset 30 of 100 bytes lands on 70. A
    // target outside the bytes, such as 101 or 10 - 20, returns -1 and leaves the position at the
    // end, 100. An unknown whence also returns -1 but keeps the position. Only the low 32 bits of
    // an offset count, so 2^32 + 4 seeks to 4.
    const Case cases[] = {
        {50, 10, SEEK_SET, 0, 10},   {10, 5, SEEK_CUR, 0, 15},      {10, 0, SEEK_END, 0, 100},
        {10, 30, SEEK_END, 0, 70},   {10, 101, SEEK_SET, -1, 100},  {10, -20, SEEK_CUR, -1, 100},
        {10, 5, 3, -1, 10},          {10, (1ll << 32) + 4, SEEK_SET, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.offset << " " << c.whence);
        SOggChannel channel;
        channel.currentSound = &sound;
        channel.readPosition = c.from;
        EXPECT_EQ(c.result, OggMem_Seek(&channel, c.offset, c.whence));
        EXPECT_EQ(long(c.to), OggMem_Tell(&channel));
    }
    SOggChannel channel;
    channel.currentSound = &sound;
    channel.readPosition = 95;
    uint8_t out[16] = {};
    // Sixteen bytes are asked for as 8 items of 2, but only five remain after position 95. The
    // result counts bytes, not items, so it is 5, and out[4] is the last byte copied.
    EXPECT_EQ(5u, OggMem_Read(out, 2, 8, &channel));
    EXPECT_EQ(7, out[4]);
    // The read before stopped at the end, so a further one gives 0.
    EXPECT_EQ(0u, OggMem_Read(out, 1, 16, &channel));
    EXPECT_EQ(0, OggMem_Close(&channel));
}

TEST(OggOpenFileTest, FailuresAreReportedOnlyWhenAsked)
{
    TempDir dir;
    const Bytes& tone = EncodedTone(1, 22050, 4000);
    dir.Write("tone.ogg", tone);
    dir.Write("text.ogg", std::string(200, 'x'));
    OggVorbis_File decoder;
    std::string report;
    ASSERT_TRUE(Ogg_OpenFile(dir.Path("tone.ogg").c_str(), &decoder, &report));
    EXPECT_EQ(4000, ov_pcm_total(&decoder, -1));
    // Frees the decoder's state and closes the file before the same struct is used again.
    ov_clear(&decoder);
    EXPECT_FALSE(Ogg_OpenFile(dir.Path("none.ogg").c_str(), &decoder, &report));
    EXPECT_FALSE(Ogg_OpenFile(dir.Path("text.ogg").c_str(), &decoder, &report));
    // Matching the whole text shows that the successful open added nothing and that each failure
    // appends its own line, in call order. A missing file and a file that is not Ogg are worded
    // differently.
    EXPECT_EQ("Could not open Ogg file " + dir.Path("none.ogg") + "\nov_open error -132\n", report);
    // A null report is accepted: the open still fails, with nowhere to write the reason.
    EXPECT_FALSE(Ogg_OpenFile(dir.Path("none.ogg").c_str(), &decoder, nullptr));
}

}  // namespace
