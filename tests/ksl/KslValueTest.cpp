/*
 * Checks the operators, conversions, indexing and sharing of Value on its own, mostly without
 * running a script. Expected answers come from hand-written tables or, for reals, from the
 * runner's RValue routines, which serve as the reference. Two globals steer the results:
 * Math_Epsilon decides when numbers count as equal, and g_CurrentArrayOwner takes part in deciding
 * who may write an array in place. The tests that change them depend on their being put back.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "runner/Code/ValueCompare.h"
#include "runner/Code/ValueOps.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(count)

namespace {
using ksltest::ErrorOf;
using KslValues = ksltest::KslGame;

TEST_F(KslValues, ComparisonsUseTheEpsilon)
{
    // 0.1 + 0.2 misses 0.3 by the last bits of a double, and 1.000001 misses 1 by a millionth;
    // both still count as equal. Undefined against a number is neither equal, less nor greater, so
    // that row also expects <= to be false.
    const struct {
        Value a, b;
        bool eq, lt, gt;
    } cases[] = {
        {Value(0.1) + Value(0.2), Value(0.3), true, false, false},
        {Value(1), Value(1.000001), true, false, false},
        {Value(1), Value(2), false, true, false},
        {Value("abc"), Value("abd"), false, true, false},
        {Value(), Value(1), false, false, false},
        {Value(), Value(), true, false, false},
        {Value::Int64(5), Value(5), true, false, false},
        {Value(true), Value(1), true, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        EXPECT_EQ(k.a == k.b, k.eq) << "case " << i;
        EXPECT_EQ(k.a != k.b, !k.eq) << "case " << i;
        EXPECT_EQ(k.a < k.b, k.lt) << "case " << i;
        EXPECT_EQ(k.a > k.b, k.gt) << "case " << i;
        EXPECT_EQ(k.a <= k.b, k.lt || k.eq) << "case " << i;
    }
}

TEST_F(KslValues, ArithmeticAndConversions)
{
    EXPECT_EQ((Value(7) % Value(4)).real(), 3.0);
    EXPECT_EQ((Value("ab") + Value("cd")).str(), "abcd");
    EXPECT_EQ((-Value(2.5)).real(), -2.5);
    Value n = 1;
    ++n;
    // 1 is raised to 2 first, then multiplied to 20.
    n *= 10;
    EXPECT_EQ(n.i32(), 20);
    EXPECT_EQ(ErrorOf([] { Value text = "a"; text += Value(1); }), "unable to add a number to string");
    // Both operands are Int32, where a zero divisor raises. Real division by zero is compared with
    // the value routine further down and is expected to give a value.
    EXPECT_EQ(ErrorOf([] {
                  Value a = Value::Int32(1);
                  a /= Value::Int32(0);
              }),
              "unable to divide by 0");
    // A real counts as true only above one half, so 0.5 itself is still false.
    EXPECT_FALSE(static_cast<bool>(Value(0.5)));
    EXPECT_TRUE(static_cast<bool>(Value(0.51)));
    EXPECT_EQ(Value(2.25).str(), "2.25");
    EXPECT_EQ(Value(12).str(), "12");
    // Enumerators pass as their numbers, as built-in constants do (never as a bool).
    enum Plain { kEleven = 11 };
    // A scoped enumerator has no implicit conversion to a number, so Value has to accept it
    // itself, here with a 64-bit underlying type and a negative value.
    enum class Scoped : int64_t { minusTwo = -2 };
    EXPECT_EQ(Value(kEleven).str(), "11");
    EXPECT_EQ(Value(Scoped::minusTwo).real(), -2.0);
    EXPECT_EQ(Value(Plain{}).real(), 0.0);

    // Copies share strings and arrays; moving leaves undefined behind.
    Value text = "shared";
    Value copy = text;
    EXPECT_EQ(copy.v.pString, text.v.pString);
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.isUndefined());
    EXPECT_STREQ(moved.text(), "shared");
}

// Reals take inline paths; every answer must be the one the value routines give, under the
// default epsilon and a changed one, for the awkward reals too (signed zeros, infinities, NaN).
TEST_F(KslValues, RealsAnswerAsTheValueRoutines)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double reals[] = {0.0, -0.0, 1.0, 1.000001, 1.05, -3.5, 7.0, 0.5, 0.50001, 1e300, -1e300, inf, -inf,
                            std::numeric_limits<double>::quiet_NaN()};
    // Comparing bytes keeps 0.0 and -0.0 apart, which == would not. Two NaNs pass as the same
    // whatever their bits, since NaN is unequal even to itself.
    const auto same = [](const RValue& a, const RValue& b) {
        return a.kind == b.kind && (std::memcmp(&a.val, &b.val, sizeof a.val) == 0 || (std::isnan(a.val) && std::isnan(b.val)));
    };
    const double savedEpsilon = Math_Epsilon;
    // Under 0.1 the pair 1.0 and 1.05 falls within the epsilon, so an inline path that ignored the
    // changed global would be caught.
    for (double epsilon : {savedEpsilon, 0.1}) {
        Math_Epsilon = epsilon;
        for (double x : reals) {
            const RValue rx = RValue_Real(x);
            EXPECT_EQ(Value(x).i32(), RValue_ToInt32(&rx)) << x;
            EXPECT_EQ(Value(x).i64(), RValue_ToInt64(&rx)) << x;
            EXPECT_EQ(static_cast<bool>(Value(x)), RValue_ToBool(&rx)) << x;
            for (double y : reals) {
                const RValue ry = RValue_Real(y);
                const Value a(x), b(y);
                const std::string pair = std::to_string(x) + ", " + std::to_string(y) + ", epsilon " + std::to_string(epsilon);
                // The ordering operators are true only for -1, 0 or 1 as listed, so any other
                // result must make all four false. Equality uses a separate call with the last
                // argument false.
                const int order = RValue_Compare(&rx, &ry, epsilon, true);
                EXPECT_EQ(a < b, order == -1) << pair;
                EXPECT_EQ(a <= b, order == -1 || order == 0) << pair;
                EXPECT_EQ(a > b, order == 1) << pair;
                EXPECT_EQ(a >= b, order == 1 || order == 0) << pair;
                EXPECT_EQ(a == b, RValue_Compare(&rx, &ry, epsilon, false) == 0) << pair;
                const struct {
                    Value got;
                    void (*routine)(RValue*, const RValue*);
                } ops[] = {{a + b, RValue_AddAssign}, {a - b, RValue_SubAssign}, {a * b, RValue_MulAssign},
                           {a / b, RValue_DivAssign}};
                for (const auto& op : ops) {
                    // The routine writes its answer into its first operand, so each operator
                    // starts from a fresh copy of rx.
                    RValue want = rx;
                    op.routine(&want, &ry);
                    EXPECT_TRUE(same(op.got.v, want)) << pair;
                }
                // Modulo by zero raises and would end the loops. The test also skips -0.0, which
                // compares equal to 0.0.
                if (y != 0.0) {
                    RValue want = rx;
                    RValue_ModAssign(&want, &ry);
                    EXPECT_TRUE(same((a % b).v, want)) << pair;
                }
            }
        }
    }
    // The fixture does not restore the epsilon, so it is put back here for the tests that follow.
    Math_Epsilon = savedEpsilon;
    EXPECT_EQ(ErrorOf([] { Value r = Value(5) % Value(0); }), "unable to mod by 0");
    EXPECT_EQ((-Value(0)).v.val, 0.0);
    // The equality check above cannot tell -0 from +0; only the sign bit shows the difference.
    EXPECT_FALSE(std::signbit((-Value(0)).v.val)) << "negation is 0 - x, so -0 of 0 is +0";
}

TEST_F(KslValues, ArrayElementsOfLocals)
{
    Value list;
    list[2] = "c";
    EXPECT_EQ(list.str(), "[ 0,0,\"c\" ]") << "a write grows the array; the elements between read as 0";
    // Index 0 was filled by the earlier write at index 2 and reads as 0, so adding 5 gives 5.
    list[0] += 5;
    EXPECT_EQ(list[0].real(), 5.0);
    // Reading past the end raises and must not grow the array as a write does; the length check at
    // the end still expects 3.
    EXPECT_EQ(ErrorOf([&] { Value v = list[7]; }), "index out of bounds request 7 maximum size is 3");
    EXPECT_EQ(ErrorOf([] { Value v = Value(1)[0]; }), "trying to index variable that is not an array");
    EXPECT_EQ(list.length(), 3);
}

TEST_F(KslValues, MembersOfNoObject)
{
    const Value none = Value::Object(nullptr);
    // Naming the member raises nothing yet; the error comes when it is converted to a Value or
    // assigned, which is why exists() can answer false below.
    EXPECT_EQ(ErrorOf([&] { Value read = ksl::at(none, v::count); }),
              "Unable to get variable count from object (nil)\n");
    EXPECT_EQ(ErrorOf([&] { ksl::at(none, v::count) = 1; }), "Unable to set variable count on object (nil)\n");
    EXPECT_FALSE(ksl::at(none, v::count).exists());
}

// A copy of a string or an array takes a reference, by construction, copy or assignment, and
// gives it back when it goes; a copy of a struct is the same struct and counts nothing.
TEST_F(KslValues, CopiesTakeAndGiveBackTheirReferences)
{
    Value text = std::string("a text long enough to own its record");
    Value list;
    list[0] = 1;
    // Cleared so that the later check can see a copy fill in the owner.
    list.v.pArray->owner = 0;
    const Value object = Value::Object(NewStruct());
    const auto counts = [&] {
        return std::make_pair(int(text.v.pString->refCount.load()), list.v.pArray->refCount);
    };
    const auto before = counts();
    {
        const Value a(text), b = Value::Copy(list.v);
        Value c;
        c = list;
        // The text gains one holder, a; the array gains two, b by Value::Copy and c by assignment.
        EXPECT_EQ(counts(), std::make_pair(before.first + 1, before.second + 2));
        EXPECT_EQ(list.v.pArray->owner, g_CurrentArrayOwner) << "a copied array without owner takes the running one";
        const Value d(object), e = Value::Copy(object.v);
        EXPECT_EQ(d.object(), object.object());
        EXPECT_EQ(e.object(), object.object());
    }
    EXPECT_EQ(counts(), before);
    // A write through a copy leaves the original: the count makes the copy-on-write.
    Value copy(list);
    // The array took the running owner when it was copied above. Raising the running one makes the
    // two differ before the write, and the fixture's TearDown puts the old number back.
    g_CurrentArrayOwner += 1;
    copy[0] = 2;
    EXPECT_EQ(list.str(), "[ 1 ]");
    EXPECT_EQ(copy.str(), "[ 2 ]");
}
}  // namespace
