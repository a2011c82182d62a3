/*
 * Checks the in-memory buffer classes directly, without going through the built-ins that scripts
 * call. Typed writes pass through the small helpers, which wrap a C++ value as a runtime value for
 * WriteValue; the results are then compared as status codes, position, size, used size and a hex
 * dump of the bytes. The four kinds differ mainly at the end of the data: fixed buffers refuse or
 * clip, grow buffers enlarge on writes, wrap buffers fold back to byte 0, and fast buffers take
 * single bytes only. No buffer is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "runner/Base/Crc32.h"
#include "tests/Buffer/BufferTestUtil.h"

namespace {

// The number is handed over as a real whatever the target type, so each typed write also exercises
// the conversion from double. The result is the status of WriteValue: 0 on success, a negative
// code on failure.
int32_t Write(IBuffer& b, int32_t type, double x)
{
    Value v = NumValue(x);
    return b.WriteValue(type, &v.v);
}

int32_t WriteText(IBuffer& b, int32_t type, const char* text)
{
    Value v(text);
    return b.WriteValue(type, &v.v);
}

// Writes straight to the memory, so position and used size stay as they were. Tests use a non-zero
// pattern to tell bytes the buffer code cleared from bytes it left alone.
void FillWith(IBuffer& b, uint8_t byte) { std::memset(b.Data(), byte, static_cast<size_t>(b.Size())); }

TEST(BufferTyped, GrowBufferDoublesFromFourAndFollowsUsedSize)
{
    Buffer_Standard b(0, BUFFER_GROW, 1);
    // The first write into an empty buffer makes 4 bytes. The U8 needs a fifth, so the size
    // doubles to 8; the F64 then ends at 5 + 8 = 13, which takes one more doubling to 16. Size is
    // therefore the room made, and UsedSize the end of what was written.
    EXPECT_EQ(Write(b, BUFFER_U32, 7), 0);
    EXPECT_EQ(b.Size(), 4);
    EXPECT_EQ(b.UsedSize(), 4);
    EXPECT_EQ(Write(b, BUFFER_U8, 1), 0);
    EXPECT_EQ(b.Size(), 8);
    EXPECT_EQ(b.Position(), 5);
    EXPECT_EQ(b.UsedSize(), 5);
    EXPECT_EQ(Write(b, BUFFER_F64, 1.5), 0);
    EXPECT_EQ(b.Size(), 16);
    EXPECT_EQ(b.UsedSize(), 13);
    // The bytes the buffer grew by read as zero.
    EXPECT_EQ(Hex(Bytes(b.Data() + 13, b.Data() + 16)), "000000");
}

TEST(BufferTyped, AlignmentPutsAU32AfterAU8AtByteFour)
{
    Buffer_Standard b(16, BUFFER_FIXED, 4);
    // With 0xEE underneath, the dump shows that a typed write skips the alignment gap without
    // clearing it: bytes 1 to 3 stay ee. Fill behaves differently and zeroes its gaps.
    FillWith(b, 0xEE);
    EXPECT_EQ(Write(b, BUFFER_U8, 1), 0);
    EXPECT_EQ(Write(b, BUFFER_U32, 0x11223344), 0);
    EXPECT_EQ(Hex(BytesOf(b, 8)), "01eeeeee44332211");
    EXPECT_EQ(b.Position(), 8);
    // Reads align the same way.
    b.Seek(0, 0);
    Value out;
    EXPECT_EQ(b.ReadValue(BUFFER_U8, &out.v), 0);
    EXPECT_EQ(b.ReadValue(BUFFER_U32, &out.v), 0);
    EXPECT_EQ(NumberOf(out.v), 0x11223344);
}

TEST(BufferTyped, WrapBufferPutsTheThirdU32OverTheFirst)
{
    Buffer_Standard b(8, BUFFER_WRAP, 4);
    // Two values fill the 8 bytes exactly, so the third starts again at byte 0 and leaves the
    // position at 4. The used size stays at 8, because wrapping round does not shrink what has
    // been written.
    for (double x : {1.0, 2.0, 3.0}) EXPECT_EQ(Write(b, BUFFER_U32, x), 0);
    EXPECT_EQ(Hex(BytesOf(b)), "0300000002000000");
    EXPECT_EQ(b.Position(), 4);
    EXPECT_EQ(b.UsedSize(), 8);
}

TEST(BufferTyped, WrapShiftsTheAlignmentGridWhenTheSizeIsNoMultipleOfIt)
{
    Buffer_Standard b(6, BUFFER_WRAP, 4);
    FillWith(b, 0xEE);
    EXPECT_EQ(Write(b, BUFFER_U32, 0x11111111), 0);
    // Starts at 4, runs over the end into bytes 0 and 1.
    EXPECT_EQ(Write(b, BUFFER_U32, 0x22222222), 0);
    EXPECT_EQ(b.Position(), 2);
    // The second value ends at running position 8, which folds to 2. The size 6 is 2 more than a
    // multiple of 4, so the grid moves by 2 on this lap. Aligning the bare position would move the
    // next write from 2 to 4 and leave 1111 in bytes 2 and 3.
    EXPECT_EQ(b.WrapOffset(), 2);
    // Position 2 plus the offset 2 is already on the grid.
    EXPECT_EQ(Write(b, BUFFER_U32, 0x33333333), 0);
    EXPECT_EQ(Hex(BytesOf(b)), "222233333333");
}

TEST(BufferTyped, ReadsPastTheEndFail)
{
    struct Case {
        int32_t kind, size, position, type;
    };
    const Case cases[] = {
        {BUFFER_FIXED, 10, 9, BUFFER_U16},  // one byte short
        {BUFFER_FIXED, 10, 10, BUFFER_U8},  // at the end
        {BUFFER_GROW, 4, 2, BUFFER_F64},    // grow buffers do not grow on reads
        {BUFFER_VBUFFER, 4, 4, BUFFER_STRING},
        {BUFFER_WRAP, 0, 0, BUFFER_U8},  // nothing to fold
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        b.Seek(0, c.position);
        // The 99 is there to be overwritten: a read past the end must store -3 in the out value as
        // well as return -1, so a caller who ignores the status can still tell.
        Value out(RValue_Real(99));
        EXPECT_EQ(b.ReadValue(c.type, &out.v), -1) << c.kind << " " << c.type;
        EXPECT_EQ(out.v.val, -3.0);
    }
    // A bad type fails without the past-the-end mark.
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    Value out;
    EXPECT_EQ(b.ReadValue(14, &out.v), -1);
    EXPECT_EQ(out.v.val, 0.0);
}

TEST(BufferTyped, WritesWithoutRoomFail)
{
    Buffer_Standard fixed(3, BUFFER_FIXED, 1);
    EXPECT_EQ(Write(fixed, BUFFER_U32, 1), -2);
    // A refused write has no partial effect: three of the four bytes would have fitted, yet
    // position and used size stay at 0.
    EXPECT_EQ(fixed.Position(), 0);
    EXPECT_EQ(fixed.UsedSize(), 0);
    Buffer_Standard wrap(0, BUFFER_WRAP, 1);
    EXPECT_EQ(Write(wrap, BUFFER_U8, 1), -2);
    Buffer_Standard grow(4, BUFFER_GROW, 1);
    // The grow buffer has room, so the failure comes from the type numbers alone. Lack of room
    // answers -2, an unusable type or value -1.
    EXPECT_EQ(Write(grow, 0, 1), -1);
    EXPECT_EQ(Write(grow, 14, 1), -1);
    // A string value without text writes nothing.
    Value empty;
    RValue_InitString(&empty.v, nullptr);
    EXPECT_EQ(grow.WriteValue(BUFFER_STRING, &empty.v), -1);
    EXPECT_EQ(grow.Position(), 0);
}

TEST(BufferTyped, SeekTable)
{
    struct Case {
        int32_t kind, size, start, base, offset, expected;
    };
    // Base 0 counts from the start, 1 from the position and 2 backwards from the end, so base 2
    // with offset 3 gives 10 - 3 = 7. Outside wrap buffers, bases 0 and 1 stop at 0 but may pass
    // the end (8 + 5 = 13), while base 2 stays within 0 to 10. Base 9 is unknown and leaves the
    // position at 4. Wrap buffers fold instead: 5 - 7 = -2 becomes 8, and the large offset folds
    // to 5.
    const Case cases[] = {
        {BUFFER_FIXED, 10, 0, 2, 3, 7},    {BUFFER_FIXED, 10, 5, 1, -20, 0}, {BUFFER_FIXED, 10, 0, 0, -5, 0},
        {BUFFER_FIXED, 10, 0, 0, 25, 25},  {BUFFER_FIXED, 10, 0, 2, 20, 0},  {BUFFER_FIXED, 10, 0, 2, -4, 10},
        {BUFFER_FIXED, 10, 4, 9, 1, 4},    {BUFFER_FIXED, 10, 8, 1, 5, 13},  {BUFFER_WRAP, 10, 5, 1, 7, 2},
        {BUFFER_WRAP, 10, 5, 1, -7, 8},    {BUFFER_WRAP, 10, 5, 1, -25, 0},  {BUFFER_WRAP, 10, 5, 1, 2000000000, 5},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        b.Seek(0, c.start);
        EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.kind << " base " << c.base << " offset " << c.offset;
        EXPECT_EQ(b.Position(), c.expected);
    }
}

TEST(BufferTyped, HalfFloatConversions)
{
    struct Case {
        double value;
        uint16_t half;
    };
    // The largest finite half is 65504 and the next step would be 65536, so the midpoint 65520 is
    // the first value to become infinity. Values too small for a half keep their sign as a signed
    // zero. 1.00048828125 lies midway between 0x3C00 and 0x3C01; rounding ties to even would give
    // 0x3C00 here.
    const Case cases[] = {
        {1.0, 0x3C00},    {-2.0, 0xC000},          {0.5, 0x3800},    {65504, 0x7BFF},
        {65519, 0x7BFF},  {65520, 0x7C00},         {1e6, 0x7C00},    {-1e6, 0xFC00},
        {1e-10, 0x0000},  {-1e-10, 0x8000},        {0.0, 0x0000},    {5.960464477539063e-08, 0x0001},
        {6.103515625e-05, 0x0400},  // the smallest normal
        {1.0009765625, 0x3C01},     {1.00048828125, 0x3C01},  // a tie rounds away from zero
        {HUGE_VAL, 0x7C00},         {-HUGE_VAL, 0xFC00},      {std::numeric_limits<double>::quiet_NaN(), 0x7E00},
    };
    for (const Case& c : cases) EXPECT_EQ(Half_FromDouble(c.value), c.half) << c.value;

    EXPECT_EQ(Half_ToDouble(0x3C00), 1.0);
    EXPECT_EQ(Half_ToDouble(0x0001), std::ldexp(1.0, -24));
    EXPECT_EQ(Half_ToDouble(0x7BFF), 65504.0);
    EXPECT_EQ(Half_ToDouble(0xFC00), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(Half_ToDouble(0x7E00)));
    // Negative zero compares equal to 0.0, so only the sign bit can show that the sign survived.
    EXPECT_TRUE(std::signbit(Half_ToDouble(0x8000)));
}

TEST(BufferTyped, EveryTypeRoundTrips)
{
    struct Case {
        int32_t type;
        double value;
        const char* bytes;  // as written, little-endian
        uint32_t kind;      // as read
        double read;
    };
    // Integers that do not fit keep their low bits: 300 is 256 + 44 and is stored as 2c. A U32 is
    // read back as a 64-bit integer because 4294967295 exceeds the signed 32-bit range. The U64
    // literal is 2^53 + 1, which a double cannot hold, so it is already 2^53 before the write and
    // the expected value differs by one.
    const Case cases[] = {
        {BUFFER_U8, 300, "2c", KIND_INT32, 44},
        {BUFFER_S8, -1, "ff", KIND_INT32, -1},
        {BUFFER_U16, -1, "ffff", KIND_INT32, 65535},
        {BUFFER_S16, -32768, "0080", KIND_INT32, -32768},
        {BUFFER_U32, 4294967295.0, "ffffffff", KIND_INT64, 4294967295.0},
        {BUFFER_S32, -5, "fbffffff", KIND_INT32, -5},
        {BUFFER_F16, 1.0, "003c", KIND_NUMBER, 1.0},
        {BUFFER_F32, 0.25, "0000803e", KIND_NUMBER, 0.25},
        {BUFFER_F64, 2.5, "0000000000000440", KIND_NUMBER, 2.5},
        {BUFFER_BOOL, 0.7, "01", KIND_INT32, 1},
        {BUFFER_U64, 9007199254740993.0, "0000000000002000", KIND_INT64, 9007199254740992.0},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(0, BUFFER_GROW, 1);
        ASSERT_EQ(Write(b, c.type, c.value), 0) << c.type;
        EXPECT_EQ(Hex(BytesOf(b, b.UsedSize())), c.bytes) << c.type;
        // The buffer starts empty with alignment 1, so the used size after one write is exactly
        // the size of the type.
        EXPECT_EQ(BufferDataType_Size(c.type), b.UsedSize());
        b.Seek(0, 0);
        Value out;
        EXPECT_EQ(b.ReadValue(c.type, &out.v), 0);
        EXPECT_EQ(RValue_GetKind(&out.v), c.kind) << c.type;
        EXPECT_EQ(NumberOf(out.v), c.read) << c.type;
    }
}

TEST(BufferTyped, StringsAndTexts)
{
    Buffer_Standard b(16, BUFFER_FIXED, 1);
    FillWith(b, 'x');
    EXPECT_EQ(WriteText(b, BUFFER_STRING, "h\xC3\xA9"), 0);
    EXPECT_EQ(WriteText(b, BUFFER_TEXT, "ab"), 0);
    // The string takes its three bytes plus a zero, the text only its two characters. Byte 6 still
    // holds the filler 78, which shows that no terminator follows a text.
    EXPECT_EQ(Hex(BytesOf(b, 7)), "68c3a900616278");
    EXPECT_EQ(b.Position(), 6);
    EXPECT_EQ(b.UsedSize(), 6);

    b.Seek(0, 0);
    Value out;
    EXPECT_EQ(b.ReadValue(BUFFER_STRING, &out.v), 0);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&out.v), "h\xC3\xA9");
    // A text read runs to the next zero byte or to the end, and steps over one more byte.
    EXPECT_EQ(b.ReadValue(BUFFER_TEXT, &out.v), 0);
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&out.v)), std::string("ab") + std::string(10, 'x'));
    // The read starts at byte 4 and finds no zero, so it takes the 12 bytes up to the end at 16.
    // The extra step for a terminator is made anyway, which leaves the position one past the size.
    EXPECT_EQ(b.Position(), 17);

    // A number written as a string is its text.
    Buffer_Standard n(0, BUFFER_GROW, 1);
    EXPECT_EQ(Write(n, BUFFER_STRING, 12), 0);
    EXPECT_EQ(Hex(BytesOf(n, n.UsedSize())), "313200");
}

TEST(BufferTyped, WriteStringOfNullWritesFourThenZero)
{
    Buffer_Standard b(5, BUFFER_FIXED, 1);
    // A null pointer is written as the one-character string of byte 4, not as an empty string and
    // not as an error. With its zero that takes 2 bytes, and "ok" takes the other 3 of the 5.
    EXPECT_EQ(b.WriteString(nullptr), 0);
    EXPECT_EQ(b.WriteString("ok"), 0);
    EXPECT_EQ(Hex(BytesOf(b)), "04006f6b00");
    b.Seek(0, 0);
    // The order of the reads matters, as each starts where the last one stopped. Each non-null
    // result is a heap copy that the caller must release with MEM_FREE; at the end of the data the
    // answer is null.
    char* first = b.ReadString();
    char* second = b.ReadString();
    char* third = b.ReadString();
    EXPECT_STREQ(first, "\x04");
    EXPECT_STREQ(second, "ok");
    EXPECT_EQ(third, nullptr);
    MEM_FREE(first);
    MEM_FREE(second);
}

TEST(BufferTyped, FillWritesWholeValuesAtAlignedPositions)
{
    struct Case {
        int32_t size, alignment, offset, count, type;
        double value;
        const char* bytes;
        int32_t used;
    };
    // In the aligned case the range starts at 1, but the first U16 can only go at 4, so bytes 1 to
    // 3 are zeroed. The next value goes at 8 after a zeroed gap at 6 and 7. A third would need
    // byte 12, so the used size ends at 10.
    const Case cases[] = {
        // Values one after another; the two bytes left are too few for another.
        {10, 1, 0, -1, BUFFER_U32, 0x01020304, "04030201040302011111", 8},
        // An unaligned start and the gaps after each value are zeroed; the tail that cannot
        // hold another value keeps its bytes.
        {12, 4, 1, 11, BUFFER_U16, 0xBBAA, "11000000aabb0000aabb1111", 10},
        // Bytes fill to the end of the range.
        {6, 1, 2, 3, BUFFER_U8, 0x7F, "11117f7f7f11", 5},
        {4, 1, 4, -1, BUFFER_U8, 1, "11111111", 0},  // an offset outside does nothing
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, BUFFER_FIXED, c.alignment);
        FillWith(b, 0x11);
        Value v = NumValue(c.value);
        b.Fill(c.offset, c.count, c.type, &v.v, -1, true);
        EXPECT_EQ(Hex(BytesOf(b)), c.bytes) << c.size << " " << c.type;
        EXPECT_EQ(b.UsedSize(), c.used);
    }
    // A wrap buffer folds the offset and wraps the values round.
    Buffer_Standard wrap(6, BUFFER_WRAP, 1);
    Value v = NumValue(0x0B0A);
    // Offset 10 folds to 4 in a buffer of 6. Four bytes hold two values: one at 4 and 5, the next
    // at 0 and 1, with bytes 2 and 3 outside the range.
    wrap.Fill(10, 4, BUFFER_U16, &v.v, -1, true);
    EXPECT_EQ(Hex(BytesOf(wrap)), "0a0b00000a0b");
}

TEST(BufferTyped, AlignmentRule)
{
    // The request is rounded up to a power of two, so 3 gives 4 and 300 gives 512. A request of
    // 512 or more falls back to 1, as does 0; 512 is thus reached only by rounding.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {3, 4}, {300, 512}, {512, 1}, {513, 1}, {1024, 1}};
    for (const auto& [asked, made] : cases) {
        Buffer_Standard b(8, BUFFER_FIXED, asked);
        EXPECT_EQ(b.Alignment(), made) << asked;
        // The alignment holds for the memory address too, not just for offsets inside the buffer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % static_cast<uintptr_t>(made), 0u);
    }
}

TEST(BufferTyped, TypeSizes)
{
    // The index is the type number. Numbers 0 and 14, which typed writes refuse, have size 0, and
    // so does a number below the table.
    const int32_t sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int32_t type = 0; type <= 14; ++type) EXPECT_EQ(BufferDataType_Size(type), sizes[type]) << type;
    EXPECT_EQ(BufferDataType_Size(-1), 0);
}

TEST(BufferTyped, PeekAndPokeLeaveThePositionAlone)
{
    Buffer_Standard b(8, BUFFER_FIXED, 4);
    Value v = NumValue(0x1234);
    b.Poke(1, BUFFER_U16, &v.v);  // not aligned: peek and poke ignore the alignment
    EXPECT_EQ(b.Position(), 0);
    // A poke moves no position but does count as use: two bytes from offset 1 raise the used size
    // to 3.
    EXPECT_EQ(b.UsedSize(), 3);
    Value out;
    b.Peek(1, BUFFER_U16, &out.v);
    EXPECT_EQ(NumberOf(out.v), 0x1234);

    // Out of range: nothing is written and the out value stays as given.
    b.Poke(7, BUFFER_U16, &v.v);
    b.Poke(-1, BUFFER_U8, &v.v);
    b.Poke(8, BUFFER_U8, &v.v);
    EXPECT_EQ(Hex(BytesOf(b)), "0034120000000000");
    for (int32_t offset : {7, -1, 9}) {
        Value untouched;
        b.Peek(offset, BUFFER_U16, &untouched.v);
        EXPECT_EQ(RValue_GetKind(&untouched.v), static_cast<uint32_t>(KIND_UNDEFINED)) << offset;
    }
    // A grow buffer is not grown by a poke.
    Buffer_Standard grow(2, BUFFER_GROW, 1);
    grow.Poke(1, BUFFER_U32, &v.v);
    EXPECT_EQ(grow.Size(), 2);
    // A wrap buffer folds the offset and wraps the value.
    Buffer_Standard wrap(4, BUFFER_WRAP, 1);
    Value w = NumValue(0x44332211);
    // Offset 6 folds to 2, so 11 and 22 go to bytes 2 and 3, and 33 and 44 carry on at bytes 0 and
    // 1.
    wrap.Poke(6, BUFFER_U32, &w.v);
    EXPECT_EQ(Hex(BytesOf(wrap)), "33441122");
    EXPECT_EQ(wrap.UsedSize(), 4);
    wrap.Peek(-1, BUFFER_U8, &out.v);
    EXPECT_EQ(NumberOf(out.v), 0x1234);  // a negative offset reads nothing, even here
    wrap.Peek(10, BUFFER_U32, &out.v);
    EXPECT_EQ(NumberOf(out.v), 0x44332211);
}

TEST(BufferTyped, ResizeKeepsBytesClearsTheRestAndResetsThePosition)
{
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    FillWith(b, 0xFF);
    b.Seek(0, 6);
    // FillWith did not count as use, so this write at byte 6 is what brings the used size to 7.
    EXPECT_EQ(Write(b, BUFFER_U8, 1), 0);
    EXPECT_EQ(b.UsedSize(), 7);
    EXPECT_EQ(b.Resize(4), 4);
    EXPECT_EQ(b.Position(), 0);
    // Growing again shows cleared bytes where the old ones were.
    EXPECT_EQ(b.Resize(8), 4);
    EXPECT_EQ(Hex(BytesOf(b)), "ffffffff00000000");
    EXPECT_EQ(b.Data()[8], 0);  // a zero byte follows the data
    // A negative size is refused and leaves the buffer at 8 bytes. The answers fit the used size:
    // 7 was cut to 4 by the first resize, growing did not raise it, and the refused call still
    // reports 4.
    EXPECT_EQ(b.Resize(-1), 4);
    EXPECT_EQ(b.Size(), 8);
}

TEST(BufferTyped, RawWritesGrowLinearlyWhileTheSizeIsExact)
{
    Buffer_Standard b(0, BUFFER_GROW, 1);
    std::set<const uint8_t*> blocks;
    for (int i = 0; i < 100000; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        ASSERT_EQ(b.Write(&byte, 1, 1), 1);
        blocks.insert(b.Data());
    }
    EXPECT_EQ(b.Size(), 100000);
    EXPECT_EQ(b.UsedSize(), 100000);
    EXPECT_EQ(b.Data()[99999], static_cast<uint8_t>(99999));
    // Moving the block on every write would be quadratic; doubling moves it about 17 times.
    EXPECT_LT(blocks.size(), 40u);
}

TEST(BufferTyped, RawWritesAndReadsByKind)
{
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    fixed.Seek(0, 1);
    // A raw write into a fixed buffer is clipped rather than refused: from byte 1 only 3 of the 6
    // bytes fit, and that number is the result. A typed write in the same place would fail whole.
    EXPECT_EQ(fixed.Write(six, 1, 6), 3);
    EXPECT_EQ(Hex(BytesOf(fixed)), "00010203");
    EXPECT_EQ(fixed.Write(six, 1, 1), 0);
    EXPECT_EQ(fixed.Write(six, -1, -6), 0);

    Buffer_Standard wrap(4, BUFFER_WRAP, 1);
    wrap.Seek(0, 3);
    // One element of two bytes answers 2, so the result counts bytes, not elements.
    EXPECT_EQ(wrap.Write(six, 2, 1), 2);
    EXPECT_EQ(Hex(BytesOf(wrap)), "02000001");
    EXPECT_EQ(wrap.Position(), 1);
    uint8_t back[4] = {};
    wrap.Seek(0, 3);
    EXPECT_EQ(wrap.Read(back, 1, 3), 3);
    EXPECT_EQ(Hex(Bytes(back, back + 3)), "010200");

    Buffer_Standard grow(0, BUFFER_GROW, 1);
    grow.Seek(0, 2);
    EXPECT_EQ(grow.Write(six, 3, 1), 3);
    // The write starts beyond the end of an empty buffer. The size becomes exactly 2 + 3 = 5, and
    // the skipped bytes read as zero.
    EXPECT_EQ(grow.Size(), 5);
    EXPECT_EQ(Hex(BytesOf(grow)), "0000010203");
    grow.Seek(0, 4);
    EXPECT_EQ(grow.Read(back, 1, 4), 1);
}

TEST(BufferTyped, FastBuffersHandleBytesOnly)
{
    Buffer_Fast b(2, BUFFER_FAST, 1);
    // Fast buffers use codes of their own: -4 for a type other than U8 and -2 for the end of the
    // data, on reads as well as writes. A failed read stores 0 here, not -3, and a good one gives
    // a real instead of an integer.
    EXPECT_EQ(Write(b, BUFFER_U16, 1), -4);
    EXPECT_EQ(Write(b, BUFFER_U8, 257), 0);
    EXPECT_EQ(Write(b, BUFFER_U8, 2), 0);
    EXPECT_EQ(Write(b, BUFFER_U8, 3), -2);
    EXPECT_EQ(b.UsedSize(), 2);
    b.Seek(0, 0);
    Value out;
    EXPECT_EQ(b.ReadValue(BUFFER_U8, &out.v), 0);
    EXPECT_EQ(RValue_GetKind(&out.v), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(out.v.val, 1.0);
    EXPECT_EQ(b.ReadValue(BUFFER_U16, &out.v), -4);
    EXPECT_EQ(out.v.val, 0.0);
    b.Seek(0, 2);
    EXPECT_EQ(b.ReadValue(BUFFER_U8, &out.v), -2);
    EXPECT_EQ(out.v.val, 0.0);
    b.Peek(1, BUFFER_U8, &out.v);
    EXPECT_EQ(out.v.val, 2.0);
    // Unlike the standard buffer, which leaves the out value alone, a fast peek out of range
    // overwrites it with 0.
    b.Peek(2, BUFFER_U8, &out.v);
    EXPECT_EQ(out.v.val, 0.0);
    Value v = NumValue(9);
    b.Poke(0, BUFFER_U8, &v.v);
    b.Poke(5, BUFFER_U8, &v.v);
    EXPECT_EQ(Hex(BytesOf(b)), "0902");
}

TEST(BufferTyped, DigestsOfRanges)
{
    Buffer_Standard b(5, BUFFER_FIXED, 1);
    std::memcpy(b.Data(), "xabcx", 5);
    Value crc, md5, sha1;
    b.CRC32(&crc.v, 1, 3);
    // The usual CRC-32 of "abc" is 891568578, and this is its bitwise complement: the sum is
    // answered without the final inversion. That is also why the empty range below gives all ones.
    EXPECT_EQ(crc.v.val, 3403398717.0);
    b.MD5(&md5.v, 1, 3);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&md5.v), "900150983cd24fb0d6963f7d28e17f72");
    b.SHA1(&sha1.v, 1, 3);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&sha1.v), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The offset is clamped and the count clipped at the end.
    b.CRC32(&crc.v, -4, 100);
    EXPECT_EQ(crc.v.val, static_cast<double>(Crc32_Buffer("xabcx", 5)));

    // A wrap buffer continues at byte 0.
    Buffer_Standard w(5, BUFFER_WRAP, 1);
    std::memcpy(w.Data(), "bcxxa", 5);
    // Offset 9 folds to 4, where the "a" is; the other two characters come from bytes 0 and 1, so
    // the digest matches the one of "abc" above.
    w.MD5(&md5.v, 9, 3);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&md5.v), "900150983cd24fb0d6963f7d28e17f72");
    w.CRC32(&crc.v, 4, 3);
    EXPECT_EQ(crc.v.val, 3403398717.0);

    // Size 0: MD5 gives nothing, SHA-1 the digest of no bytes, CRC-32 all ones.
    Buffer_Standard empty(0, BUFFER_FIXED, 1);
    Value none, shaEmpty, crcEmpty;
    empty.MD5(&none.v, 0, -1);
    EXPECT_EQ(RValue_GetKind(&none.v), static_cast<uint32_t>(KIND_UNDEFINED));
    empty.SHA1(&shaEmpty.v, 0, -1);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&shaEmpty.v), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    empty.CRC32(&crcEmpty.v, 0, -1);
    EXPECT_EQ(crcEmpty.v.val, 4294967295.0);
}

TEST(BufferTyped, GetBytesCopyStaysInsideTheUsedBytes)
{
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    b.Write(bytes, 1, 5);
    struct Case {
        int32_t offset, count;
        bool wrap;
        const char* expected;
    };
    // Without wrapping the range is kept within the 5 used bytes, so offset 9 is pulled back to
    // the last of them, 05. With wrapping it runs over all 8 bytes: from 6 come two zeros, then
    // bytes 0 to 5.
    const Case cases[] = {
        {0, -1, false, "0102030405"}, {3, 10, false, "0405"},    {-3, 2, false, "0102"},
        {9, 1, false, "05"},          {6, -1, true, "0000010203040500"}, {6, 3, true, "000001"},
    };
    for (const Case& c : cases) {
        int32_t length = 0;
        uint8_t* copy = b.GetBytesCopy(c.offset, c.count, c.wrap, &length);
        EXPECT_EQ(Hex(Bytes(copy, copy + length)), c.expected) << c.offset << " " << c.count;
        MEM_FREE(copy);
    }
    Buffer_Standard unused(8, BUFFER_FIXED, 1);
    int32_t length = 7;
    // With no byte used there is nothing to copy, so no block is handed out, and the length is set
    // to 0 over the old 7.
    EXPECT_EQ(unused.GetBytesCopy(0, -1, false, &length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST(BufferTyped, CopyFromMemoryByDestinationKind)
{
    const uint8_t source[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    struct Case {
        int32_t kind, size, sourceOffset, count, destinationOffset;
        bool wrapSource;
        int32_t result;
        const char* bytes;
        int32_t used;
    };
    // The result is the position after the last byte copied, or -1 if nothing could be. The grow
    // case ends at 3 + 4 = 7. In the wrap case offset 6 folds to 2, three bytes go to 2, 3 and 0,
    // and the result is 1 while the used size is the full 4. A count of -1 takes everything from
    // the source offset on.
    const Case cases[] = {
        {BUFFER_GROW, 2, 0, -1, 3, false, 7, "0000 00a1a2a3a4", 7},     // grown to fit exactly
        {BUFFER_FIXED, 4, 1, -1, 2, false, 4, "0000a2a3", 4},           // clipped at the end
        {BUFFER_FIXED, 4, 0, 2, 4, false, -1, "00000000", 0},           // offset at the end
        {BUFFER_FIXED, 4, -5, 1, -2, false, 1, "a1000000", 1},          // offsets clamped
        {BUFFER_WRAP, 4, 0, 3, 6, false, 1, "a3 00a1a2", 4},            // folds and wraps
        {BUFFER_FIXED, 4, 3, 3, 0, true, 3, "a4a1a2 00", 3},            // the source wraps
        {BUFFER_FIXED, 0, 0, -1, 0, false, -1, "", 0},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        EXPECT_EQ(Buffer_CopyFromMemory(&b, source, 4, c.sourceOffset, c.count, c.destinationOffset, true,
                                        c.kind == BUFFER_WRAP, c.wrapSource),
                  c.result)
            << c.kind << " " << c.destinationOffset;
        std::string expected = c.bytes;
        // The spaces in the table only set the copied bytes apart for the reader; the hex dump has
        // none.
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(Hex(BytesOf(b)), expected);
        EXPECT_EQ(b.UsedSize(), c.used);
    }
}

}  // namespace
