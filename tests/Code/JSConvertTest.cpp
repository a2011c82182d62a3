/*
 * Checks the conversions of script values to numbers, 32-bit integers, strings, booleans and
 * primitives. Native methods with fixed answers are attached to plain structs as valueOf or
 * toString, so the result shows which one a conversion asked and what it did with the answer.
 * Number and string conversions return 0 on success and 1 when an object yields no primitive,
 * while boolean and primitive conversions of a pointer raise an error, caught as text by ErrorOf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runner/Code/JSNumber.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "tests/Code/TestRoom.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
// The fixed 42 marks results that came through this method, whichever member name it is stored
// under.
void Answer42(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(42); }
// Its answer is a primitive but not a number: a string conversion takes it as it is, and a number
// conversion turns it into NaN.
void AnswerText(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(result, "text"); }
// Answers an object, which is no primitive.
void AnswerSelf(RValue* result, CInstance* self, CInstance*, int, RValue*)
{
    *result = RValue_Object(reinterpret_cast<QBObjectBase*>(self));
}

class JSConvertTest : public ObjectFixture {
protected:
    // A plain struct whose named members are native methods.
    Value StructWith(std::initializer_list<std::pair<const char*, BuiltinRoutine>> methods)
    {
        // out holds the new struct and object points at the same one, so members added through
        // object are present in the returned Value. With an empty list the struct keeps only what
        // its shared prototype gives it.
        Value out;
        QBObjectBase* object = VM_NewStruct(&out.v);
        Object_InitPlain(&out.v);
        for (const auto& [name, routine] : methods)
            Struct_SetObject(object, name, JS_NewNativeFunction(routine, 0, false),
                             MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
        return out;
    }
};

Value Text(const char* t) { return Value(t); }

TEST_F(JSConvertTest, ToNumberOfTexts)
{
    // Surrounding white space is ignored and blank text counts as 0, but leftover characters spoil
    // the whole text: "12abc" is NaN, not 12.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {" 0x1F ", 31}, {"0xg", nan},         {"1e3", 1000},  {"12abc", nan},     {"", 0},
        {"  ", 0},      {"-Infinity", -INFINITY}, {"Infinity", INFINITY}, {" 2.5\n", 2.5}, {"x", nan},
    };
    for (const auto& c : cases) {
        Value out;
        Value in = Text(c.text);
        EXPECT_EQ(JS_ToNumber(&out.v, &in.v, false), 0) << c.text;
        // The kind is settled before val is read, because a hexadecimal text can also give an
        // int64, whose number is in v64 instead.
        ASSERT_EQ(RValue_GetKind(&out.v), static_cast<uint32_t>(KIND_NUMBER)) << c.text;
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right answer.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(out.v.val)) << c.text;
        else
            EXPECT_EQ(out.v.val, c.number) << c.text;
    }
}

TEST_F(JSConvertTest, ToNumberOfLongHexTextIsInt64)
{
    // Ten F digits are 40 set bits, 2^40 - 1 = 1099511627775, too wide for 32 bits. Such a text
    // gives an int64 even though the last argument is false.
    Value in = Text("0xFFFFFFFFFF");
    Value out;
    JS_ToNumber(&out.v, &in.v, false);
    ASSERT_EQ(RValue_GetKind(&out.v), static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(out.v.v64, 1099511627775);
}

TEST_F(JSConvertTest, ToNumberOfObjects)
{
    Value withValueOf = StructWith({{"valueOf", Answer42}});
    Value out;
    EXPECT_EQ(JS_ToNumber(&out.v, &withValueOf.v, false), 0);
    EXPECT_EQ(out.v.val, 42);

    // A number hint asks valueOf first; toString's text then converts.
    Value onlyText = StructWith({{"toString", AnswerText}});
    // The conversion succeeds with status 0 although the result is NaN: the text was a valid
    // primitive, just not a numeric one.
    EXPECT_EQ(JS_ToNumber(&out.v, &onlyText.v, false), 0);
    EXPECT_TRUE(std::isnan(out.v.val));

    // Neither member gives a primitive once the struct has no shared "toString".
    Value nothing = StructWith({{"valueOf", AnswerSelf}});
    // With the prototype in place its toString would still supply a text after valueOf answered an
    // object. Without it the call returns 1, and out is set to NaN all the same.
    nothing.v.pObj->prototype = nullptr;
    EXPECT_EQ(JS_ToNumber(&out.v, &nothing.v, false), 1);
    EXPECT_TRUE(std::isnan(out.v.val));

    // An instance converts to a number with no valueOf or toString set on it here. The second
    // instance is the one converted, so an answer that belonged to the first would not pass.
    TestRoom room;
    room.Add(0);
    CInstance* second = room.Add(0);
    Value instance(RValue_Object(reinterpret_cast<QBObjectBase*>(second)));
    EXPECT_EQ(JS_ToNumber(&out.v, &instance.v, false), 0);
    EXPECT_EQ(out.v.val, 100001);
}

TEST_F(JSConvertTest, ToInt32AndToUint32Wrap)
{
    // Fractions are cut toward zero, then the number wraps modulo 2^32. So -1.5 becomes -1, which
    // as unsigned is 4294967296 - 1 = 4294967295, and 2147483648 as signed is 2147483648 -
    // 4294967296 = -2147483648. 1e300 is a multiple of 2^32 and gives 0, as do NaN and the
    // infinities.
    const struct {
        double in;
        double int32;
        double uint32;
    } cases[] = {
        {4294967295.0, -1, 4294967295.0},
        {2147483648.0, -2147483648.0, 2147483648.0},
        {-1.5, -1, 4294967295.0},
        {1.9, 1, 1},
        {4294967296.0 + 5, 5, 5},
        {1e300, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {INFINITY, 0, 0},
        {-INFINITY, 0, 0},
    };
    for (const auto& c : cases) {
        Value in(RValue_Real(c.in));
        Value out;
        JS_ToInt32(&out.v, &in.v);
        EXPECT_EQ(out.v.val, c.int32) << c.in;
        JS_ToUint32(&out.v, &in.v);
        EXPECT_EQ(out.v.val, c.uint32) << c.in;
    }
    // Text is converted to a number first and wrapped after: 0x80000000 is 2147483648, one past
    // the largest int32, so it comes out negative.
    Value text = Text("0x80000000");
    Value out;
    JS_ToInt32(&out.v, &text.v);
    EXPECT_EQ(out.v.val, -2147483648.0);
}

TEST_F(JSConvertTest, ToStringOfEveryKind)
{
    RValue null = RValue_Undefined();
    null.kind = KIND_NULL;
    // Negative zero loses its sign, and 1e21 is written with an exponent. A pointer gets a
    // placeholder text here, although converting it to a boolean or a primitive is an error.
    const struct {
        RValue in;
        const char* text;
    } cases[] = {
        {RValue_Real(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {RValue_Real(INFINITY), "Infinity"},
        {RValue_Real(-INFINITY), "-Infinity"},
        {RValue_Real(-0.0), "0"},
        {RValue_Real(0.1), "0.1"},
        {RValue_Real(1e21), "1e+21"},
        {RValue_Int32(-7), "-7"},
        {RValue_Int64(1099511627775), "1099511627775"},
        {RValue_Undefined(), "undefined"},
        {null, "null"},
        {RValue_Bool(true), "true"},
        {RValue_Bool(false), "false"},
        {RValue_Ptr(nullptr), "[[unknown]]"},
    };
    for (const auto& c : cases) {
        Value out;
        EXPECT_EQ(JS_ToString(&out.v, &c.in), 0);
        EXPECT_STREQ(RValue_GetStringOrEmpty(&out.v), c.text);
    }
    // Both members are present to show the order: a string conversion asks toString first,
    // otherwise the result would be "42".
    Value object = StructWith({{"toString", AnswerText}, {"valueOf", Answer42}});
    Value out;
    EXPECT_EQ(JS_ToString(&out.v, &object.v), 0);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&out.v), "text");
    // A plain struct answers its struct text through the shared prototype; without one it fails.
    Value plain = StructWith({});
    EXPECT_EQ(JS_ToString(&out.v, &plain.v), 0);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&out.v), "{  }");
    plain.v.pObj->prototype = nullptr;
    EXPECT_EQ(JS_ToString(&out.v, &plain.v), 1);
}

TEST_F(JSConvertTest, ToBooleanAndToPrimitiveErrors)
{
    // Taking the Value by copy gives the temporaries below an address to pass for the length of
    // the call.
    auto boolean = [](Value v) { return JS_ToBoolean(&v.v); };
    EXPECT_FALSE(boolean(Value(RValue_Real(std::nan("")))));
    EXPECT_TRUE(boolean(Value(RValue_Int64(-1))));
    EXPECT_FALSE(boolean(Text("")));
    // A text is not converted to a number first: "0" is true although its number is 0.
    EXPECT_TRUE(boolean(Text("0")));
    EXPECT_EQ(ErrorOf([&] { boolean(Value(RValue_Ptr(nullptr))); }), "unhandled type (3) for JS_ToBoolean");
    EXPECT_EQ(ErrorOf([] {
                  Value out;
                  Value pointer(RValue_Ptr(nullptr));
                  JS_ToPrimitive(&out.v, &pointer.v, PRIMITIVE_HINT_NUMBER);
              }),
              "unhandled type for F_JS_ToPrimitive (3)");
}
}  // namespace
