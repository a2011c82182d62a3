// Buffers from RIFF/WAVE images and raw PCM in memory.
#include "tests/Sound/ALTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds WAV files in memory and checks which ones the loader turns into buffers, what it reports
// about them and how they sound. WavImage collects chunks in call order through chained calls, and
// Bytes puts the RIFF header in front, so a test can also build misordered or damaged images. The
// ALWav fixture keeps each loaded image alive, because the AL buffer refers to its bytes instead
// of holding its own.
class WavImage {
public:
    // The size field counts the body without the pad byte, as RIFF requires: a body of 3 bytes
    // declares 3 and takes up 4. Passing declaredSize writes a false size over an unchanged body.
    WavImage& Chunk(const char* tag, const std::vector<uint8_t>& body, uint32_t declaredSize = UINT32_MAX)
    {
        m_chunks.insert(m_chunks.end(), tag, tag + 4);
        PutU32(m_chunks, declaredSize == UINT32_MAX ? uint32_t(body.size()) : declaredSize);
        m_chunks.insert(m_chunks.end(), body.begin(), body.end());
        if (body.size() % 2) m_chunks.push_back(0);
        return *this;
    }

    WavImage& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
    {
        std::vector<uint8_t> body;
        PutU16(body, tag);
        PutU16(body, channels);
        PutU32(body, rate);
        // Bytes per second, then bytes per frame below: 44100 Hz stereo at 16 bits gives 176400
        // and 4.
        PutU32(body, rate * channels * bits / 8);
        PutU16(body, uint16_t(channels * bits / 8));
        PutU16(body, bits);
        // Zero bytes after the 16 standard ones imitate a format chunk with an extension.
        body.resize(body.size() + extra, 0);
        return Chunk("fmt ", body);
    }

    WavImage& Data(size_t bytes) { return Chunk("data", std::vector<uint8_t>(bytes, 0x40)); }

    std::vector<uint8_t> Bytes(const char* riff = "RIFF", const char* wave = "WAVE") const
    {
        std::vector<uint8_t> out(riff, riff + 4);
        // The RIFF size covers the four WAVE letters and the chunks but not its own 8-byte header:
        // a 16-byte fmt and 400 data bytes give 4 + 24 + 408 = 436.
        PutU32(out, uint32_t(4 + m_chunks.size()));
        out.insert(out.end(), wave, wave + 4);
        out.insert(out.end(), m_chunks.begin(), m_chunks.end());
        return out;
    }

private:
    static void PutU16(std::vector<uint8_t>& v, uint16_t x)
    {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    }
    static void PutU32(std::vector<uint8_t>& v, uint32_t x)
    {
        for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
    }
    std::vector<uint8_t> m_chunks;
};

class ALWav : public ALContextFixture {
protected:
    void SetUp() override { Open(); }

    ALuint Load(const std::vector<uint8_t>& image)
    {
        m_images.push_back(image);  // the buffer points into the image
        return alCreateBufferFromWAV(m_images.back().data(), int(m_images.back().size()));
    }

    ALint BufferInt(ALuint buffer, ALenum param)
    {
        ALint v = -1;
        alGetBufferi(buffer, param, &v);
        return v;
    }

    // Growing the outer vector moves the inner ones without moving their bytes, so pointers given
    // to earlier buffers stay valid. TearDown closes the context before this member is destroyed.
    std::vector<std::vector<uint8_t>> m_images;
};

TEST_F(ALWav, AcceptedImages)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int rate, bits, channels, size;
    } cases[] = {
        {"stereo 16-bit", WavImage().Format(1, 2, 44100, 16).Data(400).Bytes(), 44100, 16, 2, 400},
        {"mono 8-bit", WavImage().Format(1, 1, 8000, 8).Data(33).Bytes(), 8000, 8, 1, 33},
        {"LIST before fmt", WavImage().Chunk("LIST", std::vector<uint8_t>(26, 'x')).Format(1, 1, 22050, 16).Data(64).Bytes(),
         22050, 16, 1, 64},
        {"odd chunk padded", WavImage().Chunk("junk", std::vector<uint8_t>(3, 1)).Format(1, 2, 48000, 8).Data(8).Bytes(),
         48000, 8, 2, 8},
        {"fmt with extension", WavImage().Format(1, 1, 11025, 16, 2).Data(10).Bytes(), 11025, 16, 1, 10},
        {"trailing chunk", WavImage().Format(1, 1, 8000, 16).Data(4).Chunk("cue ", {1, 2, 3, 4}).Bytes(), 8000, 16, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ALuint b = Load(c.image);
        ASSERT_NE(b, 0u);
        EXPECT_EQ(BufferInt(b, AL_FREQUENCY), c.rate);
        EXPECT_EQ(BufferInt(b, AL_BITS), c.bits);
        EXPECT_EQ(BufferInt(b, AL_CHANNELS), c.channels);
        // The size must be the declared one without padding: the 33-byte case reports 33, not 34.
        EXPECT_EQ(BufferInt(b, AL_SIZE), c.size);
    }
}

TEST_F(ALWav, RefusedImagesLeaveNoBuffer)
{
    std::vector<uint8_t> truncated = WavImage().Format(1, 2, 44100, 16).Data(400).Bytes();
    // The data chunk still declares 400 bytes but only 399 follow.
    truncated.resize(truncated.size() - 1);
    // In the oversized case the body starts at byte 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32
    // bits, so an end computed that way would seem to fit. A 14-byte fmt stops before the bits
    // field, and the last image is one byte short of the 12-byte header.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"data before fmt", WavImage().Data(16).Format(1, 1, 8000, 16).Bytes()},
        {"float format tag", WavImage().Format(3, 2, 48000, 32).Data(64).Bytes()},
        {"truncated data", truncated},
        {"oversized chunk", WavImage().Format(1, 1, 8000, 8).Chunk("data", {1, 2}, 0xFFFFFFF0u).Bytes()},
        {"short fmt", WavImage().Chunk("fmt ", std::vector<uint8_t>(14, 0)).Data(4).Bytes()},
        {"no data chunk", WavImage().Format(1, 1, 8000, 8).Bytes()},
        {"not RIFF", WavImage().Format(1, 1, 8000, 8).Data(4).Bytes("RIFX")},
        {"not WAVE", WavImage().Format(1, 1, 8000, 8).Data(4).Bytes("RIFF", "AVI ")},
        {"24-bit samples", WavImage().Format(1, 1, 8000, 24).Data(6).Bytes()},
        {"three channels", WavImage().Format(1, 3, 8000, 8).Data(6).Bytes()},
        {"odd 16-bit size", WavImage().Format(1, 1, 8000, 16).Data(5).Bytes()},
        {"empty data", WavImage().Format(1, 1, 8000, 16).Data(0).Bytes()},
        {"header only", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Load(c.image), 0u);
    }
    // A refused image leaves no buffer behind, even when it got as far as generating one.
    ALuint b = 0;
    alGenBuffers(1, &b);
    // A value above 1 shows that some refused load had already taken a name; without that the loop
    // below would check nothing.
    EXPECT_GT(b, 1u);
    for (ALuint n = 1; n < b; ++n) EXPECT_FALSE(alIsBuffer(n)) << n;
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALWav, PendingErrorNeitherFailsALoadNorIsLost)
{
    ALuint s = NewSource();
    // A negative gain is invalid and leaves an error pending. The load must neither take it for
    // its own failure nor clear it.
    alSourcef(s, AL_GAIN, -1.0f);
    ALuint b = Load(WavImage().Format(1, 1, 8000, 16).Data(8).Bytes());
    EXPECT_NE(b, 0u);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(ALWav, PcmFormatsByChannelsAndBits)
{
    const uint8_t samples[16] = {};
    struct Case {
        int channels, bits;
        bool accepted;
    } cases[] = {{1, 8, true}, {1, 16, true}, {2, 8, true}, {2, 16, true}, {1, 32, false}, {4, 16, false}, {0, 8, false}};
    for (const Case& c : cases) {
        // 16 bytes are whole frames in each accepted format, so only channels and bits decide. The
        // fractional rate is cut, not rounded, to 22050.
        ALuint b = alCreateBufferFromPCM(samples, 16, c.channels, c.bits, 22050.9);
        EXPECT_EQ(b != 0, c.accepted) << c.channels << " channels " << c.bits << " bits";
        if (b) {
            EXPECT_EQ(BufferInt(b, AL_FREQUENCY), 22050);
            EXPECT_EQ(BufferInt(b, AL_CHANNELS), c.channels);
        }
    }
}

TEST_F(ALWav, LoadedImagePlays)
{
    std::vector<uint8_t> image = WavImage().Format(1, 1, 48000, 8).Chunk("data", {255, 0, 128}).Bytes();
    ALuint b = Load(image);
    ASSERT_NE(b, 0u);
    ALuint s = NewSource();
    // Direct output skips panning, which would otherwise scale the samples by 0.7071.
    alSourcei(s, AL_SOURCE_DIRECT, 1);
    alSourcei(s, AL_BUFFER, ALint(b));
    alSourcePlay(s);
    const float* out = device->RenderFloat(4);
    // Unsigned 8-bit samples are centred on 128: (255 - 128) / 128 = 0.9921875, (0 - 128) / 128 =
    // -1, and 128 is silence. Output is interleaved stereo at the image's own rate, so indices 0,
    // 2 and 4 are the left side of three successive frames.
    EXPECT_EQ(out[0], 0.9921875f);
    EXPECT_EQ(out[2], -1.0f);
    EXPECT_EQ(out[4], 0.0f);
}

}  // namespace
