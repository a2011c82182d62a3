/*
 * Checks number formatting, white space classes, exponent bits and integer conversion against
 * tables of exact expected results. The double formatter is always called through Format, which
 * gives it a buffer of exactly the stated size and turns a refusal into "<null>", so one string
 * comparison covers both the text and the failure. The tables concentrate on the edges where the
 * layout or the answer changes.
 */
#include "runner/Base/NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Formats into an exactly sized buffer so that writing past size shows under ASan; answers
// "<null>" when the formatter refuses.
std::string Format(double value, int digits, int size = 256)
{
    std::vector<char> buffer(static_cast<size_t>(size));
    // On success the formatter returns a pointer to the terminator it wrote, which the two checks
    // below confirm; null means the buffer was refused.
    char* end = NumberText_Format(buffer.data(), &value, digits, size);
    if (!end) return "<null>";
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(static_cast<size_t>(end - buffer.data()), std::strlen(buffer.data()));
    return buffer.data();
}

}  // namespace

TEST(NumberText, ShortestLayout)
{
    // Digits 0 asks for the shortest form. Small values stay in plain notation down to 1e-6 and
    // use an exponent from 1e-7. At the large end 1e20 is written out and 1e21 is not, though
    // 1.5e21 still is. 9007199254740993 has no exact double, so its neighbour ending in 2 appears.
    // The sign of a NaN is dropped, while that of a zero is kept.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012.0, "123456789012"},
        {123.456, "123.456"},
        {100.0, "100"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},
        {1e22, "1e+22"},
        {1.2345e25, "1.2345e+25"},
        {1e300, "1e+300"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {0.00001234, "0.00001234"},
        {1.5e-6, "0.0000015"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {5e-324, "5e-324"},
        {-2.5, "-2.5"},
        {-1e-7, "-1e-7"},
        {0.0, "0"},
        {-0.0, "-0"},
        {kNaN, "NaN"},
        {-kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.value, 0), c.text) << c.text;
}

TEST(NumberText, SignificantDigitsDropTrailingZeros)
{
    // Digits is an upper limit on significant digits, not a fixed count: 2.5 with 3 stays "2.5".
    // Rounding may carry into a new place, as 9.99 with 2 becomes "10", and zeros fill up to the
    // units, as 123456 with 2 becomes "120000".
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {1.0 / 3.0, 5, "0.33333"},
        {2.5, 3, "2.5"},
        {0.5, 1, "0.5"},
        {123456.0, 2, "120000"},
        {9.99, 2, "10"},
        {1e-7, 3, "1e-7"},
        {5e-324, 3, "4.94e-324"},
        {0.1, 20, "0.10000000000000000555"},
        {DBL_MAX, 17, "1.7976931348623157e+308"},
        {-0.1, 1, "-0.1"},
        // Far more digits than a double holds: its exact binary value.
        {0.1, 1000, "0.1000000000000000055511151231257827021181583404541015625"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.digits, c.digits + 100), c.text) << c.text;
}

TEST(NumberText, AllExactDigitsOfTheSmallestDenormal)
{
    // 900 digits are asked for and only 751 exist, which shows that the rest is not padded with
    // zeros. The size of 1000 is well above the digits + 10 the formatter insists on.
    const std::string text = Format(5e-324, 900, 1000);
    ASSERT_EQ(text.size(), 751u + 1 + 5);  // 751 digits, the point, "e-324"
    EXPECT_EQ(text.substr(0, 12), "4.9406564584");
    EXPECT_EQ(text.substr(text.size() - 20), "265533447265625e-324");
}

TEST(NumberText, BufferTooSmallAnswersNull)
{
    // Two limits apply: the size must be at least digits + 10, and the text must fit with its
    // terminator. 1e20 has 21 characters, so 21 bytes are refused and 22 are enough. Negative
    // digits lower the first limit so that the second can be tested alone: with -6 it is 4, just
    // what "NaN" needs, and with -7 a size of 3 passes it but is too short for the text.
    const struct {
        double value;
        int digits;
        int size;
        bool fits;
    } cases[] = {
        {1.0, 0, 9, false},  // below digits + 10
        {1.0, 0, 10, true},
        {1.0, 5, 14, false},
        {1.0, 5, 15, true},
        {1.0 / 3.0, 0, 18, false},  // 18 characters and the terminator
        {1.0 / 3.0, 0, 19, true},
        {1e20, 0, 21, false},
        {1e20, 0, 22, true},
        {-1.2345678901234567e-100, 0, 24, false},
        {-1.2345678901234567e-100, 0, 25, true},
        {kNaN, -6, 4, true},
        {kNaN, -7, 3, false},
        {kInf, -5, 9, false},  // infinities need more than 9 bytes whatever the sign
        {-kInf, -5, 10, true},
        {-0.0, -8, 2, false},
        {-0.0, -8, 3, true},
    };
    for (const auto& c : cases) {
        const std::string text = Format(c.value, c.digits, c.size);
        EXPECT_EQ(text != "<null>", c.fits) << c.value << " digits " << c.digits << " size " << c.size << ": " << text;
    }

    char buffer[16];
    const double one = 1.0;
    // With -20 digits the first limit is -10, so sizes 0 and -1 would pass it and have to be
    // refused on their own account.
    for (int size : {0, -1}) EXPECT_EQ(NumberText_Format(buffer, &one, -20, size), nullptr) << size;
}

TEST(NumberText, WhiteSpace)
{
    // The set is far wider than blanks and line breaks: the soft hyphen 0xAD, the surrogates and
    // private use characters count as well.
    const uint32_t spaces[] = {9,      10,     11,     12,     13,     32,     160,    0x85,    0x1680,
                               0x2000, 0x200B, 0x2028, 0x2029, 0x202F, 0x3000, 0xFEFF, 0x00AD,  0x0903,
                               0xD800, 0xDFFF, 0xE000, 0xF8FF, 0xF0000, 0x10FFFD, 0xE0001};
    for (uint32_t c : spaces) EXPECT_TRUE(Text_IsWhiteSpace(c)) << std::hex << c;

    // Many of these sit right beside accepted values: 8 and 14 around 9 to 13, 31 below the blank,
    // 0xA1 after 160, and 0x10FFFE after 0x10FFFD. The last three lie beyond the Unicode range.
    const uint32_t others[] = {0,      8,      14,     31,       'A',      '0',      0xA1,       0x0300,
                               0x4E00, 0x2030, 0xFFFF, 0x10FFFE, 0x110000, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t c : others) EXPECT_FALSE(Text_IsWhiteSpace(c)) << std::hex << c;
}

TEST(NumberText, ExponentBits)
{
    // The sign bit does not count, so 1 and -1 agree, and the smallest denormal gives 0 just like
    // zero. Infinities and NaN all share 0x7FF00001, so this code cannot tell them apart.
    const struct {
        double value;
        uint32_t code;
    } cases[] = {
        {1.0, 0x3FF00000u}, {-1.0, 0x3FF00000u}, {2.0, 0x40000000u}, {0.0, 0u},
        {5e-324, 0u},       {kInf, 0x7FF00001u}, {-kInf, 0x7FF00001u}, {kNaN, 0x7FF00001u},
    };
    for (const auto& c : cases) EXPECT_EQ(Double_ExponentBits(&c.value), c.code) << c.value;
}

TEST(TextFromInt, BasesSignsAndLimits)
{
    // Outside base 10 the value is taken as 32 unsigned bits, so -1 in base 16 is "ffffffff". The
    // binary rows give 32 digits, the longest text possible. Bases outside 2 to 36, here 1 and 37,
    // give an empty string.
    const struct {
        int32_t value;
        int base;
        const char* text;
    } cases[] = {
        {0, 10, "0"},
        {-123, 10, "-123"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},  // a minus sign only in base 10
        {INT32_MIN, 2, "10000000000000000000000000000000"},
        {-1, 2, "11111111111111111111111111111111"},
        {35, 36, "z"},
        {8, 8, "10"},
        {5, 1, ""},
        {5, 37, ""},
    };
    for (const auto& k : cases) {
        // Exactly the documented size, so that a longer write shows under ASan.
        std::vector<char> out(TEXT_FROM_INT_SIZE, 'x');
        EXPECT_EQ(Text_FromInt(k.value, out.data(), k.base), out.data());
        EXPECT_STREQ(out.data(), k.text) << k.value << " base " << k.base;
    }
}
