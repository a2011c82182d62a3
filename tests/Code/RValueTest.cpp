/*
 * Pins down the 16-byte value cell and the text helpers around it: its layout, which kinds need a
 * release, the names of kinds, conversions to numbers, bool and pointer, hashing, parsing, and the
 * reference counts of shared strings and arrays. Most checks are tables run by one loop, with
 * runtime errors caught as text by ErrorOf. Conversions are checked twice when they fail, once for
 * the message and once for the fallback answer under SuppressErrors. The sharing tests read the
 * counts directly, so a copy too many or a release too few shows up as a wrong number.
 */
#include "runner/Code/RValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
class RValueValues : public ValueFixture {};

// Changes nothing but the tag. A string, array or object kind made this way has no record behind
// it, so the tests keep such values as bare RValues and never release them.
RValue WithKind(uint32_t kind)
{
    RValue v = RValue_Undefined();
    v.kind = kind;
    return v;
}

TEST(RValueLayout, SixteenBytesWithPayloadFirst)
{
    static_assert(sizeof(RValue) == 16);
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
    // A pointer uses the whole payload.
    RValue v = RValue_Ptr(reinterpret_cast<void*>(0x123456789ABCull));
    // The number is wider than 32 bits, so a payload cut to half its width would fail here.
    EXPECT_EQ(v.v64, 0x123456789ABCll);
}

TEST(RValueLayout, ReleaseMaskSelectsStringArrayAndObject)
{
    for (uint32_t k = 0; k <= KIND_ITERATOR; ++k) {
        bool expected = k == KIND_STRING || k == KIND_ARRAY || k == KIND_OBJECT;
        RValue plain = WithKind(k), marked = WithKind(k | 0x40000000u);
        EXPECT_EQ(RValue_NeedsRelease(&plain), expected) << "kind " << k;
        // The markers in the high byte change nothing.
        EXPECT_EQ(RValue_NeedsRelease(&marked), expected) << "marked kind " << k;
    }
    RValue unset = RValue_Unset();
    EXPECT_FALSE(RValue_NeedsRelease(&unset));
    // For pointers the flag decides, not the payload: a null pointer asks for no release until it
    // is marked as owned, and then it does.
    RValue owned = RValue_Ptr(nullptr);
    EXPECT_FALSE(RValue_NeedsRelease(&owned));
    owned.flags = RVALUE_FLAG_OWNED;
    EXPECT_TRUE(RValue_NeedsRelease(&owned));
}

// Reports its own deletion through a bool that belongs to the test and so outlives the object.
struct Owned : CInstanceBase {
    explicit Owned(bool* deleted) : deleted(deleted) {}
    ~Owned() override { *deleted = true; }
    bool* deleted;
};

TEST(RValueRelease, OwnedPointerIsDeletedAndPlainPointerIsNot)
{
    bool deleted = false;
    Owned* object = new Owned(&deleted);
    RValue plain = RValue_Ptr(object);
    RValue_Free(&plain);
    EXPECT_FALSE(deleted);
    RValue owning = RValue_Ptr(object);
    owning.flags = RVALUE_FLAG_OWNED;
    RValue copy;
    RValue_CopyConstruct(&copy, &owning);
    // A copy loses the owned mark, which leaves one value in charge of the object. If both kept
    // it, the two frees below would delete the same object twice.
    EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNED, 0u);
    RValue_Free(&copy);
    EXPECT_FALSE(deleted);
    RValue_Free(&owning);
    EXPECT_TRUE(deleted);
}

TEST(RValueKindName, NamesEveryKind)
{
    QBObjectBase method(0, KIND_UNSET), plain(0, KIND_UNSET);
    // The kind stored in the object itself, not the value's kind, turns the name from "struct"
    // into "method".
    method.kind = OBJECT_KIND_SCRIPTREF;
    const struct {
        RValue v;
        const char* name;
    } cases[] = {
        {RValue_Real(1), "number"},        {WithKind(KIND_STRING), "string"}, {WithKind(KIND_ARRAY), "array"},
        {RValue_Ptr(nullptr), "ptr"},      {WithKind(KIND_VEC3), "vec3"},     {RValue_Undefined(), "undefined"},
        {RValue_Object(&method), "method"}, {RValue_Object(&plain), "struct"}, {RValue_Object(nullptr), "struct"},
        {RValue_Int32(1), "int32"},        {WithKind(KIND_VEC4), "vec4"},     {WithKind(KIND_VEC44), "vec44"},
        {RValue_Int64(1), "int64"},        {WithKind(KIND_ACCESSOR), "accessor"}, {WithKind(KIND_NULL), "null"},
        {RValue_Bool(true), "bool"},       {WithKind(KIND_ITERATOR), "iterator"}, {RValue_Unset(), "unknown"},
        {WithKind(99), "unknown"},         {WithKind(KIND_BOOL | 0x80000000u), "bool"},
    };
    // Markers in the high bits are ignored, so KIND_BOOL with 0x80000000 is still "bool", while 99
    // matches no kind and gives "unknown".
    for (const auto& c : cases) EXPECT_STREQ(RValue_KindName(&c.v), c.name);
}

// One expected conversion: a value, or the message of the runtime error (then the answer while
// errors are suppressed is 0 / false / null).
struct Expect {
    const char* error;
    double value;
    Expect(double v) : error(nullptr), value(v) {}
    // Needed beside the double constructor: a literal 0 in the tables would otherwise be ambiguous
    // between a double and a null text pointer.
    Expect(int v) : error(nullptr), value(v) {}
    Expect(const char* e) : error(e), value(0) {}
};

struct ConversionCase {
    const char* label;
    // A function instead of a ready value, so that a case builds its own when its turn comes.
    std::function<Value()> make;
    // The tables list their expectations in this order.
    Expect real, i32, i64, boolean, pointer;
};

// Checks one conversion of one value. An expected error is provoked twice: first to compare its
// message, then with errors suppressed, where the answer must be T{} and g_ErrorOccurred must be
// set.
template <class T, class F>
void CheckConversion(const char* label, const char* what, const RValue* v, const Expect& e, F convert)
{
    SCOPED_TRACE(std::string(label) + " -> " + what);
    if (e.error) {
        EXPECT_EQ(ErrorOf([&] { convert(v); }), e.error);
        // Has to come after the ErrorOf check, since with errors suppressed the conversion returns
        // instead of reporting its message.
        SuppressErrors quiet;
        T answer = convert(v);
        EXPECT_EQ(answer, T{});
        EXPECT_TRUE(g_ErrorOccurred);
    } else {
        T answer{};
        EXPECT_EQ(ErrorOf([&] { answer = convert(v); }), "");
        // NaN is not equal to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(e.value))
            EXPECT_TRUE(std::isnan(static_cast<double>(answer)));
        else
            EXPECT_EQ(answer, static_cast<T>(e.value));
    }
}

// Numbers are cut toward zero, so -2.7 becomes -2. They count as true only above one half: 0.5 and
// -2.7 are false, 2.7 is true. A real that does not fit, such as NaN or 1e20, becomes the smallest
// integer of the target type, while text that is too large stops at the largest int32.
TEST_F(RValueValues, ConversionTableOverEveryKind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Its low 32 bits hold 3, and that is what the int32 conversion of an int64 keeps; a double
    // holds the number exactly.
    const double big = 1099511627779.0;  // 2^40 + 3
    // Text read as a pointer is taken as hexadecimal up to the first character that does not fit:
    // "12.5" gives 0x12, "False" gives 0xFA because the l ends it, and "yes" gives 0. Read as a
    // bool, the words true and false match in either case, and other text must be a number. The
    // names of the types inside the messages differ between conversions, so they are compared
    // exactly.
    const ConversionCase cases[] = {
        {"number 2.7", [] { return Value(RValue_Real(2.7)); }, 2.7, 2, 2, 1, 2},
        {"number -2.7", [] { return Value(RValue_Real(-2.7)); }, -2.7, -2, -2, 0, -2},
        {"number 0.5", [] { return Value(RValue_Real(0.5)); }, 0.5, 0, 0, 0, 0},
        {"number NaN", [] { return Value(RValue_Real(std::nan(""))); }, nan, INT32_MIN, static_cast<double>(INT64_MIN), 0,
         static_cast<double>(INT64_MIN)},
        {"number 1e20", [] { return Value(RValue_Real(1e20)); }, 1e20, INT32_MIN, static_cast<double>(INT64_MIN), 1,
         static_cast<double>(INT64_MIN)},
        {"bool 1", [] { return Value(RValue_Bool(true)); }, 1, 1, 1, 1, 1},
        {"marked number", [] { Value v(RValue_Real(7)); v.v.kind |= 0x40000000u; return v; }, 7, 7, 7, 1, 7},
        {"string 12.5", [] { return Value("12.5"); }, 12.5, 12, 12, 1, 0x12},
        {"string TRUE", [] { return Value("TRUE"); }, "unable to convert string \"TRUE\" to number",
         "unable to convert string \"TRUE\" to integer", "unable to convert string \"TRUE\" to int64", 1, 0},
        {"string False", [] { return Value("False"); }, "unable to convert string \"False\" to number",
         "unable to convert string \"False\" to integer", "unable to convert string \"False\" to int64", 0, 0xFA},
        {"string 0.7", [] { return Value("0.7"); }, 0.7, 0, 0, 1, 0},
        {"string 0.5", [] { return Value("0.5"); }, 0.5, 0, 0, 0, 0},
        {"string yes", [] { return Value("yes"); }, "unable to convert string \"yes\" to number",
         "unable to convert string \"yes\" to integer", "unable to convert string \"yes\" to int64",
         "unable to convert string \"yes\" to bool", 0},
        {"string ff", [] { return Value("ff"); }, "unable to convert string \"ff\" to number",
         "unable to convert string \"ff\" to integer", "unable to convert string \"ff\" to int64",
         "unable to convert string \"ff\" to bool", 255},
        {"string -12", [] { return Value("-12"); }, -12, -12, -12, 0, -0x12},
        {"string 9999999999", [] { return Value("9999999999"); }, 9999999999.0, INT32_MAX, 9999999999.0, 1,
         static_cast<double>(0x9999999999ull)},
        {"string without text", [] { return Value(static_cast<const char*>(nullptr)); }, 0, 0, 0, 0, 0},
        {"array", [] { return MakeArray({}); }, "REAL argument incorrect type array", "I32 argument is array",
         "INT64 argument is array", "bool argument is array", "PTR argument is array"},
        {"ptr", [] { return Value(RValue_Ptr(reinterpret_cast<void*>(0x1234))); }, "REAL argument incorrect type ptr",
         0x1234, 0x1234, 1, 0x1234},
        {"undefined", [] { return Value(RValue_Undefined()); }, "REAL argument incorrect type undefined",
         "I32 argument is undefined", "I64 argument is undefined", 0, "PTR argument is undefined"},
        {"int32 -5", [] { return Value(RValue_Int32(-5)); }, -5, -5, -5, 0, -5},
        {"int32 1", [] { return Value(RValue_Int32(1)); }, 1, 1, 1, 1, 1},
        {"int64 2^40+3", [] { return Value(RValue_Int64(1099511627779ll)); }, big, 3, big, 1, big},
        {"unset", [] { return Value(RValue_Unset()); }, "REAL argument is unset", "I32 argument is unset",
         "I64 argument is unset", "bool argument is unset", "PTR argument is unset"},
        {"vec3", [] { return Value(WithKind(KIND_VEC3)); }, "REAL argument incorrect type vec3",
         "I32 argument incorrect type 4", "I64 argument incorrect type 4", "bool argument incorrect type 4",
         "PTR argument incorrect type 4"},
        {"null", [] { return Value(WithKind(KIND_NULL)); }, "REAL argument incorrect type null",
         "I32 argument incorrect type 12", "I64 argument incorrect type 12", "bool argument incorrect type 12",
         "PTR argument incorrect type 12"},
        {"iterator", [] { return Value(WithKind(KIND_ITERATOR)); }, "REAL argument incorrect type iterator",
         "I32 argument incorrect type 14", "I64 argument incorrect type 14", "bool argument incorrect type 14",
         "PTR argument incorrect type 14"},
    };
    for (const ConversionCase& c : cases) {
        Value v = c.make();
        CheckConversion<double>(c.label, "real", &v.v, c.real, RValue_ToReal);
        CheckConversion<int32_t>(c.label, "int32", &v.v, c.i32, RValue_ToInt32);
        CheckConversion<int64_t>(c.label, "int64", &v.v, c.i64, RValue_ToInt64);
        CheckConversion<bool>(c.label, "bool", &v.v, c.boolean, RValue_ToBool);
        // The pointer is turned into an integer so the table can state it as a number and a null
        // answer equals T{}.
        CheckConversion<int64_t>(c.label, "pointer", &v.v, c.pointer,
                                 [](const RValue* x) { return reinterpret_cast<intptr_t>(RValue_ToPointer(x)); });
    }
}

TEST(RValueConversion, ObjectsAnswerByPointerForBoolAndPointer)
{
    // Lives on the stack, which is why the values pointing to it stay bare RValues that nothing
    // releases.
    QBObjectBase object(0, KIND_UNSET);
    RValue some = RValue_Object(&object), none = RValue_Object(nullptr);
    EXPECT_TRUE(RValue_ToBool(&some));
    EXPECT_FALSE(RValue_ToBool(&none));
    EXPECT_EQ(RValue_ToPointer(&some), &object);
}

TEST_F(RValueValues, HashByKind)
{
    Value text("abc"), none(static_cast<const char*>(nullptr)), arr = MakeArray({RValue_Real(1)});
    // The real is cut toward zero to -7, and the int64 keeps its low 32 bits, 9.
    RValue n = RValue_Real(-7.9), i = RValue_Int64(0x1234567800000009ll), u = RValue_Undefined(), unset = RValue_Unset();
    EXPECT_EQ(RValue_Hash(&n), -7);
    // The hash has its top bit set, so as an int32_t it is negative; the cast lets it be compared
    // with the unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(RValue_Hash(&text.v)), 0xCADBBE3Du);
    EXPECT_EQ(RValue_Hash(&none.v), 0);
    // An array hashes by the address of its element storage, not by its contents, so two arrays
    // with equal elements normally differ.
    EXPECT_EQ(RValue_Hash(&arr.v), static_cast<int32_t>(reinterpret_cast<uintptr_t>(arr.v.pArray->items)));
    EXPECT_EQ(RValue_Hash(&i), 9);
    EXPECT_EQ(RValue_Hash(&u), 1);
    EXPECT_EQ(ErrorOf([&] { RValue_Hash(&unset); }), "HASH argument is unset");
}

TEST(RValueParse, TextParsersReportOnlyWhenAsked)
{
    bool failed = false;
    // Leading blanks are skipped and reading ends at the x, so 2.5e1 is used and gives 25.
    EXPECT_DOUBLE_EQ(String_ParseReal("  2.5e1xyz", true, &failed), 25.0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ErrorOf([&] { String_ParseReal("abc", true, &failed); }), "unable to convert string \"abc\" to float");
    // When reporting is off, the flag is the only sign that the text was not a number.
    EXPECT_EQ(ErrorOf([&] { String_ParseReal("abc", false, &failed); }), "");
    EXPECT_TRUE(failed);
    EXPECT_EQ(String_ParseInt64("-9000000000000", true, &failed), -9000000000000ll);
    EXPECT_EQ(ErrorOf([&] { String_ParseInt64("x1", true, &failed); }), "unable to convert string \"x1\" to int64");
    EXPECT_TRUE(String_ParseBool("tRuE", true, &failed));
    EXPECT_FALSE(String_ParseBool("FALSE", true, &failed));
    EXPECT_FALSE(String_ParseBool("0.5", true, &failed));
    // A word must match as a whole; trailing letters are not dropped as they are after a number.
    EXPECT_EQ(ErrorOf([&] { String_ParseBool("truely", true, &failed); }), "unable to convert string \"truely\" to bool");
    EXPECT_TRUE(failed);
}

TEST(RValueParse, TryParsersReadTheStartOrLeaveTheOutAlone)
{
    constexpr int kNo = 0;  // marks a text that does not read as the type
    // Integers stop at the first character that is not a digit, so "-2.5e1x" is -25 as a real but
    // -2 as an integer, and ".5" is no integer at all. Numbers out of range are held at the limit:
    // 3000000000 becomes INT32_MAX but fits an int64, and the twenty nines become INT64_MAX.
    const struct {
        const char* text;
        int boolean;  // 1 false, 2 true
        bool real;
        double realValue;
        bool integer;
        int32_t i32;
        int64_t i64;
    } cases[] = {
        {"12abc", 2, true, 12.0, true, 12, 12},
        {"  -2.5e1x", 1, true, -25.0, true, -2, -2},
        {"0.5", 1, true, 0.5, true, 0, 0},
        {"0.51", 2, true, 0.51, true, 0, 0},
        {"tRuE", 2, false, 0, false, 0, 0},
        {"FALSE", 1, false, 0, false, 0, 0},
        {".5", 1, true, 0.5, false, 0, 0},
        {"3000000000", 2, true, 3e9, true, INT32_MAX, 3000000000ll},
        {"-3000000000", 1, true, -3e9, true, INT32_MIN, -3000000000ll},
        {"99999999999999999999", 2, true, 1e20, true, INT32_MAX, INT64_MAX},
        {"truely", kNo, false, 0, false, 0, 0},
        {"", kNo, false, 0, false, 0, 0},
        {nullptr, kNo, false, 0, false, 0, 0},
    };
    for (const auto& k : cases) {
        // A std::string must not be built from a null pointer, and one case has no text.
        const std::string name = k.text ? k.text : "(null)";
        bool b = false;
        // The starting values -1 and -7 are not the answer of any case, so finding them afterwards
        // proves that a failed read wrote nothing.
        double d = -1.0;
        int32_t i = -7;
        int64_t l = -7;
        EXPECT_EQ(String_TryParseBool(k.text, &b), k.boolean != kNo) << name;
        // After a failed read only the return value is checked for the bool.
        if (k.boolean != kNo) {
            EXPECT_EQ(b, k.boolean == 2) << name;
        }
        EXPECT_EQ(String_TryParseReal(k.text, &d), k.real) << name;
        EXPECT_DOUBLE_EQ(d, k.real ? k.realValue : -1.0) << name;
        EXPECT_EQ(String_TryParseInt32(k.text, &i), k.integer) << name;
        EXPECT_EQ(i, k.integer ? k.i32 : -7) << name;
        EXPECT_EQ(String_TryParseInt64(k.text, &l), k.integer) << name;
        EXPECT_EQ(l, k.integer ? k.i64 : -7) << name;
    }
    // A failed read reports nothing.
    EXPECT_EQ(ErrorOf([] {
                  double d;
                  String_TryParseReal("abc", &d);
              }),
              "");
}

TEST(PlainText, ConcatCopiesAndNullsAsAbsent)
{
    const struct {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"ab", "cd", "abcd"}, {"", "", ""}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"}, {nullptr, nullptr, nullptr},
    };
    for (const auto& k : cases) {
        char* text = String_Concat(k.a, k.b);
        // Two absent sides give null, whereas two empty texts give an allocated empty one.
        if (!k.joined) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, k.joined);
        // Always a text of its own, even when one side is absent.
        EXPECT_NE(text, k.a);
        EXPECT_NE(text, k.b);
        // The result belongs to the caller, who has to release it with MEM_FREE.
        MEM_FREE(text);
    }
}

TEST(PlainText, WideTextKeepsTheLowByteOfEachUnit)
{
    // 0x0141 keeps 0x41, the letter A, and 0x2603 keeps 0x03. The x behind the zero must not
    // appear in the result.
    const uint16_t wide[] = {'h', 0x0141, 0x2603, 'i', 0, 'x'};
    char* bytes = WideText_ToBytes(wide);
    ASSERT_NE(bytes, nullptr);
    // Five bytes are compared so that the closing zero is checked together with the four
    // characters.
    EXPECT_EQ(std::string(bytes, 5), std::string("hA\x03i\0", 5));
    MEM_FREE(bytes);
    const uint16_t empty[] = {0};
    bytes = WideText_ToBytes(empty);
    EXPECT_STREQ(bytes, "");
    MEM_FREE(bytes);
    EXPECT_EQ(WideText_ToBytes(nullptr), nullptr);
}

TEST(PlainText, BoundedLengthStopsAtTheZeroOrTheLimit)
{
    // There is no zero in these bytes, so the limit alone must end the scan; a fourth read would
    // leave the array.
    const char unterminated[3] = {'a', 'b', 'c'};
    const struct {
        const char* bytes;
        size_t limit, length;
    } cases[] = {
        {"abc", 10, 3}, {"abc", 2, 2}, {"abc", 0, 0}, {"", 5, 0}, {"a\0bc", 5, 1}, {unterminated, 3, 3},
    };
    for (const auto& k : cases) EXPECT_EQ(Text_BoundedLength(k.bytes, k.limit), k.length) << k.limit;
}

TEST(RValueString, SetFromStringRecordSharesTheEngineRecord)
{
    RefCountedString* record = RefCountedString_Create("Score: ");
    Value old("old");
    Value v(old);
    EXPECT_EQ(old.v.pString->refCount.load(), 2);
    RValue_SetFromStringRecord(&v.v, record);
    EXPECT_EQ(old.v.pString->refCount.load(), 1);  // the old contents were released
    EXPECT_EQ(v.v.pString, record);
    EXPECT_EQ(RValue_GetKind(&v.v), uint32_t(KIND_STRING));
    // One reference is the test's own from the creation, the other belongs to v.
    EXPECT_EQ(record->refCount.load(), 2);

    // The value may hold the last reference of the record it is set from again.
    RefCountedString_Release(record);
    // The count is 1 here and v holds it. If the old contents were released before the new
    // reference was taken, it would fall to 0 and the record would be freed while being assigned.
    RValue_SetFromStringRecord(&v.v, record);
    EXPECT_EQ(v.v.pString, record);
    EXPECT_EQ(record->refCount.load(), 1);
    EXPECT_STREQ(RValue_StringText(&v.v), "Score: ");

    // A null record gives an empty text, unlike a value made from a null text pointer, whose text
    // stays null.
    RValue_SetFromStringRecord(&v.v, nullptr);
    EXPECT_STREQ(RValue_StringText(&v.v), "");
}

TEST(RValueString, CopiesShareOneRecordAndTheLastReleaseFreesIt)
{
    Value a("hello");
    RefCountedString* s = a.v.pString;
    EXPECT_EQ(s->length, 5);
    {
        Value b(a);
        Value c;
        RValue_Copy(&c.v, &b.v);
        EXPECT_EQ(b.v.pString, s);
        // Counted for a, b and c; the two inner values give theirs back at the end of the block.
        EXPECT_EQ(s->refCount.load(), 3);
    }
    EXPECT_EQ(s->refCount.load(), 1);
    // Even without text there is a record, with a null text pointer and length 0. Code that needs
    // a usable pointer has RValue_GetStringOrEmpty for this.
    Value empty(static_cast<const char*>(nullptr));
    EXPECT_EQ(empty.v.pString->text, nullptr);
    EXPECT_EQ(empty.v.pString->length, 0);
    EXPECT_EQ(RValue_StringText(&empty.v), nullptr);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&empty.v), "");
}

// A record made from a length holds those bytes and a zero after them, at sizes in a pool and
// past the largest pooled block.
TEST(RValueString, ARecordMadeFromALengthHoldsJustThoseBytes)
{
    const std::string longText(600, 'x');
    const struct {
        std::string text;
        size_t length;
    } cases[] = {{"Dusk Sky", 4}, {"Dusk", 0}, {"Dusk", 4}, {longText, 495}, {longText, 496}, {longText, 600}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.length);
        RefCountedString* record = RefCountedString_CreateN(k.text.data(), k.length);
        EXPECT_EQ(record->refCount.load(), 1);
        ASSERT_EQ(record->length, int32_t(k.length));
        // The string is built up to the first zero, so this also proves the terminator: "Dusk Sky"
        // cut at 4 must not run on into " Sky".
        EXPECT_EQ(std::string(record->text), k.text.substr(0, k.length));
        Value held;
        RValue_SetFromStringRecord(&held.v, record);
        // From here on held has the last reference, and the text must still be readable through
        // it.
        RefCountedString_Release(record);
        EXPECT_EQ(RValue_StringText(&held.v), k.text.substr(0, k.length));
    }
    // An empty text may come as a null pointer; the sanitizer build checks nothing is copied.
    RefCountedString* empty = RefCountedString_CreateN(nullptr, 0);
    EXPECT_EQ(empty->length, 0);
    EXPECT_STREQ(empty->text, "");
    RefCountedString_Release(empty);
}

TEST(RValueString, SetStringFromItsOwnTextIsSafe)
{
    Value a("abc");
    // The source text lies inside the record being replaced, so it must be copied before that
    // record is released.
    RValue_SetString(&a.v, RValue_StringText(&a.v));
    EXPECT_STREQ(RValue_StringText(&a.v), "abc");
    Value empty("");
    EXPECT_STREQ(RValue_StringText(&empty.v), "");
    EXPECT_EQ(empty.v.pString->length, 0);
}

TEST(RValueString, CountsStayExactUnderConcurrentCopies)
{
    Value shared("shared");
    auto work = [&] {
        // Both threads raise and lower the same count 20000 times. If one update were lost, the
        // final count would not be 1, or the text would be freed early.
        for (int i = 0; i < 20000; ++i) {
            RValue copy;
            RValue_CopyConstruct(&copy, &shared.v);
            RValue_Free(&copy);
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(shared.v.pString->refCount.load(), 1);
}

TEST_F(RValueValues, AssignKeepsCountsRightForSelfAndSameArray)
{
    Value a = MakeArray({RValue_Real(1)});
    RefDynamicArrayOfRValue* arr = a.v.pArray;
    EXPECT_EQ(arr->refCount, 1);
    // Assigning a value to itself must not release the array first, since this is its only
    // reference.
    RValue_Assign(&a.v, &a.v);
    EXPECT_EQ(arr->refCount, 1);
    Value b(a);
    EXPECT_EQ(arr->refCount, 2);
    // The value released and the value taken are the same array, so the count goes nowhere.
    RValue_Assign(&b.v, &a.v);
    EXPECT_EQ(arr->refCount, 2);
    EXPECT_EQ(b.v.pArray, arr);
}

TEST_F(RValueValues, AssignFromAnElementOfTheTargetsOwnArray)
{
    Value inner("inner");
    Value holder = MakeArray({inner.v});
    // The source sits in the array that this assignment lets go of, so it must be taken over
    // before the target is released.
    RValue_Assign(&holder.v, &holder.v.pArray->items[0]);
    EXPECT_STREQ(RValue_StringText(&holder.v), "inner");
    // The three references are inner, holder and the element of the old array, which keeps its own
    // even though no value holds that array now.
    EXPECT_EQ(inner.v.pString->refCount.load(), 3);
}

TEST_F(RValueValues, ArraysTakeTheCurrentOwnerWhenCopiedOrReleased)
{
    g_CurrentArrayOwner = 0;
    Value a = MakeArray({});
    EXPECT_EQ(a.v.pArray->owner, 0);
    g_CurrentArrayOwner = 42;
    RefDynamicArrayOfRValue* arr = a.v.pArray;
    // Releasing the last reference records the current owner and leaves the array readable with a
    // count of 0, which the checks below rely on.
    RValue_Free(&a.v);
    // Overwrites the released cell so that a no longer refers to the array when it goes out of
    // scope.
    a.v = RValue_Undefined();
    EXPECT_EQ(arr->owner, 42);
    EXPECT_EQ(arr->refCount, 0);

    g_CurrentArrayOwner = 0;
    Value b = MakeArray({});
    g_CurrentArrayOwner = 7;
    // The array has no owner yet, so copying it under owner 7 marks the shared array, and b sees
    // the change too.
    Value c(b);
    EXPECT_EQ(b.v.pArray->owner, 7);
}
}  // namespace
