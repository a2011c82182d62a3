/*
 * Checks the buffer operations that take a range: save, load, Base64, compress and copy, along
 * with decompression. Tests fill a buffer through Put, run the operation, and compare the result
 * as text, hex or raw bytes. A count of -1 means up to the end, and for a source buffer that is
 * the end of its used bytes, not its size. Compression tests pass the stream through Compressed
 * into a second buffer and read it back with Inflated. The decompression limit outlives a single
 * test, so the fixture restores it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/Buffer/BufferTestUtil.h"

namespace {

class BufferRangeTest : public SandboxFixture {
protected:
    void TearDown() override
    {
        Buffer_SetDecompressLimit(m_limit);
        SandboxFixture::TearDown();
    }

    static void Put(IBuffer& b, const Bytes& bytes) { b.Write(bytes.data(), 1, static_cast<int32_t>(bytes.size())); }

    // The mt19937 sequence is fixed by the C++ standard, so a seed gives the same bytes on each
    // platform. Bytes this random hardly compress, which keeps a large stream about as long as its
    // input.
    static Bytes Random(size_t n, uint32_t seed)
    {
        std::mt19937 random(seed);
        Bytes out(n);
        for (uint8_t& b : out) b = static_cast<uint8_t>(random());
        return out;
    }

    // A buffer of the stream a compression made, holding it as buffer_compress does.
    static Buffer_Standard* Compressed(IBuffer& source, int32_t offset = 0, int32_t count = -1)
    {
        int32_t size = 0;
        uint8_t* stream = source.Compress(offset, count, &size);
        if (!stream) return nullptr;
        auto* b = new Buffer_Standard(stream, size, BUFFER_GROW, 1, true);
        // Decompress reads the used bytes, so they must cover the whole stream. The caller deletes
        // the returned buffer.
        b->SetUsedSize(size);
        return b;
    }

    static Bytes Inflated(IBuffer& b)
    {
        int32_t size = -1;
        uint8_t* bytes = b.Decompress(&size);
        EXPECT_NE(bytes, nullptr);
        // EXPECT_NE does not stop the function, so a null result has to give an empty range here;
        // size is then ignored.
        Bytes out(bytes, bytes + (bytes ? size : 0));
        MEM_FREE(bytes);
        return out;
    }

private:
    // Read when the fixture is constructed, before the test body can change the limit, so TearDown
    // restores the value the test started with.
    size_t m_limit = Buffer_GetDecompressLimit();
};

TEST_F(BufferRangeTest, SaveWritesTheUsedBytesOfTheRange)
{
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    Put(b, {'a', 'b', 'c'});
    EXPECT_TRUE(b.Save("out/all.bin", 0, -1));
    EXPECT_TRUE(b.Save("out/one.bin", 1, 1));
    EXPECT_EQ(Read(save + "/out/all.bin"), "abc");
    EXPECT_EQ(Read(save + "/out/one.bin"), "b");
    Buffer_Standard unused(8, BUFFER_FIXED, 1);
    EXPECT_TRUE(unused.Save("empty.bin", 0, -1));
    EXPECT_EQ(Read(save + "/empty.bin"), "");
    EXPECT_FALSE(b.Save((outside + "/x.bin").c_str(), 0, -1));
    EXPECT_FALSE(Exists(outside + "/x.bin"));
}

TEST_F(BufferRangeTest, LoadTakesTheSaveAreaFirstThenTheProgramFolder)
{
    Write(program + "/f.bin", "PROG");
    Write(save + "/f.bin", "SAVE");
    Buffer_Standard fromSave;
    EXPECT_EQ(fromSave.Load("f.bin", 0, -1, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromSave.Data()), 4), "SAVE");
    EXPECT_EQ(fromSave.UsedSize(), 4);

    std::filesystem::remove(save + "/f.bin");
    Buffer_Standard fromProgram;
    EXPECT_EQ(fromProgram.Load("f.bin", 0, -1, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromProgram.Data()), 4), "PROG");

    Buffer_Standard none;
    EXPECT_EQ(none.Load("missing.bin", 0, -1, 0), 0);
    Write(program + "/http:/x", "web");
    EXPECT_EQ(none.Load("http://x", 0, -1, 0), 0);
    EXPECT_EQ(none.Load("https://example.org/f.bin", 0, -1, 0), 0);
    EXPECT_EQ(none.Size(), 0);
}

TEST_F(BufferRangeTest, LoadPartialByKind)
{
    Write(program + "/digits.txt", "0123456789");
    struct Case {
        int32_t kind, size, sourceOffset, sourceCount, destinationOffset;
        const char* bytes;
    };
    // Expected bytes are ASCII digits in hex, 0 being 30. In the wrap case digits 0 to 5 go to
    // bytes 3, 0, 1, 2, 3, 0, so 4 replaces 0 at byte 3 and 5 replaces 1 at byte 0, leaving 5234.
    const Case cases[] = {
        {BUFFER_GROW, 0, 2, 3, 1, "00323334"},    // grown to the end of the copy
        {BUFFER_FIXED, 4, -5, -1, 2, "00003031"},  // clamped source, clipped at the end
        {BUFFER_FIXED, 4, 0, -1, 4, "00000000"},   // nothing fits
        {BUFFER_FIXED, 4, 20, 3, 0, "39000000"},   // the offset clamps to the last byte
        {BUFFER_WRAP, 4, 0, 6, 3, "35323334"},     // wraps round twice over byte 3
        {BUFFER_FIXED, 0, 0, -1, 0, ""},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        EXPECT_EQ(b.Load("digits.txt", c.sourceOffset, c.sourceCount, c.destinationOffset), 1);
        EXPECT_EQ(Hex(BytesOf(b)), c.bytes) << c.kind << " " << c.sourceOffset;
    }
}

TEST_F(BufferRangeTest, Base64RoundTrip)
{
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    Put(b, {'h', 'e', 'l', 'l', 'o'});
    Value text;
    b.Base64Encode(&text.v, 0, -1);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&text.v), "aGVsbG8=");
    b.Base64Encode(&text.v, 1, 2);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&text.v), "ZWw=");

    Buffer_Standard grow;
    EXPECT_EQ(grow.Base64Decode("aGVsbG8=", 0, -1), 1);
    EXPECT_EQ(Hex(BytesOf(grow)), "68656c6c6f");
    EXPECT_EQ(grow.Position(), 0);
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    EXPECT_EQ(fixed.Base64Decode("aGVsbG8=", 2, -1), 1);
    EXPECT_EQ(Hex(BytesOf(fixed)), "00006865");
    for (const char* nothing : {"", "!!!!", "=abc"}) EXPECT_EQ(grow.Base64Decode(nothing, 0, -1), 0) << nothing;
}

TEST_F(BufferRangeTest, CompressRoundTrips)
{
    for (size_t n : {size_t(1), size_t(57), size_t(200), size_t(100000)}) {
        Buffer_Standard b(0, BUFFER_GROW, 1);
        const Bytes data = Random(n, static_cast<uint32_t>(n));
        Put(b, data);
        Buffer_Standard* stream = Compressed(b);
        ASSERT_NE(stream, nullptr) << n;
        EXPECT_EQ(Inflated(*stream), data) << n;
        delete stream;
    }
    // A range of the used bytes only.
    Buffer_Standard b(16, BUFFER_FIXED, 1);
    Put(b, {1, 2, 3, 4, 5});
    // Offset 3 of five used bytes leaves two, so the count of 100 is cut to 2 and the buffer size
    // of 16 plays no part.
    Buffer_Standard* stream = Compressed(b, 3, 100);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Inflated(*stream), (Bytes{4, 5}));
    delete stream;
    // Starts at 7 so that the 0 below proves Compress wrote it, even though an unused buffer gives
    // no stream.
    int32_t size = 7;
    EXPECT_EQ(Buffer_Standard(16, BUFFER_FIXED, 1).Compress(0, -1, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(BufferRangeTest, DecompressFailuresAreLoggedAndGiveNothing)
{
    Buffer_Standard big(0, BUFFER_GROW, 1);
    Put(big, Random(100000, 7));
    Buffer_Standard* stream = Compressed(big);
    ASSERT_NE(stream, nullptr);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* log;
    };
    // A zlib header read as a big-endian 16-bit number must be a multiple of 31. The letters n and
    // o give 0x6E6F, or 28271, which leaves 30, hence the header error.
    const Case cases[] = {
        {"not a stream", Bytes{'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'}, "inflate failed with error:-3 incorrect header check\n"},
        // The input ends before the stream does: no output would ever come, so it must not
        // keep growing the output.
        {"truncated", Bytes(stream->Data(), stream->Data() + stream->UsedSize() / 2), "inflate failed with error:-5 \n"},
        {"empty", Bytes{}, "inflate failed with error:-5 \n"},
    };
    for (const Case& c : cases) {
        log.text.clear();
        Buffer_Standard b(0, BUFFER_GROW, 1);
        Put(b, c.bytes);
        int32_t size = 7;
        EXPECT_EQ(b.Decompress(&size), nullptr) << c.name;
        EXPECT_EQ(size, 0);
        EXPECT_EQ(log.text, c.log) << c.name;
    }
    delete stream;
}

TEST_F(BufferRangeTest, ADecompressionBombStopsAtTheLimit)
{
    Buffer_Standard zeros(8 << 20, BUFFER_FIXED, 1);
    // Nothing was written to this buffer, so its used size is raised by hand; otherwise there
    // would be no bytes to compress.
    zeros.SetUsedSize(zeros.Size());
    Buffer_Standard* stream = Compressed(zeros);
    ASSERT_NE(stream, nullptr);
    EXPECT_LT(stream->Size(), 16384);

    Buffer_SetDecompressLimit(1 << 20);
    int32_t size = 7;
    EXPECT_EQ(stream->Decompress(&size), nullptr);
    EXPECT_EQ(log.text, "inflate failed with error:-4 output limit reached\n");

    // Under a limit that holds it, the same stream inflates whole.
    Buffer_SetDecompressLimit(16 << 20);
    EXPECT_EQ(Inflated(*stream).size(), size_t(8) << 20);
    delete stream;
}

TEST_F(BufferRangeTest, CopyToAnotherBufferAndWithinOne)
{
    Buffer_Standard source(6, BUFFER_FIXED, 1);
    Put(source, {1, 2, 3, 4, 5, 6});
    Buffer_Standard grow(0, BUFFER_GROW, 1);
    source.CopyTo(2, 3, &grow, 1);
    EXPECT_EQ(Hex(BytesOf(grow)), "00030405");
    EXPECT_EQ(grow.UsedSize(), 4);

    // Overlapping ranges of one buffer copy as if through a separate copy.
    source.CopyTo(0, 4, &source, 2);
    // Copying forward byte by byte in place would read bytes already replaced and give
    // 010201020102.
    EXPECT_EQ(Hex(BytesOf(source)), "010201020304");
    Buffer_Standard wrapSource(4, BUFFER_WRAP, 1);
    Put(wrapSource, {1, 2, 3, 4});
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    // Reading from byte 3 takes the 4, then wraps to byte 0 for the 1.
    wrapSource.CopyTo(3, 2, &fixed, 0);
    EXPECT_EQ(Hex(BytesOf(fixed)), "04010000");
}

}  // namespace
