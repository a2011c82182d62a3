// Single characters read, peeked and written as UTF-8 through the buffer built-ins.
#include <cstdint>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/game/text/TextGame.h"

using ksl::Value;

namespace {

class LetteringUtf8 : public texttest::TextGame {
protected:
    // A grow buffer holding the bytes, its position at 0.
    Value BufferOf(const std::vector<int>& bytes)
    {
        const Value buffer = Builtin("buffer_create", {16, int(BUFFER_GROW), 1});
        for (int byte : bytes) Builtin("buffer_write", {buffer, int(BUFFER_U8), byte});
        Builtin("buffer_seek", {buffer, 0, 0});
        return buffer;
    }
    static int64_t Tell(const Value& buffer) { return Builtin("buffer_tell", {buffer}).i64(); }
};

TEST_F(LetteringUtf8, ReadsAndPeeksWithoutValidating)
{
    struct Row {
        std::vector<int> bytes;
        int64_t code;
        int advance;
    };
    const Row rows[] = {
        {{0x41}, 65, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        // A stray continuation byte and bytes that start no sequence are characters themselves.
        {{0x80}, 0x80, 1},
        {{0xF8}, 0xF8, 1},
        {{0xFF}, 0xFF, 1},
        // The second byte only gives up its low six bits.
        {{0xC3, 0x41}, 0xC1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Peeked behind a leading byte, so the offset is not the position.
        std::vector<int> shifted = {0x20};
        shifted.insert(shifted.end(), row.bytes.begin(), row.bytes.end());
        const Value buffer = BufferOf(shifted);
        EXPECT_EQ(Run(ksl_Script___lettering_buffer_peek_unicode, nullptr, buffer, 1).i64(), row.code);
        EXPECT_EQ(Tell(buffer), 0) << "peeking leaves the position";
        Builtin("buffer_seek", {buffer, 0, 1});
        EXPECT_EQ(Run(ksl_Script___lettering_buffer_read_unicode, nullptr, buffer).i64(), row.code);
        EXPECT_EQ(Tell(buffer), 1 + row.advance);
        Builtin("buffer_delete", {buffer});
    }
}

TEST_F(LetteringUtf8, EveryCodePointWrittenReadsBackOverAsManyBytes)
{
    // All of them one after another: the positions after each write must be met again reading.
    const Value buffer = BufferOf({});
    const IBuffer* bytes = Buffer_Get(buffer.i32());
    std::vector<int32_t> ends;
    std::vector<int64_t> wrong;
    for (int64_t code = 0; code <= 0x10FFFF; ++code) {
        const int32_t start = bytes->Position();
        Run(ksl_Script___lettering_buffer_write_unicode, nullptr, buffer, Value(double(code)));
        ends.push_back(bytes->Position());
        const int expected = code <= 0x7F ? 1 : code <= 0x7FF ? 2 : code <= 0xFFFF ? 3 : 4;
        if (ends.back() - start != expected) wrong.push_back(code);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " written over the wrong count, the first " << wrong.front();
    Builtin("buffer_seek", {buffer, 0, 0});
    for (int64_t code = 0; code <= 0x10FFFF; ++code) {
        const Value read = Run(ksl_Script___lettering_buffer_read_unicode, nullptr, buffer);
        if (read.i64() != code || bytes->Position() != ends[code]) wrong.push_back(code);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " read back wrong, the first " << wrong.front();

    const int32_t end = bytes->Position();
    Run(ksl_Script___lettering_buffer_write_unicode, nullptr, buffer, 0x110000);
    EXPECT_EQ(bytes->Position(), end) << "past the last code point nothing is written";
}

}  // namespace
