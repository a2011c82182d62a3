/*
 * Pins down what RValue_Compare answers for pairs of value kinds: -1, 0 or 1, and -2 where
 * undefined meets a number, bool, int64 or struct. The table runs with the last argument false and
 * expects no error from any row; the tests after it cover arrays, structs, pointers, unreadable
 * texts and unset values, where that argument or the kinds decide whether an error is raised.
 * Operands come from maker functions called inside the loop, so each case builds fresh values.
 */
#include "runner/Code/ValueCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "runner/Object/ObjectBase.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
class ValueCompareTest : public ValueFixture {};

using Make = std::function<Value()>;
Make Num(double x) { return [=] { return Value(RValue_Real(x)); }; }
// Overwrites the stored number after construction, so a bool can hold 3 or 1.9 as well as 1.
Make Boo(double x) { return [=] { Value v(RValue_Bool(true)); v.v.val = x; return v; }; }
Make I32(int32_t n) { return [=] { return Value(RValue_Int32(n)); }; }
Make I64(int64_t n) { return [=] { return Value(RValue_Int64(n)); }; }
Make Str(const char* s) { return [=] { return Value(s); }; }
Make Undef() { return [] { return Value(RValue_Undefined()); }; }
// Changes the kind alone; the payload stays what a default Value holds.
Make Kind(uint32_t k) { return [=] { Value v; v.v.kind = k; return v; }; }
// Sets high bits on top of the kind. The two marked rows expect them to be ignored: a marked 3
// still equals 3.
Make Marked(Make m, uint32_t mark) { return [=] { Value v = m(); v.v.kind |= mark; return v; }; }

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The numeric rows differ by precision. An int32 against a number compares as float, where
// 16777217 rounds to 16777216 and the two are equal, while an int64 keeps the difference of 1.
// Text against a number ignores epsilon: "10.000000001" is above 10 even at 1e-8. Text against an
// int32 keeps the low 32 bits, so 4294967297 (2^32 + 1) equals 1. NaN answers 1 from either side
// with a positive epsilon, but 0 when epsilon is 0.
TEST_F(ValueCompareTest, ComparisonTable)
{
    const struct {
        const char* label;
        Make a, b;
        double epsilon;
        int expect;
    } cases[] = {
        {"1 vs 1.000000001, eps 1e-8", Num(1), Num(1.000000001), 1e-8, 0},
        {"1 vs 1.000000001, eps 0", Num(1), Num(1.000000001), 0, -1},
        {"1.000000001 vs 1, eps 0", Num(1.000000001), Num(1), 0, 1},
        {"NaN vs 1", Num(nan), Num(1), 1e-5, 1},
        {"1 vs NaN", Num(1), Num(nan), 1e-5, 1},
        {"NaN vs 1, eps 0", Num(nan), Num(1), 0, 0},
        {"NaN vs bool, eps 0", Num(nan), Boo(1), 0, 0},
        {"+inf vs +inf", Num(inf), Num(inf), 1e-5, 0},
        {"+inf vs -inf", Num(inf), Num(-inf), 1e-5, 1},
        {"-inf vs +inf", Num(-inf), Num(inf), 1e-5, -1},
        {"bool vs number", Boo(1), Num(1), 1e-5, 0},
        {"bool 3 vs bool 1", Boo(3), Boo(1), 1e-5, 1},
        {"int32 2^24+1 vs 2^24", I32(16777217), Num(16777216), 1e-8, 0},
        {"2^24 vs int32 2^24+1", Num(16777216), I32(16777217), 1e-8, 0},
        {"int32 2 vs 2.5", I32(2), Num(2.5), 1e-8, -1},
        {"int64 2^24+1 vs 2^24", I64(16777217), Num(16777216), 1e-8, 1},
        {"2^24 vs int64 2^24+1", Num(16777216), I64(16777217), 1e-8, -1},
        {"number vs NaN int64 difference", Num(nan), I64(1), 1e-8, 1},
        {"text 10 vs 10", Str("10"), Num(10), 1e-8, 0},
        {"text 10.000000001 vs 10", Str("10.000000001"), Num(10), 1e-8, 1},
        {"10 vs text 10.5", Num(10), Str("10.5"), 1e-8, -1},
        {"text abc vs 10", Str("abc"), Num(10), 1e-8, 1},
        {"10 vs text abc", Num(10), Str("abc"), 1e-8, 1},
        {"text inf vs inf", Str("inf"), Num(inf), 1e-8, 0},
        {"text vs text", Str("abc"), Str("abd"), 0, -1},
        {"text vs longer text", Str("ab"), Str("abc"), 0, -1},
        {"high byte text", Str("\xc3\xa9"), Str("z"), 0, 1},
        {"same texts", Str("same"), Str("same"), 0, 0},
        {"no text vs empty", Str(nullptr), Str(""), 0, 0},
        {"no text vs text", Str(nullptr), Str("a"), 0, -1},
        {"text 7 vs int32 7", Str("7"), I32(7), 0, 0},
        {"int32 8 vs text 7", I32(8), Str("7"), 0, 1},
        {"text low word vs int32", Str("4294967297"), I32(1), 0, 0},
        {"text vs int64", Str("9000000000000"), I64(9000000000001ll), 0, -1},
        {"text x vs int32", Str("x"), I32(1), 0, 1},
        {"text true vs bool", Str("true"), Boo(1), 0, 0},
        {"bool 0 vs text 1", Boo(0), Str("1"), 0, -1},
        {"int32 vs int32", I32(-5), I32(3), 0, -1},
        {"int32 vs int64 by value", I32(-1), I64(INT64_MAX), 0, -1},
        {"int64 vs int32", I64(1ll << 40), I32(5), 0, 1},
        {"int32 vs bool", I32(1), Boo(1.9), 0, 0},
        {"bool vs int64", Boo(2), I64(3), 0, -1},
        {"undefined vs 0", Undef(), Num(0), 1e-5, -2},
        {"0 vs undefined", Num(0), Undef(), 1e-5, -2},
        {"undefined vs int64", Undef(), I64(0), 1e-5, -2},
        {"undefined vs bool", Undef(), Boo(0), 1e-5, -2},
        {"undefined vs undefined", Undef(), Undef(), 1e-5, 0},
        {"undefined vs text", Undef(), Str("a"), 1e-5, 1},
        {"text vs undefined", Str("a"), Undef(), 1e-5, 1},
        {"number vs ptr", Num(0), Kind(KIND_PTR), 0, -1},
        {"ptr vs number", Kind(KIND_PTR), Num(0), 0, 1},
        {"null vs null", Kind(KIND_NULL), Kind(KIND_NULL), 0, 1},
        {"number vs vec3", Num(1), Kind(KIND_VEC3), 0, -1},
        {"marked list number", Marked(Num(3), 0x40000000u), Num(3), 0, 0},
        {"marked map number", Num(3), Marked(Num(4), 0x80000000u), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Value a = c.a(), b = c.b();
        // The inner check tests the answer and the outer one that no error was raised, so a row
        // fails on either.
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(RValue_Compare(&a.v, &b.v, c.epsilon, false), c.expect); }), "");
    }
}

TEST_F(ValueCompareTest, ArraysCompareByIdentity)
{
    // The copy shares the array of a; other holds equal elements in an array of its own and must
    // still compare as different.
    Value a = MakeArray({RValue_Real(1)}), same(a), other = MakeArray({RValue_Real(1)});
    RValue nullArray = RValue_Undefined();
    // An undefined value relabelled as an array. It does not equal even itself, yet it equals
    // undefined.
    nullArray.kind = KIND_ARRAY;
    RValue undefined = RValue_Undefined();
    EXPECT_EQ(RValue_Compare(&a.v, &same.v, 0, true), 0);
    EXPECT_EQ(RValue_Compare(&a.v, &other.v, 0, true), 1);
    EXPECT_EQ(RValue_Compare(&nullArray, &nullArray, 0, true), 1);
    EXPECT_EQ(RValue_Compare(&nullArray, &undefined, 0, true), 0);
    EXPECT_EQ(RValue_Compare(&undefined, &a.v, 0, true), 1);
    Value n(RValue_Real(1)), s("1");
    // With the last argument true, an array against a number raises from either side. With false
    // it merely answers 1, and a text partner answers 1 even with true.
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&a.v, &n.v, 0, true); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&n.v, &a.v, 0, true); }), "Illegal array use");
    EXPECT_EQ(RValue_Compare(&a.v, &n.v, 0, false), 1);
    EXPECT_EQ(RValue_Compare(&a.v, &s.v, 0, true), 1);
    // Placed after the checks that need a raised error. The call that raised above now returns 1
    // and leaves only g_ErrorOccurred as a sign.
    SuppressErrors quiet;
    EXPECT_EQ(RValue_Compare(&a.v, &n.v, 0, true), 1);
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(ValueCompareTest, StructsAndPointersHaveAStableOrder)
{
    // Elements of one array have rising addresses, which fixes the expected order: the lower
    // address answers 1 against the higher, the reverse of how numbers answer.
    QBObjectBase objects[2] = {{0, KIND_UNSET}, {0, KIND_UNSET}};
    RValue low = RValue_Object(&objects[0]), high = RValue_Object(&objects[1]);
    EXPECT_EQ(RValue_Compare(&low, &low, 0, true), 0);
    EXPECT_EQ(RValue_Compare(&low, &high, 0, true), 1);
    EXPECT_EQ(RValue_Compare(&high, &low, 0, true), -1);
    RValue p1 = RValue_Ptr(&objects[0]), p2 = RValue_Ptr(&objects[1]);
    EXPECT_EQ(RValue_Compare(&p1, &p2, 0, true), 1);
    EXPECT_EQ(RValue_Compare(&p2, &p1, 0, true), -1);
    RValue undefined = RValue_Undefined();
    EXPECT_EQ(RValue_Compare(&low, &undefined, 0, true), -2);
}

TEST_F(ValueCompareTest, StrictModeReportsUnreadableTexts)
{
    Value abc("abc"), n(RValue_Real(10)), i(RValue_Int32(1)), b(RValue_Bool(true));
    // The message names the type the text was to become, chosen by the other operand: float for a
    // number, int64 for an int32, bool for a bool.
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&abc.v, &n.v, 0, true); }), "unable to convert string \"abc\" to float");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&i.v, &abc.v, 0, true); }), "unable to convert string \"abc\" to int64");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&abc.v, &b.v, 0, true); }), "unable to convert string \"abc\" to bool");
    EXPECT_EQ(ErrorOf([&] { RValue_Compare(&abc.v, &n.v, 0, false); }), "");
}

TEST_F(ValueCompareTest, UnsetValuesCannotBeCompared)
{
    // Each of these kinds raises on both sides of an unset value, even with the last argument
    // false.
    const Make others[] = {Num(0), I32(0), I64(0), Boo(0), Kind(KIND_UNSET), [] { return MakeArray({}); }};
    for (const Make& m : others) {
        Value unset(RValue_Unset()), other = m();
        EXPECT_EQ(ErrorOf([&] { RValue_Compare(&unset.v, &other.v, 0, false); }), "Cannot compare unset variables");
        EXPECT_EQ(ErrorOf([&] { RValue_Compare(&other.v, &unset.v, 0, false); }), "Cannot compare unset variables");
    }
    // Text and undefined are the exceptions: against unset they answer 1 without an error, even
    // with the last argument true.
    Value unset(RValue_Unset()), text("a"), undefined;
    EXPECT_EQ(RValue_Compare(&unset.v, &text.v, 0, true), 1);
    EXPECT_EQ(RValue_Compare(&undefined.v, &unset.v, 0, true), 1);
    // Once errors are suppressed, unset against 0 answers 0, the same as equal, so a caller cannot
    // tell the two apart by the result.
    SuppressErrors quiet;
    Value zero(RValue_Real(0));
    EXPECT_EQ(RValue_Compare(&unset.v, &zero.v, 0, true), 0);
}
}  // namespace
