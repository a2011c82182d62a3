/*
 * Checks the CRC-32 of buffers and strings against fixed values, at their edge cases and against
 * zlib. The sum starts with all bits set and is returned as it stands, so input without bytes
 * gives 0xFFFFFFFF.
 */
#include "runner/Base/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Crc32Case {
    std::string bytes;
    uint32_t crc;
};

// Without the final inversion every value is the complement of the common CRC-32.
const Crc32Case kCases[] = {
    {"", 0xFFFFFFFFu},
    {"abc", 0xCADBBE3Du},
    {"a", 0x174841BCu},
    {"123456789", 0x340BC6D9u},
    {std::string(4, '\0'), 0xDEBB20E3u},
};

TEST(Crc32Test, KnownValues)
{
    Crc32_InitTable();
    for (const Crc32Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(Crc32_Buffer(c.bytes.data(), c.bytes.size()), c.crc);
        // The string form ends at the first zero byte, so the case of four zeros fits only the
        // buffer form.
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(Crc32_String(c.bytes.c_str()), c.crc);
        }
    }
}

TEST(Crc32Test, StringStopsAtTheTerminatorAndNullIsTheStartValue)
{
    const char text[] = "ab\0cd";
    EXPECT_EQ(Crc32_String(text), Crc32_Buffer("ab", 2));
    EXPECT_NE(Crc32_Buffer(text, sizeof text - 1), Crc32_Buffer("ab", 2));
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer(nullptr, 0), 0xFFFFFFFFu);
}

TEST(Crc32Test, ComplementOfZlibOverRandomBuffers)
{
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(1234);
    for (size_t length : {1u, 7u, 64u, 255u, 4096u, 65537u}) {
        std::vector<unsigned char> bytes(length);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        // zlib inverts its result, hence the complement. uLong can be 64 bits wide, so it is
        // narrowed before the inversion.
        const uLong reference = crc32(0L, bytes.data(), static_cast<uInt>(length));
        EXPECT_EQ(Crc32_Buffer(bytes.data(), length), ~static_cast<uint32_t>(reference)) << length;
    }
}

}  // namespace
