/*
 * Checks how values become text, both through RValue_AppendText, which grows a caller's char
 * buffer, and through TextBuffer, which joins text and values. The visit set, tested here on its
 * own as well, holds the arrays being printed so that one containing itself is noticed. That set
 * and the quoting of strings outlast a single call, so the tests also check that a print ended by
 * an error does not disturb the next one.
 */
#include "runner/Code/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
class ValueTextTest : public ValueFixture {};

// RValue_AppendText may replace the buffer as it grows, so it gets the addresses of both pointer
// and capacity. On an error the current buffer is freed and the exception passed on, which lets
// ErrorOf read its message.
std::string Text(RValue* v, int capacity = 16)
{
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity)));
    std::string out;
    try {
        RValue_AppendText(&text, &capacity, v);
        out = text;
    } catch (...) {
        MEM_FREE(text);
        throw;
    }
    MEM_FREE(text);
    return out;
}

RValue WithKind(uint32_t kind)
{
    RValue v = RValue_Undefined();
    v.kind = kind;
    return v;
}

TEST_F(ValueTextTest, ScalarTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    RValue nanBool = RValue_Bool(true);
    // The same payload prints "NaN" as a real but "1" as a bool, so the truth test must count NaN
    // as true.
    nanBool.val = std::nan("");
    // Whole reals print without decimals and others with two, rounded: -0.126 gives "-0.13". The
    // whole form holds only within the int64 range, so -4e18 has no decimals while 1e20, above
    // about 9.2e18, gets ".00".
    const struct {
        RValue v;
        const char* text;
    } cases[] = {
        {RValue_Real(3.0), "3"},
        {RValue_Real(2.5), "2.50"},
        {RValue_Real(-0.126), "-0.13"},
        {RValue_Real(1e20), "100000000000000000000.00"},
        {RValue_Real(-4e18), "-4000000000000000000"},
        {RValue_Real(-0.0), "0"},
        {RValue_Real(-inf), "-inf"},
        {RValue_Real(inf), "inf"},
        {RValue_Real(std::nan("")), "NaN"},
        {nanBool, "1"},
        {RValue_Bool(false), "0"},
        {RValue_Int32(-7), "-7"},
        {RValue_Int64(-9000000000000ll), "-9000000000000"},
        {RValue_Undefined(), "undefined"},
        {RValue_Ptr(nullptr), "null"},
        {RValue_Object(nullptr), "null"},
        {WithKind(KIND_NULL), ""},
        {WithKind(KIND_VEC3), ""},
        {WithKind(KIND_ITERATOR), ""},
    };
    for (const auto& c : cases) {
        RValue v = c.v;
        EXPECT_EQ(Text(&v), c.text);
    }
    RValue p = RValue_Ptr(reinterpret_cast<void*>(0x1234));
    char expected[32];
    // The C library decides how %p looks, so the expected text is made with the same format.
    std::snprintf(expected, sizeof expected, "%p", reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(Text(&p), expected);
}

TEST_F(ValueTextTest, StringsAreQuotedOnlyInsideContainers)
{
    Value a("a"), none(static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(&a.v), "a");
    EXPECT_EQ(Text(&none.v), "");
    Value empty = MakeArray({});
    EXPECT_EQ(Text(&empty.v), "[  ]");
    Value inner = MakeArray({RValue_Int32(2), a.v});
    Value outer = MakeArray({RValue_Real(1), a.v, empty.v, inner.v, none.v});
    // The null string adds nothing, not even quotes, but its comma stays, hence the "," before the
    // closing " ]".
    EXPECT_EQ(Text(&outer.v), "[ 1,\"a\",[  ],[ 2,\"a\" ], ]");
}

TEST_F(ValueTextTest, ArrayHoldingItselfWarnsOnce)
{
    Value a = MakeArray({RValue_Real(1), RValue_Real(2)});
    RValue_Copy(&a.v.pArray->items[1], &a.v);
    EXPECT_EQ(Text(&a.v), "[ 1,\"Warning: recursive array found\" ]");
    // The same array twice side by side is not a cycle.
    Value b = MakeArray({});
    // Passes only if an array leaves the visit set once it is printed; otherwise the second b
    // would give the warning.
    Value twice = MakeArray({b.v, b.v});
    EXPECT_EQ(Text(&twice.v), "[ [  ],[  ] ]");
    RValue nullArray = WithKind(KIND_ARRAY);
    EXPECT_EQ(Text(&nullArray), "\"Warning: recursive array found\"");
}

TEST_F(ValueTextTest, UnsetRaisesAndLeavesThePrinterClean)
{
    RValue unset = RValue_Unset();
    EXPECT_EQ(ErrorOf([&] { Text(&unset); }), "STRING argument is unset");
    Value holder = MakeArray({RValue_Real(1), RValue_Unset()});
    EXPECT_EQ(ErrorOf([&] { Text(&holder.v); }), "STRING argument is unset");
    // An array left in the set by the exception would be reported as recursive the next time it is
    // printed.
    EXPECT_EQ(VisitSet_Count(), 0);
    // Strings are unquoted again at the top level after the failed nested print.
    Value a("a");
    EXPECT_EQ(Text(&a.v), "a");
}

TEST_F(ValueTextTest, TextGrowsFromAnyCapacity)
{
    std::string longText(5000, 'x');
    Value s(longText.c_str());
    Value arr = MakeArray({s.v, s.v});
    EXPECT_EQ(Text(&arr.v, 1), "[ \"" + longText + "\",\"" + longText + "\" ]");
    // Appending keeps what the text held.
    char* text = nullptr;
    int capacity = 0;
    RValue n = RValue_Real(12);
    RValue_AppendText(&text, &capacity, &n);
    RValue_AppendText(&text, &capacity, &s.v);
    EXPECT_EQ(std::string(text), "12" + longText);
    // 2 characters of "12", 5000 of the long text and the closing zero.
    EXPECT_GE(capacity, 5003);
    MEM_FREE(text);
}

struct CaptureConsole : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override
    {
        char buf[256];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        text += buf;
    }
};

TEST_F(ValueTextTest, VisitSetKeepsOrderAndRefusesAStaleRemoval)
{
    int objects[4];
    VisitSet_Clear();
    int p2 = VisitSet_Add(&objects[2]);
    int p0 = VisitSet_Add(&objects[0]);
    // The set is ordered by address, not by time of entry. objects[2] went into an empty set at
    // position 0; objects[0] has the lower address, so it takes position 0 and moves objects[2] to
    // 1.
    EXPECT_EQ(p0, 0);
    EXPECT_TRUE(VisitSet_Contains(&objects[2]));
    EXPECT_FALSE(VisitSet_Contains(&objects[1]));
    CaptureConsole log;
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    VisitSet_Remove(p2, &objects[2]);  // objects[0] went in before it, so p2 no longer holds it
    // Put back at once, because log is a local and the global pointer must not outlive it.
    g_ReleaseLog = saved;
    EXPECT_EQ(log.text, "This should not happen\n");
    EXPECT_EQ(VisitSet_Count(), 2);
    VisitSet_Remove(p0, &objects[0]);
    // Removing objects[0] moved objects[2] back down to position 0.
    VisitSet_Remove(0, &objects[2]);
    EXPECT_EQ(VisitSet_Count(), 0);
}

TEST_F(ValueTextTest, TextBufferAppendsValuesAndRefusesUndefined)
{
    TextBuffer buffer = {nullptr, 0, 0};
    TextBuffer_Append(&buffer, "n=");
    TextBuffer_Append(&buffer, nullptr);
    RValue n = RValue_Real(2.5);
    TextBuffer_AppendValue(&buffer, &n);
    Value arr = MakeArray({RValue_Int32(1)});
    TextBuffer_AppendValue(&buffer, &arr.v);
    EXPECT_STREQ(buffer.data, "n=2.50[ 1 ]");
    EXPECT_EQ(buffer.length, 11);
    EXPECT_GT(buffer.capacity, buffer.length);
    RValue undefined = RValue_Undefined();
    // RValue_AppendText prints undefined as a word, but joining it to a string is an error, and
    // the text built so far must stay as it was.
    EXPECT_EQ(ErrorOf([&] { TextBuffer_AppendValue(&buffer, &undefined); }), "unable to add undefined to a string");
    EXPECT_STREQ(buffer.data, "n=2.50[ 1 ]");
    TextBuffer_Free(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
}

TEST(TextBufferGrow, CapacityRuleAndKeptText)
{
    // The larger of two sizes wins. For {20, 18, 10} they are 20 * 1.5 = 30 and (18 + 10) * 1.5 =
    // 42, so 42; for {20, 4, 10} they are 30 and 21, so 30.
    const struct {
        int32_t capacity, length, needed, grown;
    } cases[] = {
        {0, 0, 10, 15},     // no storage: 1.5 times the need
        {20, 4, 10, 30},    // half again the old capacity
        {20, 18, 10, 42},   // 1.5 times (length + needed) when that is more
        {21, 0, 1, 31},     // halves round down
    };
    for (const auto& k : cases) {
        TextBuffer buffer = {nullptr, k.capacity, k.length};
        if (k.capacity) {
            buffer.data = static_cast<char*>(std::malloc(size_t(k.capacity)));
            // No closing zero is written, so the check below compares by length.
            std::memset(buffer.data, 'a', size_t(k.length));
        }
        TextBuffer_Grow(&buffer, k.needed);
        EXPECT_EQ(buffer.capacity, k.grown) << k.capacity << "," << k.length << "," << k.needed;
        EXPECT_EQ(buffer.length, k.length);
        ASSERT_NE(buffer.data, nullptr);
        EXPECT_EQ(std::string(buffer.data, size_t(k.length)), std::string(size_t(k.length), 'a'));
        // The writer fills the room it asked for (ASan checks the bounds).
        std::memset(buffer.data + k.length, 'b', size_t(k.needed));
        std::free(buffer.data);
    }

    // Sizes that do not fit the 32-bit capacity, and negative needs, change nothing.
    char storage[4] = "abc";
    // 3 + INT32_MAX does not fit in 32 bits. The storage is a local array, so it must be neither
    // freed nor reallocated.
    for (int32_t needed : {INT32_MAX, -5}) {
        TextBuffer big = {storage, 4, 3};
        TextBuffer_Grow(&big, needed);
        EXPECT_EQ(big.data, storage);
        EXPECT_EQ(big.capacity, 4);
        EXPECT_EQ(big.length, 3);
    }
}
}  // namespace
