/*
 * Checks number conversion for texts and other primitives at the level of single values, without
 * any objects. A table gives each text its expected kind and number, including when a hexadecimal
 * text stays an int64. The second test covers non-text kinds, a kind that is left unconverted, and
 * input and output sharing one value.
 */
#include "runner/Code/JSNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/Code/ValueTestUtil.h"

namespace {
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(JSNumber, TextsTable)
{
    // The expected value is a double even in int64 rows; kind tells which field of the result to
    // read. With keepInt64 set, even the small "0x10" stays an int64, while without it
    // "0X7fffffff" becomes a plain number.
    const struct {
        const char* text;
        bool keepInt64;
        uint32_t kind;
        double value;
    } cases[] = {
        {" 0x1F ", false, KIND_NUMBER, 31},
        {"0X7fffffff", false, KIND_NUMBER, 2147483647},
        {"0xg", false, KIND_NUMBER, nan},
        {"0x", false, KIND_NUMBER, nan},
        {"0xFFFFFFFFFF", false, KIND_INT64, 1099511627775.0},
        {"0x10", true, KIND_INT64, 16},
        {"1e3", false, KIND_NUMBER, 1000},
        {"12abc", false, KIND_NUMBER, nan},
        {"", false, KIND_NUMBER, 0},
        {" \t\n", false, KIND_NUMBER, 0},
        {"-5", false, KIND_NUMBER, -5},
        {"+.5", false, KIND_NUMBER, 0.5},
        {"5.", false, KIND_NUMBER, 5},
        {"1e", false, KIND_NUMBER, nan},
        {".", false, KIND_NUMBER, nan},
        {"-0x10", false, KIND_NUMBER, nan},
        {"inf", false, KIND_NUMBER, nan},
        {"nan", false, KIND_NUMBER, nan},
        {"+Infinity", false, KIND_NUMBER, inf},
        {"-Infinity ", false, KIND_NUMBER, -inf},
        {"Infinity", false, KIND_NUMBER, inf},
        {"Infinityx", false, KIND_NUMBER, nan},
        {"\xc2\xa0 7 \xe3\x80\x80", false, KIND_NUMBER, 7},  // no-break space, ideographic space
        {"7\xc3", false, KIND_NUMBER, nan},                  // a lead byte cut by the end of the text
        {"1 2", false, KIND_NUMBER, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Value text(c.text), out;
        EXPECT_EQ(JS_ToNumber(&out.v, &text.v, c.keepInt64), 0);
        ASSERT_EQ(RValue_GetKind(&out.v), c.kind);
        // The int64 rows are far below 2^53, so the cast to double loses nothing.
        double got = c.kind == KIND_INT64 ? static_cast<double>(out.v.v64) : out.v.val;
        if (std::isnan(c.value)) {
            // std::isnan would accept any NaN, so the bits are compared to pin down the one
            // pattern the conversion must produce: every bit set except the sign.
            uint64_t bits;
            std::memcpy(&bits, &got, sizeof bits);
            EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
        } else {
            EXPECT_EQ(got, c.value);
        }
    }
}

TEST(JSNumber, PrimitivesBecomeNumbersAndOtherKindsAreLeftAlone)
{
    // Undefined becomes 0 here, not NaN. The int64 is 2^40, which a double holds exactly, and the
    // result is a plain number, not an int64.
    const struct {
        RValue in;
        double out;
    } cases[] = {
        {RValue_Int32(-4), -4}, {RValue_Int64(1ll << 40), 1099511627776.0}, {RValue_Bool(true), 1},
        {RValue_Undefined(), 0}, {RValue_Real(2.5), 2.5},
    };
    for (const auto& c : cases) {
        Value out;
        EXPECT_EQ(JS_ToNumber(&out.v, &c.in, false), 0);
        EXPECT_EQ(RValue_GetKind(&out.v), KIND_NUMBER);
        EXPECT_EQ(out.v.val, c.out);
    }
    // Starting from a string makes an untouched result visible: a pointer returns status 0, yet
    // nothing is written to out.
    Value out("kept");
    RValue p = RValue_Ptr(nullptr);
    EXPECT_EQ(JS_ToNumber(&out.v, &p, false), 0);
    EXPECT_STREQ(RValue_StringText(&out.v), "kept");
    // Converting a string in place releases it.
    Value self("8");
    // Input and output are the same value, so the text has to be read before the number replaces
    // it.
    EXPECT_EQ(JS_ToNumber(&self.v, &self.v, false), 0);
    EXPECT_EQ(self.v.val, 8.0);
}
}  // namespace
