/*
 * Checks how the Arg_Get functions turn one script argument into a C++ value, and what they report
 * when its kind does not fit. Most tests hand RunTable a getter, its rows and a fallback: a row
 * expects either an answer with no error or an exact message, and error rows are run again with
 * errors suppressed. The messages begin with a global built-in name that the fixture sets.
 * Arg_GetString has a table of its own, and the last two tests cover the scratch area, which the
 * fixture resets after each test.
 */
#include "runner/Function/ArgGetters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/Code/ValueTestUtil.h"

namespace {
class ArgGettersTest : public ValueFixture {
protected:
    void SetUp() override
    {
        ValueFixture::SetUp();
        // Each expected message starts with this name, as in "test_fn argument 2 ...", so it has
        // to be set before a getter can fail.
        g_CurrentBuiltinName = "test_fn";
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse: scratch area and name first, the base fixture last.
        ArgScratch_Reset();
        g_CurrentBuiltinName = nullptr;
        ValueFixture::TearDown();
    }
};

using Make = std::function<Value()>;
// These makers return a closure, so a table row holds only a recipe and the argument is built when
// its row runs.
Make Num(double x) { return [=] { return Value(RValue_Real(x)); }; }
Make Boo(bool b) { return [=] { return Value(RValue_Bool(b)); }; }
Make I32(int32_t n) { return [=] { return Value(RValue_Int32(n)); }; }
Make I64(int64_t n) { return [=] { return Value(RValue_Int64(n)); }; }
// The closure keeps only the pointer, so the text must outlive it, as the literals in the tables
// do. A null pointer gives a string value without text.
Make Str(const char* s) { return [=] { return Value(s); }; }
Make Ptr(uintptr_t p) { return [=] { return Value(RValue_Ptr(reinterpret_cast<void*>(p))); }; }
Make Undef() { return [] { return Value(RValue_Undefined()); }; }
Make Arr() { return [] { return MakeArray({}); }; }

// An answer, or an error whose message is given (the answer while suppressed must then be
// the getter's fallback).
struct Row {
    const char* label;
    Make arg;
    // Cast to the getter's type before comparing. NAN means that the result must be NaN.
    double answer;
    // Null when the getter must succeed.
    const char* error;
};

// Callers name T explicitly; without that, a lambda could not be converted to the function pointer
// that get expects.
template <class T>
void RunTable(const char* getter, T (*get)(RValue*, int), const std::vector<Row>& rows, T fallback)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(getter) + ": " + r.label);
        // The argument sits second, so the messages name argument 2.
        Value args[2] = {Value(RValue_Undefined()), r.arg()};
        if (r.error) {
            // The first call checks the message. The second runs with errors suppressed, so the
            // getter returns: it must give the fallback and still set g_ErrorOccurred.
            EXPECT_EQ(ErrorOf([&] { get(&args[0].v, 1); }), r.error);
            SuppressErrors quiet;
            EXPECT_EQ(get(&args[0].v, 1), fallback);
            EXPECT_TRUE(g_ErrorOccurred);
        } else {
            T got{};
            EXPECT_EQ(ErrorOf([&] { got = get(&args[0].v, 1); }), "");
            // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
            if (std::isnan(r.answer))
                EXPECT_TRUE(std::isnan(static_cast<double>(got)));
            else
                EXPECT_EQ(got, static_cast<T>(r.answer));
        }
    }
}

TEST_F(ArgGettersTest, GetInt32)
{
    // Fractions are cut toward zero, and 1e10, which does not fit, gives INT32_MIN. An int64 keeps
    // its low 32 bits instead: 0x100000007 gives 7. The text "-5" is refused here although
    // Arg_GetFloat accepts it.
    RunTable<int32_t>("Arg_GetInt32", Arg_GetInt32,
        {
            {"3.9", Num(3.9), 3, nullptr},
            {"-3.9", Num(-3.9), -3, nullptr},
            {"1e10", Num(1e10), INT32_MIN, nullptr},
            {"bool", Boo(true), 1, nullptr},
            {"int64 low word", I64(0x100000007ll), 7, nullptr},
            {"text 12", Str("12"), 12, nullptr},
            {"hex text", Str("0x1F"), 31, nullptr},
            {"text abc", Str("abc"), 0, "test_fn argument 2 incorrect type (string) expecting a Number (QBGI32)"},
            {"text -5", Str("-5"), 0, "test_fn argument 2 incorrect type (string) expecting a Number (QBGI32)"},
            {"ptr", Ptr(0x10), 0, "test_fn argument 2 incorrect type (ptr) expecting a Number (QBGI32)"},
            {"undefined", Undef(), 0, "test_fn argument 2 incorrect type (undefined) expecting a Number (QBGI32)"},
            {"array", Arr(), 0, "test_fn argument 2 incorrect type (array) expecting a Number (QBGI32)"},
        },
        0);
}

TEST_F(ArgGettersTest, NanFromATextIsReportedAndThenReadAsUsual)
{
    // The leading digit gets this text past the check that turns "abc" away, and only the
    // conversion fails. Under suppression the answer is then INT32_MIN instead of the fallback 0,
    // which a RunTable row cannot express. The argument sits at index 0, so the message names
    // argument 1.
    Value arg("12abc");
    EXPECT_EQ(ErrorOf([&] { Arg_GetInt32(&arg.v, 0); }),
              "test_fn argument 1 unable to convert to integer from provided string (12abc), result is nan");
    SuppressErrors quiet;
    EXPECT_EQ(Arg_GetInt32(&arg.v, 0), INT32_MIN);
    EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(ArgGettersTest, GetFloatAndGetReal)
{
    // A leading minus is accepted in a text here, but "-x" is still refused. "7x" quietly becomes
    // NaN, where Arg_GetInt32 reports an error for such a text.
    RunTable<double>("Arg_GetFloat", Arg_GetFloat,
        {
            {"number", Num(2.5), 2.5, nullptr},
            {"int64", I64(1ll << 40), 1099511627776.0, nullptr},
            {"text -5", Str("-5"), -5, nullptr},
            {"text 7.25", Str("7.25"), 7.25, nullptr},
            {"digit-led text that is no number", Str("7x"), NAN, nullptr},
            {"text -x", Str("-x"), 0, "test_fn argument 2 incorrect type (string) expecting a Number (QBGF)"},
            {"ptr", Ptr(1), 0, "test_fn argument 2 incorrect type (ptr) expecting a Number (QBGF)"},
        },
        0.0);
    // Unlike Arg_GetFloat, this getter refuses "-5". A string without text is refused as well and
    // does not read as 0.
    RunTable<double>("Arg_GetReal", Arg_GetReal,
        {
            {"bool", Boo(true), 1, nullptr},
            {"int32", I32(-4), -4, nullptr},
            {"text 5", Str("5"), 5, nullptr},
            {"text -5", Str("-5"), 0, "test_fn argument 2 incorrect type (string) expecting a Number (QBGR)"},
            {"text without text", Str(nullptr), 0, "test_fn argument 2 incorrect type (string) expecting a Number (QBGR)"},
            {"undefined", Undef(), 0, "test_fn argument 2 incorrect type (undefined) expecting a Number (QBGR)"},
        },
        0.0);
}

TEST_F(ArgGettersTest, GetUInt32AndGetInt64)
{
    // Negative numbers wrap, so -1 gives 4294967295, but a number above the range gives 0: 5e9
    // does not become 705032704, its remainder modulo 2^32.
    RunTable<uint32_t>("Arg_GetUInt32", Arg_GetUInt32,
        {
            {"-1", Num(-1), 4294967295.0, nullptr},
            {"3e9", Num(3e9), 3e9, nullptr},
            {"5e9", Num(5e9), 0, nullptr},
            {"int32 -1", I32(-1), 4294967295.0, nullptr},
            {"text 4000000000", Str("4000000000"), 4e9, nullptr},
            {"undefined", Undef(), 0, "test_fn argument 2 incorrect type (undefined) expecting a Number (QBGU32)"},
        },
        0u);
    // 0x10000000000 is 2^40, which shows that hex text is not narrowed to 32 bits on the way.
    RunTable<int64_t>("Arg_GetInt64", Arg_GetInt64,
        {
            {"-2.5", Num(-2.5), -2, nullptr},
            {"int32", I32(-9), -9, nullptr},
            {"int64", I64(1ll << 40), 1099511627776.0, nullptr},
            {"hex text kept as int64", Str("0x10000000000"), 1099511627776.0, nullptr},
            {"text", Str("x"), 0, "test_fn argument 2 incorrect type (string) expecting a Number"},
        },
        int64_t{0});
}

TEST_F(ArgGettersTest, GetBool)
{
    // A number has to exceed 0.5 to be true, so 0.5 itself is false. Undefined reads as false
    // without an error, while the number getters report it; text is refused even when it says
    // "true".
    RunTable<bool>("Arg_GetBool", Arg_GetBool,
        {
            {"0.6", Num(0.6), 1, nullptr},
            {"0.5", Num(0.5), 0, nullptr},
            {"bool", Boo(true), 1, nullptr},
            {"int32 0", I32(0), 0, nullptr},
            {"int64 2", I64(2), 1, nullptr},
            {"ptr", Ptr(8), 1, nullptr},
            {"null ptr", Ptr(0), 0, nullptr},
            {"undefined", Undef(), 0, nullptr},
            {"text", Str("true"), 0, "test_fn argument 2 incorrect type (string) expecting a Boolean (QBGB)"},
            {"array", Arr(), 0, "test_fn argument 2 incorrect type (array) expecting a Boolean (QBGB)"},
        },
        false);
}

TEST_F(ArgGettersTest, GetPointerAndPointerOrNumber)
{
    // RunTable casts its double answer to T, which cannot be done for void*, so the pointer
    // getters are wrapped to return an integer.
    auto asInt = [](void* (*get)(RValue*, int)) {
        return [get](RValue* a, int i) { return reinterpret_cast<intptr_t>(get(a, i)); };
    };
    // Static, so the lambdas below can use them without a capture; a lambda with a capture does
    // not convert to a function pointer.
    static auto pointer = asInt(Arg_GetPointer);
    static auto either = asInt(Arg_GetPointerOrNumber);
    RunTable<intptr_t>("Arg_GetPointer", [](RValue* a, int i) { return pointer(a, i); },
        {
            {"ptr", Ptr(0x1234), 0x1234, nullptr},
            {"number", Num(1), 0, "test_fn argument 2 incorrect type (number) expecting a Pointer"},
        },
        0);
    // The fallback here is -1, not the null of Arg_GetPointer. A bool is refused, although the
    // plain number getters take it as 1.
    RunTable<intptr_t>("Arg_GetPointerOrNumber", [](RValue* a, int i) { return either(a, i); },
        {
            {"number", Num(12.7), 12, nullptr},
            {"ptr", Ptr(0x1234), 0x1234, nullptr},
            {"int32", I32(-2), -2, nullptr},
            {"int64", I64(1ll << 40), 1099511627776.0, nullptr},
            {"bool", Boo(true), 0, "test_fn argument 2 incorrect type (bool) expecting a Number or Pointer"},
        },
        -1);
}

TEST_F(ArgGettersTest, GetString)
{
    // A table of its own, since RunTable holds answers as double. Whole numbers are written
    // without decimals and 2.5 with two, as "2.50".
    const struct {
        const char* label;
        Make arg;
        const char* text;
        const char* error;
    } rows[] = {
        {"string", Str("abc"), "abc", nullptr},
        {"string without text", Str(nullptr), "", nullptr},
        {"number 2", Num(2), "2", nullptr},
        {"number 2.5", Num(2.5), "2.50", nullptr},
        {"bool", Boo(true), "1", nullptr},
        {"int64", I64(-5), "-5", nullptr},
        {"undefined", Undef(), "", "test_fn argument 2 incorrect type (undefined) expecting a String (QBGS)"},
        {"array", Arr(), "", "test_fn argument 2 incorrect type (array) expecting a String (QBGS)"},
        {"ptr", Ptr(1), "", "test_fn argument 2 incorrect type (ptr) expecting a String (QBGS)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value args[2] = {Value(RValue_Undefined()), r.arg()};
        if (r.error) {
            EXPECT_EQ(ErrorOf([&] { Arg_GetString(&args[0].v, 1); }), r.error);
            SuppressErrors quiet;
            // The fallback is an empty text and not a null pointer, which EXPECT_STREQ would tell
            // apart.
            EXPECT_STREQ(Arg_GetString(&args[0].v, 1), "");
        } else {
            EXPECT_STREQ(Arg_GetString(&args[0].v, 1), r.text);
        }
    }
}

TEST_F(ArgGettersTest, TextsStayIntactWhenTheScratchAreaGrows)
{
    Value args[2] = {Value(RValue_Real(1.5)), Value(RValue_Int64(123456789))};
    // Both pointers are kept across the allocations below, so growth may neither move nor
    // overwrite texts already handed out.
    const char* first = Arg_GetString(&args[0].v, 0);
    const char* second = Arg_GetString(&args[0].v, 1);
    // Enough to outgrow any earlier block several times over.
    for (int i = 0; i < 8; ++i) ArgScratch_Alloc(100000);
    // Written out in full this number has over 300 digits, so checking for "1000" shows that no
    // exponent form is used.
    Value big(RValue_Real(1e300));
    const char* third = Arg_GetString(&big.v, 0);
    EXPECT_STREQ(first, "1.50");
    EXPECT_STREQ(second, "123456789");
    EXPECT_EQ(std::string(third).substr(0, 4), "1000");
    EXPECT_NE(first, second);
}

TEST_F(ArgGettersTest, ScratchBlocksAreAlignedAndReusedAfterReset)
{
    // Sizes that are no multiple of 16, so the second block is aligned only if the allocator
    // rounds up.
    void* a = ArgScratch_Alloc(3);
    void* b = ArgScratch_Alloc(5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_NE(a, b);
    ArgScratch_Reset();
    // Only the alignment is checked after the reset; the address need not equal that of a.
    void* c = ArgScratch_Alloc(3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
}
}  // namespace
