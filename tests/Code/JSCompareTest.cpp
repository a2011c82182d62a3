/*
 * Runs four comparison functions over tables of operand pairs and reports a failing row by its
 * index. Strict equality and same-value return their answer directly, while abstract equality and
 * less-than return a status and write the answer into an out value. The fixture supplies two plain
 * structs: the first has a native valueOf answering 3, so it can meet numbers, and the second has
 * no such member of its own. Operands that have no primitive value are checked through the error
 * text that ErrorOf catches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runner/Object/JSCompare.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
// Ignores the calling object and its arguments, so structA converts to 3 in every comparison that
// asks for its primitive value.
void Answer3(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(3); }

// Starts from undefined and changes only the kind, so a comparison can tell the two apart by kind
// alone.
RValue Null()
{
    RValue v = RValue_Undefined();
    v.kind = KIND_NULL;
    return v;
}

class JSCompareTest : public ObjectFixture {
protected:
    // VM_NewStruct fills structA.v and also returns the object, so the valueOf set through a is
    // what a comparison of structA.v finds. structB gets none, which makes it the struct that
    // falls back on its text.
    void SetUp() override
    {
        ObjectFixture::SetUp();
        a = VM_NewStruct(&structA.v);
        Object_InitPlain(&structA.v);
        VM_NewStruct(&structB.v);
        Object_InitPlain(&structB.v);
        Struct_SetObject(a, "valueOf", JS_NewNativeFunction(Answer3, 0, false), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    }
    Value structA, structB;
    QBObjectBase* a = nullptr;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(JSCompareTest, StrictEquals)
{
    // Two separately made strings with the same text, so the equal row has to hold by text and not
    // by being one Value.
    Value one("1"), otherOne("1"), two("2");
    // Number kinds mix freely here: int32 5 equals real 5.0, and true equals 1. Text does not
    // convert, so "1" differs from 1. Structs are equal only to themselves, and two null pointers
    // are unequal even to each other.
    const struct {
        RValue left, right;
        bool equal;
    } cases[] = {
        {RValue_Int32(5), RValue_Real(5.0), true},
        {RValue_Real(5.0), RValue_Int32(5), true},
        {RValue_Int64(5), RValue_Bool(false), false},
        {RValue_Bool(true), RValue_Real(1), true},
        {RValue_Real(kNaN), RValue_Real(kNaN), false},
        {RValue_Real(0.0), RValue_Real(-0.0), true},
        {RValue_Undefined(), RValue_Undefined(), true},
        {Null(), Null(), true},
        {RValue_Undefined(), Null(), false},
        {one.v, otherOne.v, true},
        {one.v, two.v, false},
        {one.v, RValue_Real(1), false},
        {structA.v, structA.v, true},
        {structA.v, structB.v, false},
        {RValue_Ptr(nullptr), RValue_Ptr(nullptr), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(JS_StrictEquals(&cases[i].left, &cases[i].right), cases[i].equal) << "case " << i;
}

TEST_F(JSCompareTest, AbstractEquals)
{
    Value one("1"), text3("3"), empty("");
    // Unlike strict equality, operands of different kinds are converted first. For "3" against
    // structA, valueOf gives 3 and the text becomes 3, so they are equal. Undefined and null equal
    // each other but not 0, and two structs are still compared by identity, without valueOf.
    const struct {
        RValue left, right;
        bool equal;
    } cases[] = {
        {RValue_Undefined(), Null(), true},
        {Null(), RValue_Undefined(), true},
        {one.v, RValue_Real(1), true},
        {RValue_Real(1), one.v, true},
        {RValue_Bool(true), one.v, true},
        {empty.v, RValue_Real(0), true},
        {RValue_Int32(5), RValue_Real(5.0), true},
        {RValue_Real(kNaN), RValue_Real(kNaN), false},
        {structA.v, structB.v, false},
        {structA.v, structA.v, true},
        {structA.v, RValue_Real(3), true},
        {text3.v, structA.v, true},
        {RValue_Undefined(), RValue_Real(0), false},
        {Null(), RValue_Real(0), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Value out;
        // The returned 0 says only that the comparison could be made; the answer itself is the 1.0
        // or 0.0 in out.
        EXPECT_EQ(JS_AbstractEquals(&out.v, &cases[i].left, &cases[i].right), 0) << "case " << i;
        EXPECT_EQ(out.v.val, cases[i].equal ? 1.0 : 0.0) << "case " << i;
    }
    // A plain struct meets a number or a string through its struct text.
    Value text = Value("{  }");
    Value out;
    RValue three = RValue_Real(3);
    EXPECT_EQ(JS_AbstractEquals(&out.v, &text.v, &structB.v), 0);
    EXPECT_EQ(out.v.val, 1.0);
    // The struct's text is not a number, so it cannot equal 3. That is an ordinary false answer
    // with status 0, not a conversion error.
    EXPECT_EQ(JS_AbstractEquals(&out.v, &structB.v, &three), 0);
    EXPECT_EQ(out.v.val, 0.0);

    // Without the shared prototype it has no primitive value and cannot meet a number.
    structB.v.pObj->prototype = nullptr;
    // Clearing the prototype changes structB for the rest of this test, so the checks that need
    // its struct text come before it. The same pair is tried in both orders because the error
    // names the side that failed.
    EXPECT_EQ(ErrorOf([&] {
                  Value out;
                  RValue three = RValue_Real(3);
                  JS_AbstractEquals(&out.v, &three, &structB.v);
              }),
              "Failed to convert right-hand-side of == to a primitive.");
    EXPECT_EQ(ErrorOf([&] {
                  Value out;
                  RValue three = RValue_Real(3);
                  JS_AbstractEquals(&out.v, &structB.v, &three);
              }),
              "Failed to convert left-hand-side of == to a primitive.");
}

TEST_F(JSCompareTest, LessThan)
{
    // The accented letter is two UTF-8 bytes starting with 0xC3, above the 0x7A of "z". It sorts
    // after "z" only if bytes are compared as unsigned.
    Value ab("ab"), abc("abc"), a1("a"), b1("b"), accent("\xC3\xA9"), z("z"), ten("10"), nine("9");
    RValue undefined = RValue_Undefined();
    // The expected value is a whole RValue because there are three outcomes: true, false, and
    // undefined when a side is NaN. Two texts compare as text, so "10" is less than "9" by its
    // first character, but "10" against the number 9 compares as numbers and is false.
    const struct {
        RValue left, right;
        RValue expected;
    } cases[] = {
        {ab.v, abc.v, RValue_Bool(true)},
        {abc.v, ab.v, RValue_Bool(false)},
        {ab.v, ab.v, RValue_Bool(false)},
        {b1.v, a1.v, RValue_Bool(false)},
        {a1.v, b1.v, RValue_Bool(true)},
        {z.v, accent.v, RValue_Bool(true)},
        {ten.v, nine.v, RValue_Bool(true)},
        {ten.v, RValue_Real(9), RValue_Bool(false)},
        {RValue_Real(kNaN), RValue_Real(1), undefined},
        {RValue_Real(1), RValue_Real(kNaN), undefined},
        {RValue_Real(0.0), RValue_Real(-0.0), RValue_Bool(false)},
        {RValue_Real(INFINITY), RValue_Real(INFINITY), RValue_Bool(false)},
        {RValue_Real(1), RValue_Real(INFINITY), RValue_Bool(true)},
        {RValue_Real(-INFINITY), RValue_Real(-1e308), RValue_Bool(true)},
        {RValue_Int32(2), RValue_Real(2.5), RValue_Bool(true)},
        {structA.v, RValue_Real(4), RValue_Bool(true)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Value out;
        EXPECT_EQ(JS_LessThan(&out.v, &cases[i].left, &cases[i].right, true), 0) << "case " << i;
        // A wrong kind ends the test here, since the check of val below means something only when
        // both kinds agree. An undefined outcome is settled by its kind alone.
        ASSERT_EQ(RValue_GetKind(&out.v), RValue_GetKind(&cases[i].expected)) << "case " << i;
        if (RValue_GetKind(&out.v) == KIND_BOOL) {
            EXPECT_EQ(out.v.val, cases[i].expected.val) << "case " << i;
        }
    }
    // A pointer cannot be made primitive, so ordering it raises an error, whereas strict equality
    // simply answers false for pointers.
    EXPECT_EQ(ErrorOf([] {
                  Value out;
                  RValue pointer = RValue_Ptr(nullptr), one = RValue_Real(1);
                  JS_LessThan(&out.v, &pointer, &one, true);
              }),
              "unhandled type for F_JS_ToPrimitive (3)");
}

TEST_F(JSCompareTest, SameValue)
{
    Value x("x"), otherX("x");
    // Two rows differ from strict equality: NaN is the same as NaN, and real 1 is not the same as
    // int32 1, because the kinds must match as well as the numbers. Strings still match by text.
    const struct {
        RValue left, right;
        bool same;
    } cases[] = {
        {RValue_Real(kNaN), RValue_Real(kNaN), true},
        {RValue_Real(1), RValue_Int32(1), false},
        {x.v, otherX.v, true},
        {RValue_Bool(true), RValue_Bool(true), false},
        {Null(), Null(), true},
        {structA.v, structA.v, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(JS_SameValue(&cases[i].left, &cases[i].right), cases[i].same) << "case " << i;
}
}  // namespace
