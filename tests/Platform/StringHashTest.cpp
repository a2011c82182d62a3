/*
 * Checks string hashing, string comparison and rounding up to a power of two against tables of
 * expected answers. Each test walks its own table and puts the current row into the failure trace,
 * so a bad row is named while the rows after it still run. The tests share no state.
 */
#include "runner/Platform/StringHash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StringHash, HashStringIsMurmur3WithSeedZero)
{
    const struct {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"abc", 0xB3DD93FA},
        {"hello", 0x248BFA47},
        {"The quick brown fox jumps over the lazy dog", 0x2E4FF723},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hash_String(c.text), c.hash);
    }
}

TEST(StringHash, Murmur3ReferenceValues)
{
    // Published values covering every tail length and seeds with high bits set.
    const struct {
        const char* bytes;
        // Given apart from the text because the row of four zero bytes would measure as empty with
        // strlen.
        size_t length;
        uint32_t seed;
        uint32_t hash;
    } cases[] = {
        {"", 0, 1, 0x514E28B7},
        {"", 0, 0xFFFFFFFF, 0x81F16F39},
        {"\0\0\0\0", 4, 0, 0x2362F9DE},
        {"a", 1, 0x9747B28C, 0x7FA09EA6},
        {"aa", 2, 0x9747B28C, 0x5D211726},
        {"aaa", 3, 0x9747B28C, 0x283E0130},
        {"aaaa", 4, 0x9747B28C, 0x5A97808A},
        {"abc", 3, 0x9747B28C, 0xC84A62DD},
        {"abcd", 4, 0x9747B28C, 0xF0478627},
        {"Hello, world!", 13, 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28C, 0x2FA826CD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.bytes << "\" seed " << c.seed);
        EXPECT_EQ(Hash_Murmur3(c.bytes, c.length, c.seed), c.hash);
    }
}

TEST(StringHash, StringEqualComparesEveryByte)
{
    // The last row differs at the fourth byte, 0xC3 against 'e', so bytes above 0x7F have to take
    // part in the comparison.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"abc", "abc", true},  {"", "", true},         {"abc", "abd", false},
        {"abc", "ab", false},  {"ab", "abc", false},   {"Abc", "abc", false},
        {"caf\xC3\xA9", "caf\xC3\xA9", true},           {"caf\xC3\xA9", "cafe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(Hash_StringEqual(c.a, c.b), c.equal);
    }
}

TEST(StringHash, NextPowerOfTwo)
{
    // Powers of two stay as they are and other values round up, so 4097 gives 8192. Above
    // 0x80000000 the next power no longer fits in 32 bits and the answer is 0, as it is for 0
    // itself.
    const struct {
        uint32_t n;
        uint32_t power;
    } cases[] = {
        {0, 0},   {1, 1},       {2, 2},       {3, 4},         {5, 8},           {4096, 4096},
        {4097, 8192}, {0x7FFFFFFF, 0x80000000}, {0x80000000, 0x80000000}, {0x80000001, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Math_NextPowerOfTwo(c.n), c.power);
    }
}

}  // namespace
