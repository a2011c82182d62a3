/*
 * Checks the arithmetic operators on values: which kind the result takes, how integers wrap, and
 * which error each bad pair raises. Most cases are table rows that go through Check, which runs an
 * operator on its own copy of the left value and compares the result with an Outcome, or confirms
 * that a raised error left the value as it was. Separate tests cover suppressed errors, string
 * ownership, the binary forms that return a new value, and comparisons with constants. The last of
 * these changes the global Math_Epsilon and has to put it back.
 */
#include "runner/Code/ValueOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "runner/Code/RefString.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Code/ValueText.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
class ValueOpsTest : public ValueFixture {};

using Make = std::function<Value()>;
Make Num(double x) { return [=] { return Value(RValue_Real(x)); }; }
// Stores x directly, so a bool can hold a number other than 0 and 1; bool arithmetic yields such
// values too, as in 1 += 2 giving a bool of 3.
Make Boo(double x) { return [=] { Value v(RValue_Bool(true)); v.v.val = x; return v; }; }
Make I32(int32_t n) { return [=] { return Value(RValue_Int32(n)); }; }
Make I64(int64_t n) { return [=] { return Value(RValue_Int64(n)); }; }
Make Str(const char* s) { return [=] { return Value(s); }; }
Make Undef() { return [] { return Value(RValue_Undefined()); }; }
Make Unset() { return [] { return Value(RValue_Unset()); }; }
// Prints as null with type 3 in the error messages, which makes it a handy operand that division
// and modulo refuse.
Make NullPtr() { return [] { return Value(RValue_Ptr(nullptr)); }; }
// An empty array, which the error messages print as two spaces between brackets, with type 2.
Make Arr() { return [] { return MakeArray({}); }; }

// What the left value must be afterwards, or the error it must raise.
struct Outcome {
    // When set, the case must raise exactly this text and the remaining fields are not read.
    const char* error = nullptr;
    uint32_t kind = KIND_UNDEFINED;
    // Read for both numbers and bools, since a bool keeps its value in the same field.
    double number = 0;
    // Holds int32 results as well; they are widened for the comparison, so one field serves both
    // integer kinds.
    int64_t integer = 0;
    const char* text = nullptr;
};
Outcome IsNumber(double x) { Outcome o; o.kind = KIND_NUMBER; o.number = x; return o; }
Outcome IsBool(double x) { Outcome o; o.kind = KIND_BOOL; o.number = x; return o; }
Outcome IsInt32(int32_t n) { Outcome o; o.kind = KIND_INT32; o.integer = n; return o; }
Outcome IsInt64(int64_t n) { Outcome o; o.kind = KIND_INT64; o.integer = n; return o; }
Outcome IsString(const char* s) { Outcome o; o.kind = KIND_STRING; o.text = s; return o; }
Outcome Raises(const char* e) { Outcome o; o.error = e; return o; }

// Renders a value as text, so that two values of any printable kind can be compared without a
// switch over kinds.
std::string TextOf(RValue* v)
{
    TextBuffer b = {nullptr, 0, 0};
    TextBuffer_AppendValue(&b, v);
    // The buffer starts with no storage, so data may still be null if nothing was appended. The
    // copy has to be made before the buffer is freed.
    std::string s = b.data ? b.data : "";
    TextBuffer_Free(&b);
    return s;
}

// Compares a value with the fields of the outcome that its kind uses. Kinds outside the switch are
// checked by kind alone.
void CheckOutcome(RValue* v, const Outcome& o)
{
    // Stops here on a mismatch, because the switch below reads the field that belongs to the
    // expected kind and would misread a value of another kind.
    ASSERT_EQ(RValue_GetKind(v), o.kind);
    switch (o.kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // NaN is unequal to itself, so an expected NaN needs its own test.
        if (std::isnan(o.number))
            EXPECT_TRUE(std::isnan(v->val));
        else
            EXPECT_EQ(v->val, o.number);
        break;
    case KIND_INT32: EXPECT_EQ(v->v32, o.integer); break;
    case KIND_INT64: EXPECT_EQ(v->v64, o.integer); break;
    // Reads a string without storage as empty text, so a result such as 2 times a null string may
    // match "" either way.
    case KIND_STRING: EXPECT_STREQ(RValue_GetStringOrEmpty(v), o.text); break;
    default: break;
    }
}

// Runs one operator case: the left value must end as expected, or keep what it held when
// the operator raises.
void Check(const char* label, Value left, const std::function<void(RValue*)>& op, const Outcome& o)
{
    SCOPED_TRACE(label);
    if (o.error) {
        // Undefined and unset values are not rendered; for them, as for an empty string, only the
        // kind is compared afterwards.
        std::string before = RValue_GetKind(&left.v) == KIND_UNDEFINED || RValue_GetKind(&left.v) == KIND_UNSET
                                 ? "" : TextOf(&left.v);
        // The whole kind word is kept, so a change to any of its bits by the failed operator shows
        // up.
        uint32_t kindBefore = left.v.kind;
        EXPECT_EQ(ErrorOf([&] { op(&left.v); }), o.error);
        EXPECT_EQ(left.v.kind, kindBefore);
        // Catches an operator that altered the contents before raising, for example a string
        // partly extended and then refused.
        if (!before.empty()) {
            EXPECT_EQ(TextOf(&left.v), before);
        }
    } else {
        // The error check comes first, so an unexpected error is reported by its text and not only
        // as a wrong result.
        EXPECT_EQ(ErrorOf([&] { op(&left.v); }), "");
        CheckOutcome(&left.v, o);
    }
}

using Compound = void (*)(RValue*, const RValue*);
// Both operands are makers, so no row can be affected by what an earlier operator did to its
// values.
struct CompoundCase {
    const char* label;
    Make left;
    Compound op;
    Make right;
    Outcome expect;
};

// The left kind mostly decides the result. A bool stays a bool and int32 with int32 wraps, but a
// number on the right turns either integer kind into a number. An int64 on the right is treated
// unevenly: += keeps int32 and adds only the low word, so 5 + 0x100000001 gives 6, while *=, /=
// and %= widen to int64, which is why INT32_MIN / -1 gives 2147483648 there and wraps with an
// int32 divisor.
TEST_F(ValueOpsTest, CompoundAssignmentTable)
{
    // Strings multiply only from the right: 3 * "ab" repeats the text, and a count of zero or less
    // gives an empty string, while "ab" * 2 raises. Dividing a number by 0 gives infinity, but
    // integer division by 0 raises, and so does modulo by 0 for numbers and integers alike. The
    // remainder takes the sign of the left side: -7 % 3 is -1 and 7 % -2 is 1.
    const CompoundCase cases[] = {
        // +=
        {"bool 1 += 2 stays bool", Boo(1), RValue_AddAssign, Num(2), IsBool(3)},
        {"number += numeric text", Num(1), RValue_AddAssign, Str("2"), IsNumber(3)},
        {"number += text", Num(1), RValue_AddAssign, Str("abc"), Raises("unable to convert string \"abc\" to number")},
        {"string += string", Str("ab"), RValue_AddAssign, Str("cd"), IsString("abcd")},
        {"string += number", Str("ab"), RValue_AddAssign, Num(1), Raises("unable to add a number to string")},
        {"int32 += number", I32(5), RValue_AddAssign, Num(0.5), IsNumber(5.5)},
        {"int32 += int64 low word", I32(5), RValue_AddAssign, I64(0x100000001ll), IsInt32(6)},
        {"int32 += int32 wraps", I32(INT32_MAX), RValue_AddAssign, I32(1), IsInt32(INT32_MIN)},
        {"int64 += int32", I64(1ll << 40), RValue_AddAssign, I32(-1), IsInt64((1ll << 40) - 1)},
        {"int64 += number", I64(2), RValue_AddAssign, Num(0.5), IsNumber(2.5)},
        {"undefined += 1", Undef(), RValue_AddAssign, Num(1), Raises("unable to add undefined to a string")},
        {"array += 1", Arr(), RValue_AddAssign, Num(1), Raises("invalid type for += lhs=[  ] (type=2), rhs=1 (type=0)")},
        // -=
        {"text 10 -= 4", Str("10"), RValue_SubAssign, Num(4), IsNumber(6)},
        {"text x -= 1", Str("x"), RValue_SubAssign, Num(1), Raises("unable to convert string \"x\" to number")},
        {"bool -= keeps bool", Boo(1), RValue_SubAssign, Num(1), IsBool(0)},
        {"int32 -= int32", I32(6), RValue_SubAssign, I32(2), IsInt32(4)},
        {"int32 -= number", I32(6), RValue_SubAssign, Num(0.5), IsNumber(5.5)},
        {"int64 -= int64 wraps", I64(INT64_MIN), RValue_SubAssign, I64(1), IsInt64(INT64_MAX)},
        // *=
        {"int32 3 * ab", I32(3), RValue_MulAssign, Str("ab"), IsString("ababab")},
        {"number 0 * ab", Num(0), RValue_MulAssign, Str("ab"), IsString("")},
        {"int32 -2 * ab", I32(-2), RValue_MulAssign, Str("ab"), IsString("")},
        {"number 2 * empty", Num(2), RValue_MulAssign, Str(""), IsString("")},
        {"number 2 * no text", Num(2), RValue_MulAssign, Str(nullptr), IsString("")},
        {"bool 1 * xy", Boo(1), RValue_MulAssign, Str("xy"), IsString("xy")},
        {"int64 2 * ab", I64(2), RValue_MulAssign, Str("ab"), IsString("abab")},
        {"string * number", Str("ab"), RValue_MulAssign, Num(2), Raises("invalid type for *= lhs=ab (type=1), rhs=2 (type=0)")},
        {"int32 -3 * int64 4", I32(-3), RValue_MulAssign, I64(4), IsInt64(-12)},
        {"int32 * int32 wraps", I32(0x10000), RValue_MulAssign, I32(0x10000), IsInt32(0)},
        {"int32 * number", I32(3), RValue_MulAssign, Num(0.5), IsNumber(1.5)},
        {"int64 * int32", I64(1ll << 40), RValue_MulAssign, I32(4), IsInt64(1ll << 42)},
        {"bool * number keeps bool", Boo(1), RValue_MulAssign, Num(4), IsBool(4)},
        // /=
        {"int32 7 / int32 2", I32(7), RValue_DivAssign, I32(2), IsInt32(3)},
        {"int32 7 / number 2", I32(7), RValue_DivAssign, Num(2), IsNumber(3.5)},
        {"int32 7 / int64 2", I32(7), RValue_DivAssign, I64(2), IsInt64(3)},
        {"int32 / int32 0", I32(7), RValue_DivAssign, I32(0), Raises("unable to divide by 0")},
        {"int64 / int32 0", I64(7), RValue_DivAssign, I32(0), Raises("unable to divide by 0")},
        {"int32 min / -1 wraps", I32(INT32_MIN), RValue_DivAssign, I32(-1), IsInt32(INT32_MIN)},
        {"int32 min / int64 -1", I32(INT32_MIN), RValue_DivAssign, I64(-1), IsInt64(2147483648ll)},
        {"int64 min / -1 wraps", I64(INT64_MIN), RValue_DivAssign, I64(-1), IsInt64(INT64_MIN)},
        {"number / 0", Num(6), RValue_DivAssign, Num(0), IsNumber(INFINITY)},
        {"number / ptr", Num(5), RValue_DivAssign, NullPtr(), Raises("invalid type for /= lhs=5 (type=0), rhs=null (type=3)")},
        {"int64 / ptr", I64(5), RValue_DivAssign, NullPtr(), Raises("invalid type for /= lhs=5 (type=10), rhs=null (type=3)")},
        {"int32 / ptr", I32(5), RValue_DivAssign, NullPtr(), Raises("REAL argument incorrect type ptr")},
        {"text / number", Str("9"), RValue_DivAssign, Num(2), IsNumber(4.5)},
        // %=
        {"number 5 % 0", Num(5), RValue_ModAssign, Num(0), Raises("unable to mod by 0")},
        {"number -7 % 3", Num(-7), RValue_ModAssign, Num(3), IsNumber(-1)},
        {"number % text 0", Num(5), RValue_ModAssign, Str("0"), Raises("unable to mod by 0")},
        {"int32 7 % int32 -2", I32(7), RValue_ModAssign, I32(-2), IsInt32(1)},
        {"int32 7 % int64 2", I32(7), RValue_ModAssign, I64(2), IsInt64(1)},
        {"int32 7 % number 2.5", I32(7), RValue_ModAssign, Num(2.5), IsNumber(2)},
        {"int32 % int32 0", I32(7), RValue_ModAssign, I32(0), Raises("unable to mod by 0")},
        {"int64 % int32 0", I64(7), RValue_ModAssign, I32(0), Raises("unable to mod by 0")},
        {"int32 min % -1", I32(INT32_MIN), RValue_ModAssign, I32(-1), IsInt32(0)},
        {"int64 min % int32 -1", I64(INT64_MIN), RValue_ModAssign, I32(-1), IsInt64(0)},
        {"int32 % ptr", I32(5), RValue_ModAssign, NullPtr(), Raises("invalid type for %= lhs=5 (type=7), rhs=null (type=3)")},
        {"text 7 % 4", Str("7"), RValue_ModAssign, Num(4), IsNumber(3)},
    };
    for (const CompoundCase& c : cases) {
        // Held in a named value because the operator takes a pointer to it, which must stay valid
        // until Check returns.
        Value right = c.right();
        Check(c.label, c.left(), [&](RValue* l) { c.op(l, &right.v); }, c.expect);
    }
}

// With errors suppressed the operators return normally, so what they leave in the left value
// becomes visible to the caller.
TEST_F(ValueOpsTest, ErrorsSuppressedLeaveTheDocumentedValues)
{
    SuppressErrors quiet;
    Value n(RValue_Real(5)), zero(RValue_Real(0));
    RValue_ModAssign(&n.v, &zero.v);
    // A number taken modulo 0 becomes NaN, whereas the integer cases below keep the old value.
    EXPECT_TRUE(std::isnan(n.v.val));
    EXPECT_TRUE(g_ErrorOccurred);
    Value i(RValue_Int32(7)), izero(RValue_Int32(0));
    // An integer has no NaN to fall back on, so both modulo and division by zero leave the 7 in
    // place.
    RValue_ModAssign(&i.v, &izero.v);
    CheckOutcome(&i.v, IsInt32(7));
    RValue_DivAssign(&i.v, &izero.v);
    CheckOutcome(&i.v, IsInt32(7));
    Value s("ab");
    // The right side is a number, though NaN by now; the refused addition leaves the text
    // unchanged.
    RValue_AddAssign(&s.v, &n.v);
    CheckOutcome(&s.v, IsString("ab"));
}

// These forms take a plain C++ constant on the right, so no second value is built. The results
// follow the kind of the left side, with a few points to keep: an int32 plus numeric text stays
// int32, and an int64 constant added to an int32 counts only by its low word, so 1 + 0x100000005
// gives 6.
TEST_F(ValueOpsTest, ConstantOperandTable)
{
    const struct {
        const char* label;
        Make left;
        // A wrapper, because the constant's type differs from one function to the next and a
        // single function pointer type would not fit them all.
        std::function<void(RValue*)> op;
        Outcome expect;
    } cases[] = {
        {"number += int", Num(1), [](RValue* v) { RValue_AddAssignInt(v, 2); }, IsNumber(3)},
        {"bool += int", Boo(1), [](RValue* v) { RValue_AddAssignInt(v, 2); }, IsBool(3)},
        {"int32 += int wraps", I32(INT32_MAX), [](RValue* v) { RValue_AddAssignInt(v, 1); }, IsInt32(INT32_MIN)},
        {"int64 += int", I64(0), [](RValue* v) { RValue_AddAssignInt(v, -1); }, IsInt64(-1)},
        {"string += int", Str("a"), [](RValue* v) { RValue_AddAssignInt(v, 1); }, Raises("unable to add a number to string")},
        {"array += int", Arr(), [](RValue* v) { RValue_AddAssignInt(v, 3); },
         Raises("invalid type for += lhs=[  ] (type=2), rhs=3 (type=0)")},
        {"int32 += int64 low word", I32(1), [](RValue* v) { RValue_AddAssignInt64(v, 0x100000005ll); }, IsInt32(6)},
        {"number += int64", Num(1), [](RValue* v) { RValue_AddAssignInt64(v, 1ll << 40); }, IsNumber(1099511627777.0)},
        {"int64 += int64", I64(1), [](RValue* v) { RValue_AddAssignInt64(v, 1ll << 40); }, IsInt64((1ll << 40) + 1)},
        {"array += int64", Arr(), [](RValue* v) { RValue_AddAssignInt64(v, 3); },
         Raises("invalid type for += lhs=[  ] (type=2), rhs=3 (type=10)")},
        {"int32 += real", I32(1), [](RValue* v) { RValue_AddAssignReal(v, 0.5); }, IsNumber(1.5)},
        {"int64 += real", I64(2), [](RValue* v) { RValue_AddAssignReal(v, 0.25); }, IsNumber(2.25)},
        {"string += real", Str("a"), [](RValue* v) { RValue_AddAssignReal(v, 1); }, Raises("unable to add a number to string")},
        {"number += text", Num(1), [](RValue* v) { RValue_AddAssignText(v, "2"); }, IsNumber(3)},
        {"int32 += text", I32(1), [](RValue* v) { RValue_AddAssignText(v, "2"); }, IsInt32(3)},
        {"string += text", Str("a"), [](RValue* v) { RValue_AddAssignText(v, "b"); }, IsString("ab")},
        {"string += no text", Str("a"), [](RValue* v) { RValue_AddAssignText(v, nullptr); }, IsString("a")},
        {"number += word", Num(1), [](RValue* v) { RValue_AddAssignText(v, "x"); },
         Raises("unable to convert string \"x\" to number")},
        {"array += text", Arr(), [](RValue* v) { RValue_AddAssignText(v, "t"); },
         Raises("invalid type for += lhs=[  ] (type=2), rhs=t (type=1)")},
        {"number |= int", Num(5), [](RValue* v) { RValue_OrAssignInt(v, 2); }, IsNumber(7)},
        {"bool |= int", Boo(1), [](RValue* v) { RValue_OrAssignInt(v, 2); }, IsBool(3)},
        {"int32 |= int", I32(4), [](RValue* v) { RValue_OrAssignInt(v, 1); }, IsInt32(5)},
        {"int64 1 |= -2", I64(1), [](RValue* v) { RValue_OrAssignInt(v, -2); }, IsInt64(-1)},
        {"int64 high word kept", I64(0x100000000ll), [](RValue* v) { RValue_OrAssignInt(v, 1); }, IsInt64(0x100000001ll)},
        {"undefined |= int", Undef(), [](RValue* v) { RValue_OrAssignInt(v, 1); }, Raises("unable to add undefined to a string")},
    };
    // For |= on an int64 the int constant is sign-extended: 1 | -2 gives -1 over all 64 bits, and
    // a positive constant leaves the high word alone, so 0x100000000 | 1 gives 0x100000001.
    for (const auto& c : cases) Check(c.label, c.left(), c.op, c.expect);
}

// The step changes the value in place and returns what it held before. Numeric text becomes a
// number, both integer kinds wrap, and a bool is uneven: ++ turns it into a number while -- keeps
// it a bool.
TEST_F(ValueOpsTest, IncrementTable)
{
    using Step = RValue (*)(RValue*);
    const struct {
        const char* label;
        Make start;
        Step step;
        // Describes the stepped value; the returned old value is checked against start in the
        // loop.
        Outcome after;
    } cases[] = {
        {"number ++", Num(1), RValue_PostIncrement, IsNumber(2)},
        {"number --", Num(1), RValue_PostDecrement, IsNumber(0)},
        {"bool ++ becomes number", Boo(1), RValue_PostIncrement, IsNumber(2)},
        {"bool -- stays bool", Boo(1), RValue_PostDecrement, IsBool(0)},
        {"text ++", Str("4"), RValue_PostIncrement, IsNumber(5)},
        {"text --", Str("4"), RValue_PostDecrement, IsNumber(3)},
        {"text x ++", Str("x"), RValue_PostIncrement, Raises("unable to convert string \"x\" to number")},
        {"int32 max ++ wraps", I32(INT32_MAX), RValue_PostIncrement, IsInt32(INT32_MIN)},
        {"int32 min -- wraps", I32(INT32_MIN), RValue_PostDecrement, IsInt32(INT32_MAX)},
        {"int64 ++", I64(1ll << 40), RValue_PostIncrement, IsInt64((1ll << 40) + 1)},
        {"undefined ++", Undef(), RValue_PostIncrement, Raises("unable to add undefined to a string")},
        {"unset --", Unset(), RValue_PostDecrement, Raises("STRING argument is unset")},
        {"array ++", Arr(), RValue_PostIncrement, Raises("invalid type for ++ lhs=[  ] (type=2), rhs=[  ] (type=2)")},
    };
    for (const auto& c : cases) {
        Value start = c.start();
        Value old;
        // Check works on a copy, so start keeps the original for the comparison below. The result
        // goes straight into old, which then owns it; if the step raises, old remains undefined.
        Check(c.label, start, [&](RValue* v) { old.v = c.step(v); }, c.after);
        if (!c.after.error) {
            // The trace set inside Check ended with that call, so the label is set again for these
            // two checks.
            SCOPED_TRACE(c.label);
            EXPECT_EQ(old.v.kind, start.v.kind);
            EXPECT_EQ(TextOf(&old.v), TextOf(&start.v));
        }
    }
}

// The old value must take over the reference the variable held, with no extra one taken or lost.
TEST_F(ValueOpsTest, IncrementAnswersTheOldStringWithItsOwnReference)
{
    Value v("41");
    // A bare pointer that holds no reference; it stays valid below because old keeps the string
    // alive.
    RefCountedString* s = v.v.pString;
    Value old;
    old.v = RValue_PostIncrement(&v.v);
    EXPECT_EQ(old.v.pString, s);
    // The variable now holds a number, so old is the sole owner. A count of 2 would mean a leaked
    // reference.
    EXPECT_EQ(s->refCount.load(), 1);
    CheckOutcome(&v.v, IsNumber(42));
}

// Left and right are the same value here. An implementation that released or overwrote the left
// text before copying the right one would read lost data.
TEST_F(ValueOpsTest, StringPlusItself)
{
    Value s("ab");
    RValue_AddAssign(&s.v, &s.v);
    CheckOutcome(&s.v, IsString("abab"));
    // Checks the stored length apart from the text, since a comparison up to the terminator would
    // not notice a wrong one.
    EXPECT_EQ(s.v.pString->length, 4);
}

// The binary forms return a new value and must not convert the operand in place: "10" - 4 gives 6
// while the operand is still the string "10".
TEST_F(ValueOpsTest, BinaryFormsLeaveTheLeftAlone)
{
    Value ten("10");
    Value r;
    r.v = RValue_SubInt(&ten.v, 4);
    CheckOutcome(&r.v, IsNumber(6));
    CheckOutcome(&ten.v, IsString("10"));
    // Int32 operands with an int constant give numbers here: 3 * 2 is the number 6, unlike *=
    // between two int32 values, which stays int32.
    RValue three = RValue_Int32(3), seven = RValue_Int32(7);
    // Assigning to r.v directly bypasses any release of the old content, so r is freed before each
    // new result.
    RValue_Free(&r.v);
    r.v = RValue_MulInt(&three, 2);
    CheckOutcome(&r.v, IsNumber(6));
    RValue_Free(&r.v);
    r.v = RValue_DivReal(&seven, 2);
    CheckOutcome(&r.v, IsNumber(3.5));
    RValue_Free(&r.v);
    r.v = RValue_ModInt(&seven, 4);
    CheckOutcome(&r.v, IsNumber(3));
    RValue_Free(&r.v);
    r.v = RValue_SubReal(&seven, 0.5);
    CheckOutcome(&r.v, IsNumber(6.5));
    RValue_Free(&r.v);
    // The two calls below raise before anything is assigned, so r is given a plain undefined to
    // hold until it is destroyed.
    r.v = RValue_Undefined();
    Value ab("ab");
    EXPECT_EQ(ErrorOf([&] { r.v = RValue_MulReal(&ab.v, 2); }), "invalid type for *= lhs=ab (type=1), rhs=2 (type=0)");
    EXPECT_EQ(ErrorOf([&] { r.v = RValue_ModInt(&ten.v, 0); }), "unable to mod by 0");
    // Neither the successful subtraction nor the failed modulo may keep a reference to the
    // operand's string.
    EXPECT_EQ(ten.v.pString->refCount.load(), 1);
}

// Undefined is neither less than, equal to, nor less than or equal to 0. RValue_Compare answers -2
// for that pair, so a bare test for a negative result would wrongly call it less.
TEST_F(ValueOpsTest, ComparisonsAgainstConstants)
{
    Value undef(RValue_Undefined()), minus(RValue_Real(-1)), tiny(RValue_Real(1e-6)), three("3"), big(RValue_Int64(5));
    Value arr = MakeArray({});
    EXPECT_FALSE(RValue_LessInt(&undef.v, 0));
    EXPECT_FALSE(RValue_LessEqualInt(&undef.v, 0));
    EXPECT_FALSE(RValue_EqualInt(&undef.v, 0));
    EXPECT_TRUE(RValue_LessInt(&minus.v, 0));
    // 1e-6 lies within the default Math_Epsilon of 0, so it counts as equal: <= and == hold
    // although the value is larger.
    EXPECT_TRUE(RValue_LessEqualInt(&tiny.v, 0));
    EXPECT_FALSE(RValue_LessInt(&tiny.v, 0));
    EXPECT_TRUE(RValue_EqualInt(&tiny.v, 0));
    EXPECT_TRUE(RValue_LessReal(&minus.v, -0.5));
    EXPECT_TRUE(RValue_LessEqualReal(&minus.v, -1));
    EXPECT_TRUE(RValue_LessInt64(&big.v, 6));
    EXPECT_FALSE(RValue_LessInt64(&big.v, 5));
    EXPECT_TRUE(RValue_LessEqualInt64(&big.v, 5));
    EXPECT_TRUE(RValue_EqualInt(&three.v, 3));
    // Ordering an array against a number raises, but an equality test quietly answers false.
    EXPECT_EQ(ErrorOf([&] { RValue_LessInt(&arr.v, 0); }), "Illegal array use");
    EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(RValue_EqualInt(&arr.v, 0)); }), "");
    // The epsilon is global and would leak into other tests, so it is restored by hand. The check
    // in between is an EXPECT, which carries on after a failure; an ASSERT would return early and
    // skip the restore. At 1e-9 the value 1e-6 no longer equals 0.
    double saved = Math_Epsilon;
    Math_Epsilon = 1e-9;
    EXPECT_FALSE(RValue_EqualInt(&tiny.v, 0));
    Math_Epsilon = saved;
}
}  // namespace
