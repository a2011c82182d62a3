/*
 * Checks a growable byte stream and the zlib inflater that reads from it. The tests reach straight
 * into the stream's buffer, capacity and position, so they pin down its layout and bookkeeping as
 * well as its results. Position and capacity are separate: the position may stand past the end,
 * and reads are measured against the capacity. Most tests walk a table of cases with a fresh
 * stream for each, so no case inherits state from the one before. The inflater tests share a
 * fixture that redirects the debug log, whose text tells success from failure.
 */
#include "runner/Support/Support_Stream.h"

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the full capacity, whatever the position is. A stream without a buffer gives an empty
// vector, so no pointer arithmetic is done on null.
Bytes Contents(const CStream& s)
{
    return s.m_Buffer ? Bytes(s.m_Buffer, s.m_Buffer + s.m_Capacity) : Bytes();
}

// Builds a source whose capacity is exactly the number of bytes, because a write into a
// zero-capacity stream grows it just to fit. The end-of-stream cases rely on that. With no bytes
// the write is refused and the stream stays without a buffer.
std::unique_ptr<CStream> StreamOf(const Bytes& bytes)
{
    auto s = std::make_unique<CStream>(0);
    s->WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The write left the position at the end; without the rewind the first read would find
    // nothing.
    s->m_Position = 0;
    return s;
}

Bytes LittleEndian32(uint32_t v)
{
    // Each cast keeps the low eight bits, so 0x12345678 becomes 78 56 34 12.
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Half patterned, half noise: compresses, but not to a single chunk.
Bytes SampleData(size_t size)
{
    Bytes out(size);
    // A fixed seed makes the bytes the same on every run. It must not be zero, since shifts and
    // xors of zero stay zero.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Blocks of 4096 bytes alternate, starting with the pattern: bytes 0 to 4095 repeat 0 to
        // 6, bytes 4096 to 8191 are noise. A sample of 3000 bytes is therefore all pattern.
        out[i] = (i / 4096) % 2 ? static_cast<uint8_t>(x) : static_cast<uint8_t>(i % 7);
    }
    return out;
}

Bytes Compress(const Bytes& data)
{
    // Starts as the worst-case packed size; compress replaces it with the real one, and the resize
    // below trims the vector to that.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), data.size()), Z_OK);
    out.resize(size);
    return out;
}

// Lets a unique_ptr release text handed out by ReadString and WriteToHex with MEM_FREE, the
// runner's own release call, instead of delete. A null result is fine, as unique_ptr does not call
// its deleter then.
struct FreeText {
    void operator()(char* p) const { MEM_FREE(p); }
};
using Text = std::unique_ptr<char, FreeText>;

}  // namespace

TEST(CStream, NewStreamIsEmptyAtZero)
{
    CStream sized(16);
    EXPECT_NE(sized.m_Buffer, nullptr);
    EXPECT_EQ(sized.m_Capacity, 16);
    EXPECT_EQ(sized.m_Position, 0);
    CStream empty(0);
    EXPECT_EQ(empty.m_Buffer, nullptr);
    EXPECT_EQ(empty.m_Capacity, 0);
}

TEST(CStream, WritesAreLittleEndianAndReadBack)
{
    CStream s(0);
    s.WriteInt32(0x01020304);
    s.WriteInt64(static_cast<int64_t>(0x8877665544332211ull));
    s.WriteDouble(-2.5);
    s.WriteInt32(-1);
    const int64_t written = s.m_Position;
    // 4 + 8 + 8 + 4 bytes. The test stops here on a mismatch, because the next line reads twelve
    // bytes straight from the buffer.
    ASSERT_EQ(written, 24);
    const Bytes head(s.m_Buffer, s.m_Buffer + 12);
    EXPECT_EQ(head, (Bytes{4, 3, 2, 1, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));

    s.Seek(0, 0);
    EXPECT_EQ(s.ReadInt32(), 0x01020304);
    EXPECT_EQ(s.ReadInt64(), static_cast<int64_t>(0x8877665544332211ull));
    EXPECT_EQ(s.ReadDouble(), -2.5);
    EXPECT_EQ(s.ReadInt32(), -1);
    EXPECT_EQ(s.m_Position, written);
}

// A number is read whole or not at all. At position 5 of 8 an Int32 finds three bytes, answers 0
// and leaves the position at 5, so a caller cannot tell a short read from a stored zero by the
// value alone.
TEST(CStream, ShortReadsAnswerZeroAndKeepThePosition)
{
    enum Kind { Int32, Int64, Double };
    const struct {
        Kind kind;
        int64_t position;
    } cases[] = {
        {Int32, 5}, {Int64, 1}, {Double, 1},  // three or seven bytes left
        {Int32, 8}, {Int64, 8}, {Double, 8},  // at the end
        {Int32, 12}, {Int64, 40},             // past the end
    };
    for (const auto& c : cases) {
        auto s = StreamOf({1, 2, 3, 4, 5, 6, 7, 8});
        s->m_Position = c.position;
        switch (c.kind) {
        case Int32: EXPECT_EQ(s->ReadInt32(), 0) << c.position; break;
        case Int64: EXPECT_EQ(s->ReadInt64(), 0) << c.position; break;
        case Double: EXPECT_EQ(s->ReadDouble(), 0.0) << c.position; break;
        }
        EXPECT_EQ(s->m_Position, c.position) << "kind " << c.kind;
    }
}

// Unlike the number reads, a byte read takes what it can get: after two of five bytes, a request
// for 8 delivers 3. A zero or negative count or a null target answers 0 and does not move the
// position.
TEST(CStream, ReadBytesClipsToWhatIsLeft)
{
    auto s = StreamOf({1, 2, 3, 4, 5});
    uint8_t out[8] = {};
    EXPECT_EQ(s->ReadBytes(out, 2), 2);
    EXPECT_EQ(s->ReadBytes(out, 0), 0);
    EXPECT_EQ(s->ReadBytes(out, -3), 0);
    EXPECT_EQ(s->ReadBytes(nullptr, 2), 0);
    EXPECT_EQ(s->m_Position, 2);
    EXPECT_EQ(s->ReadBytes(out, 8), 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{3, 4, 5}));
    EXPECT_EQ(s->ReadBytes(out, 8), 0);
    EXPECT_EQ(s->m_Position, 5);
}

// A string is a 32-bit length followed by its bytes, with the length clipped to what is left: 10
// with three bytes remaining gives "abc" and ends at 4 + 3 = 7. A negative length also takes the
// rest. Zero gives null, whereas a cut-off length word gives an empty string and consumes the
// leftover bytes.
TEST(CStream, ReadString)
{
    const struct {
        const char* what;
        Bytes bytes;
        const char* text;  // null: no text
        int64_t position;
    } cases[] = {
        {"whole", Concat({LittleEndian32(3), {'a', 'b', 'c', 'd'}}), "abc", 7},
        {"zero length", Concat({LittleEndian32(0), {'a'}}), nullptr, 4},
        {"empty stream", {}, nullptr, 0},
        {"length past the end", Concat({LittleEndian32(10), {'a', 'b', 'c'}}), "abc", 7},
        {"huge length", Concat({LittleEndian32(0x7FFFFFFF), {'x', 'y'}}), "xy", 6},
        {"negative length", Concat({LittleEndian32(0xFFFFFFFF), {'x', 'y'}}), "xy", 6},
        {"partial length word", {2, 0}, "", 2},
    };
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        Text text(s->ReadString());
        if (c.text) {
            ASSERT_NE(text, nullptr) << c.what;
            EXPECT_STREQ(text.get(), c.text) << c.what;
        } else {
            EXPECT_EQ(text, nullptr) << c.what;
        }
        EXPECT_EQ(s->m_Position, c.position) << c.what;
    }
}

// Null and "" both write just a zero length, so ReadString gives null back for either. No
// terminator is stored: "hi" takes 4 + 2 bytes.
TEST(CStream, WriteString)
{
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {nullptr, {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"hi", {2, 0, 0, 0, 'h', 'i'}},
    };
    for (const auto& c : cases) {
        CStream s(0);
        s.WriteString(c.text);
        ASSERT_EQ(s.m_Position, static_cast<int64_t>(c.bytes.size()));
        // Compared up to the position, not the capacity, since growth by doubling can leave spare
        // bytes behind the text.
        EXPECT_EQ(Bytes(s.m_Buffer, s.m_Buffer + s.m_Position), c.bytes);
    }
    CStream s(0);
    s.WriteString("round trip");
    s.Seek(0, 0);
    Text back(s.ReadString());
    EXPECT_STREQ(back.get(), "round trip");
}

// The new capacity is the larger of twice the old one and position + count. Capacity 4 at position
// 4 needs 5 and gets 8; capacity 4 at position 0 with ten bytes gets 10.
TEST(CStream, WritesGrowTheCapacity)
{
    const struct {
        int64_t capacity;
        int64_t position;
        int64_t count;
        int64_t grown;
    } cases[] = {
        {4, 4, 1, 8},    // doubles
        {4, 0, 10, 10},  // or grows to fit
        {0, 0, 4, 4},
        {16, 2, 14, 16},  // fits: unchanged
        {8, 20, 2, 22},   // written after a seek past the end
    };
    const Bytes source = SampleData(32);
    for (const auto& c : cases) {
        CStream s(c.capacity);
        s.m_Position = c.position;
        EXPECT_EQ(s.WriteBytes(source.data(), c.count), c.count);
        EXPECT_EQ(s.m_Capacity, c.grown) << c.capacity << " " << c.position << " " << c.count;
        EXPECT_EQ(s.m_Position, c.position + c.count);
        EXPECT_EQ(Bytes(s.m_Buffer + c.position, s.m_Buffer + c.position + c.count),
                  Bytes(source.begin(), source.begin() + c.count));
        // Bytes skipped between the old end and the write must read as zero. Just the {8, 20, 2}
        // case has such a gap, bytes 8 to 19; for the others the loop does not run.
        for (int64_t i = std::min(c.capacity, c.position); i < c.position; ++i) EXPECT_EQ(s.m_Buffer[i], 0) << i;
    }
}

TEST(CStream, WriteBytesRefusesNothingToWrite)
{
    CStream s(4);
    const uint8_t b[2] = {1, 2};
    EXPECT_EQ(s.WriteBytes(b, 0), 0);
    EXPECT_EQ(s.WriteBytes(b, -1), 0);
    EXPECT_EQ(s.WriteBytes(nullptr, 2), 0);
    EXPECT_EQ(s.m_Position, 0);
    EXPECT_EQ(s.m_Capacity, 4);
}

// m_NotOwned marks a buffer that belongs to someone else. When the stream needs other storage it
// must take its own and leave the old bytes alone. Each inner scope ends before the comparison, so
// the stream's destructor is covered too.
TEST(CStream, ForeignBytesAreNeverReallocatedOrFreed)
{
    Bytes foreign = {1, 2, 3, 4};
    const Bytes original = foreign;
    {
        CStream s(0);
        s.m_NotOwned = true;
        s.m_Buffer = foreign.data();
        s.m_Capacity = 4;
        s.m_Position = 2;
        const uint8_t more[4] = {9, 9, 9, 9};
        // Position 2 plus four bytes needs 6, more than the foreign 4, so the write moves to an
        // owned copy and clears the flag.
        EXPECT_EQ(s.WriteBytes(more, 4), 4);
        EXPECT_FALSE(s.m_NotOwned);
        EXPECT_NE(s.m_Buffer, foreign.data());
        EXPECT_EQ(Bytes(s.m_Buffer, s.m_Buffer + 6), (Bytes{1, 2, 9, 9, 9, 9}));
    }
    EXPECT_EQ(foreign, original);
    {
        CStream s(0);
        s.m_NotOwned = true;
        s.m_Buffer = foreign.data();
        s.m_Capacity = 4;
        s.ReadFromHex("AB");
        EXPECT_EQ(Contents(s), Bytes{0xAB});
    }
    EXPECT_EQ(foreign, original);
}

// Origin 0 counts from the start, 1 from the position and 2 from the capacity, so offset 3 from
// the end of 16 gives 19, which is allowed. A target below zero or an unknown origin leaves the
// position as it was and answers it.
TEST(CStream, Seek)
{
    const struct {
        int64_t capacity;
        int64_t position;
        int64_t offset;
        int origin;
        int32_t expected;
    } cases[] = {
        {16, 10, -4, 1, 6},
        {16, 0, 3, 2, 19},
        {16, 10, 5, 0, 5},
        {16, 10, -16, 2, 0},
        {16, 10, 7, 3, 10},    // unknown origin
        {16, 10, -1, 0, 10},   // before the start: refused
        {16, 10, -11, 1, 10},
        {16, 10, -17, 2, 10},
        {16, 0, 0x100000005LL, 0, 5},  // answers the low 32 bits
    };
    for (const auto& c : cases) {
        CStream s(c.capacity);
        s.m_Position = c.position;
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << "," << c.origin;
        EXPECT_GE(s.m_Position, 0);
    }
}

// Digits are taken in pairs, in either case, up to the first pair that is not all hex: "0aFfz1"
// stops at "z1", and the odd last digit of "DeadBEEF7" is dropped.
TEST(CStream, ReadFromHex)
{
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"0aFfz1", {0x0A, 0xFF}},
        {"0", {}},
        {"", {}},
        {nullptr, {}},
        {"0g12", {}},
        {"00ab12", {0x00, 0xAB, 0x12}},
        {"DeadBEEF7", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"12 34", {0x12}},
    };
    for (const auto& c : cases) {
        CStream s(8);
        // Old content and a moved position, to show that parsing replaces the buffer and rewinds
        // even when no byte results.
        s.WriteInt32(0x55555555);
        s.ReadFromHex(c.text);
        EXPECT_EQ(Contents(s), c.bytes) << (c.text ? c.text : "(null)");
        EXPECT_EQ(s.m_Capacity, static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(s.m_Position, 0);
    }
}

TEST(CStream, WriteToHex)
{
    CStream s(0);
    char* nothing = nullptr;
    // An empty stream answers 0 and leaves the caller's pointer null, so there is no text to free.
    EXPECT_EQ(s.WriteToHex(&nothing), 0);
    EXPECT_EQ(nothing, nullptr);

    const uint8_t b[2] = {0x00, 0xAB};
    s.WriteBytes(b, 2);
    char* raw = nullptr;
    EXPECT_EQ(s.WriteToHex(&raw), 4);
    Text text(raw);
    EXPECT_STREQ(text.get(), "00AB");

    // Only the bytes before the position count, even past the end.
    s.Seek(6, 0);
    char* clipped = nullptr;
    // Position 6 is clipped to the capacity of 2, giving four digits. The count leaves out the
    // terminator.
    EXPECT_EQ(s.WriteToHex(&clipped), 2 * s.m_Capacity);
    Text clippedText(clipped);
    EXPECT_EQ(std::strlen(clipped), static_cast<size_t>(2 * s.m_Capacity));
}

TEST(CStream, HexRoundTrip)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    CStream out(0);
    out.WriteBytes(all.data(), 256);
    char* raw = nullptr;
    ASSERT_EQ(out.WriteToHex(&raw), 512);
    Text text(raw);
    CStream in(0);
    in.ReadFromHex(text.get());
    EXPECT_EQ(Contents(in), all);
}

// Puts a capturing console in place of the global debug log for one test. The old pointer must
// come back in TearDown, because log dies with the fixture and the global would be left pointing
// at it.
class ZDecompress : public testing::Test {
protected:
    void SetUp() override
    {
        saved = g_DebugLog;
        g_DebugLog = &log;
    }
    void TearDown() override { g_DebugLog = saved; }

    // The caller owns the stream that comes back; wrapping it at once frees it even when an
    // assertion ends the test early.
    static std::unique_ptr<CStream> Inflate(CStream& source) { return std::unique_ptr<CStream>(ZDecompressStream(&source)); }

    CaptureConsole log;
    tagIConsole* saved = nullptr;
};

TEST_F(ZDecompress, InflatesTheBlockAfterItsLength)
{
    const Bytes data = SampleData(100000);  // several output and input chunks
    const Bytes packed = Compress(data);
    ASSERT_GT(packed.size(), 16384u);
    auto source = StreamOf(Concat({{0xEE, 0xEE}, LittleEndian32(static_cast<uint32_t>(packed.size())), packed,
                                   LittleEndian32(0x12345678)}));
    source->m_Position = 2;

    auto out = Inflate(*source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_Position, 0);
    // The result may have spare capacity after the data, so only the first data.size() bytes are
    // compared.
    ASSERT_GE(out->m_Capacity, static_cast<int64_t>(data.size()));
    EXPECT_EQ(Bytes(out->m_Buffer, out->m_Buffer + data.size()), data);
    // Two leading bytes, the length word and the block: the position stops right behind them, so
    // the next value can be read.
    EXPECT_EQ(source->m_Position, static_cast<int64_t>(2 + 4 + packed.size()));
    EXPECT_EQ(source->ReadInt32(), 0x12345678);
    EXPECT_EQ(log.text, "ZDecompressStream " + std::to_string(packed.size()) + "\nDone ZDecompressStream\n");
}

TEST_F(ZDecompress, EmptyBlockGivesEmptyStream)
{
    // Packing no data still yields a valid zlib stream, so the answer is an empty stream and not
    // the null that means failure.
    const Bytes packed = Compress({});
    auto source = StreamOf(Concat({LittleEndian32(static_cast<uint32_t>(packed.size())), packed}));
    auto out = Inflate(*source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_Position, 0);
    EXPECT_EQ(out->m_Capacity, 0);
}

TEST_F(ZDecompress, LengthPastTheEndReadsWhatIsThere)
{
    const Bytes data = SampleData(3000);
    const Bytes packed = Compress(data);
    auto source = StreamOf(Concat({LittleEndian32(0x7FFFFFFF), packed}));
    auto out = Inflate(*source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(out->m_Buffer, out->m_Buffer + data.size()), data);
    EXPECT_EQ(source->m_Position, source->m_Capacity);
}

// A length word of 0 (or none left to read) inflates the whole source from its first byte.
TEST_F(ZDecompress, NoLengthInflatesTheWholeSource)
{
    const Bytes data = SampleData(5000);
    const Bytes packed = Compress(data);
    // With nothing or just two bytes left, the length read comes up short and answers 0, which
    // selects the whole source.
    for (int64_t position : {static_cast<int64_t>(packed.size()), static_cast<int64_t>(packed.size()) - 2}) {
        auto source = StreamOf(packed);
        source->m_Position = position;
        log.text.clear();
        auto out = Inflate(*source);
        ASSERT_NE(out, nullptr) << position;
        EXPECT_EQ(Bytes(out->m_Buffer, out->m_Buffer + data.size()), data);
        EXPECT_EQ(source->m_Position, source->m_Capacity);
        EXPECT_EQ(log.text, "ZDecompressStream 0\nDone ZDecompressStream\n");
    }

    // With a zero length word the word itself is part of the input, which then is no zlib stream.
    auto source = StreamOf(Concat({LittleEndian32(0), packed}));
    log.text.clear();
    EXPECT_EQ(Inflate(*source), nullptr);
    EXPECT_EQ(source->m_Position, source->m_Capacity);
    EXPECT_EQ(log.text, "ZDecompressStream 0\n");
}

// Null is the single sign of failure, and the log then lacks its "Done" line. The truncated case
// states half the packed size, so the inflater must stop there although the remaining bytes
// follow.
TEST_F(ZDecompress, FailuresAnswerNull)
{
    const Bytes packed = Compress(SampleData(40000));
    Bytes corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    corrupt[corrupt.size() / 2 + 1] ^= 0x5A;

    Bytes withDictionary(256);
    {
        const char dictionary[] = "prismvale dictionary";
        z_stream zs{};
        ASSERT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
        // Has to come after deflateInit and before the first deflate. The packed stream then asks
        // for this dictionary, which the inflater is not given.
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary);
        Bytes input(100, 'p');
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(input.size());
        zs.next_out = withDictionary.data();
        zs.avail_out = static_cast<uInt>(withDictionary.size());
        // Finishing in one call works because 256 bytes hold the packed form of a hundred equal
        // letters with room to spare.
        ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        withDictionary.resize(zs.total_out);
        deflateEnd(&zs);
    }

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"garbage", Concat({LittleEndian32(64), Bytes(64, 0xA5)})},
        {"garbage without length", Bytes(20000, 0x5C)},
        {"truncated", Concat({LittleEndian32(static_cast<uint32_t>(packed.size() / 2)), packed})},
        {"corrupt", Concat({LittleEndian32(static_cast<uint32_t>(corrupt.size())), corrupt})},
        {"preset dictionary", Concat({LittleEndian32(static_cast<uint32_t>(withDictionary.size())), withDictionary})},
        {"length only", LittleEndian32(100)},
        {"empty source", {}},
    };
    for (const auto& c : cases) {
        auto source = StreamOf(c.bytes);
        log.text.clear();
        EXPECT_EQ(Inflate(*source), nullptr) << c.what;
        EXPECT_EQ(log.text.find("Done"), std::string::npos) << c.what;
    }
    EXPECT_EQ(ZDecompressStream(nullptr), nullptr);
}
