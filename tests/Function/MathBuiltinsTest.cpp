/*
 * Calls the math, random and choice built-ins by name through the fixture's helpers, and the
 * matching Direct_ routines with plain numbers or pointers to values. Expected results sit mostly
 * in tables that a loop feeds to Real or Error, so a new case is usually one more row. kOrder
 * serves the registration test alone. The seed and the snapping tolerance persist between calls,
 * so the tests that depend on them run their steps in a fixed order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runner/Base/Common.h"
#include "tests/Function/BuiltinTestUtil.h"

namespace {
using MathBuiltins = BuiltinFixture;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The group in registration order with its argument counts; compiled code is bound to these
// positions.
const std::vector<std::pair<const char*, int>> kOrder = {
    {"is_bool", 1},
    {"is_real", 1},
    {"is_numeric", 1},
    {"is_string", 1},
    {"is_array", 1},
    {"is_undefined", 1},
    {"is_int32", 1},
    {"is_int64", 1},
    {"is_ptr", 1},
    {"is_vec3", 1},
    {"is_vec4", 1},
    {"is_matrix", 1},
    {"is_struct", 1},
    {"qbAsm", 1},
    {"method", 2},
    {"method_get_index", 1},
    {"method_get_self", 1},
    {"is_method", 1},
    {"is_nan", 1},
    {"is_infinity", 1},
    {"typeof", 1},
    {"instanceof", 1},
    {"array_length", 1},
    {"array_length_1d", 1},
    {"array_length_2d", 2},
    {"array_height_2d", 1},
    {"array_get", 2},
    {"array_set", 3},
    {"array_set_pre", 3},
    {"array_set_post", 3},
    {"array_get_2D", 2},
    {"array_set_2D", 3},
    {"array_set_2D_pre", 3},
    {"array_set_2D_post", 3},
    {"array_equals", 2},
    {"array_create", -1},
    {"array_copy", 5},
    {"array_resize", 2},
    {"array_push", -1},
    {"array_pop", 1},
    {"array_insert", -1},
    {"array_delete", 3},
    {"array_sort", 2},
    {"@@array_set_owner@@", 1},
    {"random", 1},
    {"random_range", 2},
    {"irandom", 1},
    {"irandom_range", 2},
    {"random_set_seed", 1},
    {"random_get_seed", 0},
    {"randomize", 0},
    {"randomise", 0},
    {"abs", 1},
    {"round", 1},
    {"floor", 1},
    {"ceil", 1},
    {"sign", 1},
    {"frac", 1},
    {"sqrt", 1},
    {"sqr", 1},
    {"exp", 1},
    {"ln", 1},
    {"log2", 1},
    {"log10", 1},
    {"sin", 1},
    {"cos", 1},
    {"tan", 1},
    {"arcsin", 1},
    {"arccos", 1},
    {"arctan", 1},
    {"arctan2", 2},
    {"dsin", 1},
    {"dcos", 1},
    {"dtan", 1},
    {"darcsin", 1},
    {"darccos", 1},
    {"darctan", 1},
    {"darctan2", 2},
    {"degtorad", 1},
    {"radtodeg", 1},
    {"power", 2},
    {"logn", 2},
    {"min", -1},
    {"max", -1},
    {"mean", -1},
    {"median", -1},
    {"choose", -1},
    {"clamp", 3},
    {"lerp", 3},
    {"real", 1},
    {"bool", 1},
    {"string", 1},
    {"int64", 1},
    {"ptr", 1},
    {"string_format", 3},
    {"chr", 1},
    {"ansi_char", 1},
    {"ord", 1},
    {"string_length", 1},
    {"string_pos", 2},
    {"string_pos_ext", 3},
    {"string_last_pos", 2},
    {"string_last_pos_ext", 3},
    {"string_copy", 3},
    {"string_char_at", 2},
    {"string_ord_at", 2},
    {"string_byte_length", 1},
    {"string_byte_at", 2},
    {"string_set_byte_at", 3},
    {"string_delete", 3},
    {"string_insert", 3},
    {"string_lower", 1},
    {"string_upper", 1},
    {"string_repeat", 2},
    {"string_letters", 1},
    {"string_digits", 1},
    {"string_lettersdigits", 1},
    {"string_replace", 3},
    {"string_replace_all", 3},
    {"string_count", 2},
    {"string_hash_to_newline", 1},
    {"point_distance", 4},
    {"point_direction", 4},
    {"lengthdir_x", 2},
    {"lengthdir_y", 2},
    {"point_distance_3d", 6},
    {"dot_product", 4},
    {"dot_product_normalised", 4},
    {"dot_product_normalized", 4},
    {"dot_product_3d", 6},
    {"dot_product_3d_normalised", 6},
    {"dot_product_3d_normalized", 6},
    {"math_set_epsilon", 1},
    {"math_get_epsilon", 0},
    {"angle_difference", 1},
    {"weak_ref_create", 1},
    {"weak_ref_alive", 1},
    {"weak_ref_any_alive", -1},
};

TEST_F(MathBuiltins, TheGroupRegistersInItsFixedOrderAndOnlyTheNamedPairsShareARoutine)
{
    // Both sizes are asserted first because the loops index entries by positions of kOrder; a
    // shorter registry would otherwise be read past its end.
    ASSERT_EQ(kOrder.size(), 138u);
    ASSERT_EQ(Function_Count(), 138);
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (size_t i = 0; i < kOrder.size(); ++i) {
        SCOPED_TRACE(kOrder[i].first);
        EXPECT_STREQ(entries[i].Name(), kOrder[i].first);
        EXPECT_EQ(entries[i].argc, kOrder[i].second);
        EXPECT_NE(entries[i].routine, Function_NotImplemented);
    }
    // Each pair is written with the earlier registered name first, since the lookup below builds
    // its key from positions i < j; a pair written the other way round would not be found.
    const std::set<std::pair<std::string, std::string>> pairs = {
        {"array_length", "array_length_1d"},
        {"randomize", "randomise"},
        {"dot_product_normalised", "dot_product_normalized"},
        {"dot_product_3d_normalised", "dot_product_3d_normalized"},
    };
    for (size_t i = 0; i < kOrder.size(); ++i)
        for (size_t j = i + 1; j < kOrder.size(); ++j) {
            const bool shared = pairs.count({kOrder[i].first, kOrder[j].first}) != 0;
            // The equality works both ways: a listed pair must share its routine, and an unlisted
            // pair that shares one fails too, which catches a name bound to its neighbour's
            // routine.
            EXPECT_EQ(entries[i].routine == entries[j].routine, shared) << kOrder[i].first << " / " << kOrder[j].first;
        }
}

// One row of the numeric table. Because expected is compared exactly, it has to be computed with
// the same precision and order of operations as the built-in.
struct Case {
    const char* label;
    const char* fn;
    std::vector<double> args;
    double expected;
};

std::vector<Value> Args(const std::vector<double>& xs)
{
    std::vector<Value> out;
    for (double x : xs) out.push_back(N(x));
    return out;
}

// NaN is unequal even to itself, so it needs its own branch. Other results get no margin, and zero
// equals negative zero here: "round -0.5 to 0" passes for either sign, so a test that cares about
// the sign must use signbit.
void ExpectSame(double got, double expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got)) << got;
    else
        EXPECT_EQ(got, expected);
}

TEST_F(MathBuiltins, NumericResultsFromTheirEdgeCases)
{
    const double pi = 3.141592653589793;
    // The nearest float to 0.1 is about 0.1000000015. The cos row widens it to double, takes the
    // cosine and rounds that to float, following the two roundings named in its label.
    const float tenth = 0.1f;
    // Some rows by hand: clamp(5, 10, 1) comes out as 5 raised to 10, then cut to 1. The median of
    // 4, 1, 3, 2 sorts to 1, 2, 3, 4 and takes index 4 / 2 = 2, which is 3. angle_difference wraps
    // 10 - 350 = -340 to 20, and 180 to -180, so 180 itself is not a result. Directions turn
    // anticlockwise while y grows downwards, which puts (0, 5) at 270 degrees.
    const Case cases[] = {
        {"cos rounds its argument and its result to single precision",
         "cos",
         {0.1},
         static_cast<float>(std::cos(static_cast<double>(tenth)))},
        {"sin keeps double precision", "sin", {0.1}, std::sin(0.1)},
        {"sin of pi snaps to 0", "sin", {pi}, 0.0},
        {"dcos of 90 snaps to 0", "dcos", {90}, 0.0},
        {"dsin of 30 in double precision", "dsin", {30}, std::sin(30 * pi / 180)},
        {"tiny results below the tolerance snap", "sin", {1e-10}, 0.0},
        {"arcsin just past 1 is clamped", "arcsin", {1.000001}, pi / 2},
        {"arccos of -1", "arccos", {-1}, pi},
        {"darcsin converts before it snaps", "darcsin", {0.5}, std::asin(0.5) * 180 / pi},
        {"darctan2", "darctan2", {1, 1}, std::atan2(1.0, 1.0) * 180 / pi},
        {"arctan2 argument order is y, x", "arctan2", {1, 0}, pi / 2},
        {"round 2.5 to even", "round", {2.5}, 2.0},
        {"round 3.5 to even", "round", {3.5}, 4.0},
        {"round -0.5 to 0", "round", {-0.5}, 0.0},
        {"round NaN", "round", {kNaN}, 0.0},
        {"round infinity", "round", {kInf}, 0.0},
        {"round beyond 64 bits", "round", {1e300}, 0.0},
        {"sign of NaN", "sign", {kNaN}, -1.0},
        {"sign of 0", "sign", {0}, 0.0},
        {"sign of -3", "sign", {-3}, -1.0},
        {"frac keeps the sign", "frac", {-1.5}, -0.5},
        {"sqr", "sqr", {-3}, 9.0},
        {"log2", "log2", {8}, 3.0},
        {"logn takes the base first", "logn", {2, 8}, 3.0},
        {"power", "power", {2, 10}, 1024.0},
        {"clamp with lo above hi gives hi", "clamp", {5, 10, 1}, 1.0},
        {"clamp", "clamp", {-2, 0, 10}, 0.0},
        {"lerp", "lerp", {10, 20, 0.25}, 12.5},
        {"median takes the upper middle", "median", {4, 1, 3, 2}, 3.0},
        {"median of NaN and numbers stays in bounds", "median", {kNaN, 1, kNaN, 2, 3}, 3.0},
        {"mean", "mean", {1, 2, 6}, 3.0},
        {"mean of nothing", "mean", {}, 0.0},
        {"median of nothing", "median", {}, 0.0},
        {"min of nothing", "min", {}, 0.0},
        {"max follows the winner", "max", {5, 1, 3}, 5.0},
        {"min follows the winner", "min", {1, 5, 3}, 1.0},
        {"lengthdir_x of 10 at 90 snaps to 0", "lengthdir_x", {10, 90}, 0.0},
        {"lengthdir_y of 10 at 90", "lengthdir_y", {10, 90}, -10.0},
        {"lengthdir_x at 0", "lengthdir_x", {7, 0}, 7.0},
        {"point_direction down", "point_direction", {0, 0, 0, 5}, 270.0},
        {"point_direction up", "point_direction", {0, 0, 0, -5}, 90.0},
        {"point_direction right", "point_direction", {0, 0, 1, 0}, 0.0},
        {"point_direction left", "point_direction", {0, 0, -1, 0}, 180.0},
        {"point_direction to itself", "point_direction", {3, 3, 3, 3}, 0.0},
        {"point_distance in single precision", "point_distance", {0, 0, 3, 4}, 5.0},
        {"point_distance_3d", "point_distance_3d", {0, 0, 0, 2, 3, 6}, 7.0},
        {"angle_difference forwards", "angle_difference", {10, 350}, 20.0},
        {"angle_difference backwards", "angle_difference", {350, 10}, -20.0},
        {"angle_difference of 180 is -180", "angle_difference", {180, 0}, -180.0},
        {"dot_product", "dot_product", {1, 2, 3, 4}, 11.0},
        {"dot_product_3d", "dot_product_3d", {1, 2, 3, 4, 5, 6}, 32.0},
        {"dot_product_normalised of parallel vectors", "dot_product_normalised", {2, 0, 5, 0}, 1.0},
        {"dot_product_normalised of zero length is not guarded", "dot_product_normalised", {0, 0, 1, 0}, kNaN},
        {"dot_product_3d_normalized", "dot_product_3d_normalized", {0, 3, 0, 0, 0, 2}, 0.0},
        {"degtorad", "degtorad", {180}, 180 * pi / 180},
        {"radtodeg", "radtodeg", {pi}, pi * 180 / pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectSame(Real(c.fn, Args(c.args)), c.expected);
    }
}

TEST_F(MathBuiltins, TheToleranceSetsTheSnappingAndRefusesValuesOutsideZeroToOne)
{
    EXPECT_EQ(Real("math_get_epsilon"), 0.00001);
    EXPECT_EQ(Real("sin", {N(1e-10)}), 0.0);
    // The rows build on each other, so their order matters. 0 is accepted but stored as 1e-11; 0.5
    // is taken as it is; 1, -0.1 and NaN are turned down and leave that 0.5 in place; 0.001 shows
    // that a refusal does not block later settings.
    const struct {
        double given;
        double after;
    } settings[] = {{0, 1e-11}, {0.5, 0.5}, {1, 0.5}, {-0.1, 0.5}, {kNaN, 0.5}, {0.001, 0.001}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.given);
        Value r = Call("math_set_epsilon", {N(s.given)});
        EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_UNDEFINED));
        EXPECT_EQ(Real("math_get_epsilon"), s.after);
    }
    // The loop leaves 0.001, under which 1e-10 would still snap, so the floor of 1e-11 has to be
    // set again first.
    Call("math_set_epsilon", {N(0)});
    // Only results below 1e-11 snap now: sin(pi) still does, sin(1e-10) no longer.
    EXPECT_EQ(Real("sin", {N(3.141592653589793)}), 0.0);
    EXPECT_EQ(Real("sin", {N(1e-10)}), std::sin(1e-10));
    // The tolerance is the value comparison's too.
    Call("math_set_epsilon", {N(0.5)});
    // 1.0 and 1.4 differ by 0.4, less than the tolerance of 0.5, so the comparison answers 0 for
    // equal.
    const Value one = N(1.0), near = N(1.4);
    EXPECT_EQ(RValue_Compare(&one.v, &near.v, Math_Epsilon, false), 0);
}

// darcsin and darccos raise the messages of arcsin and arccos, so the text does not tell which
// form was called. The inputs lie well beyond 1, because a value such as 1.000001 is clamped by
// arcsin instead of refused, as the numeric table shows.
TEST_F(MathBuiltins, DomainAndArgumentErrors)
{
    const struct {
        const char* fn;
        double x;
        const char* message;
    } cases[] = {
        {"arcsin", 1.1, "Error in function arcsin()."},        {"darcsin", -1.1, "Error in function arcsin()."},
        {"arccos", 2, "Error in function arccos()."},          {"darccos", -2, "Error in function arccos()."},
        {"sqrt", -1, "Cannot apply sqrt to negative number."}, {"sqrt", kNaN, "Cannot apply sqrt to NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fn);
        EXPECT_EQ(Error(c.fn, {N(c.x)}), c.message);
    }
    EXPECT_EQ(Error("abs", {S("abc")}), "abs argument 1 incorrect type (string) expecting a Number (QBGR)");
    EXPECT_EQ(Error("max", {N(1), Numbers({1})}), "max argument 2 incorrect type (array) expecting a Number (QBGR)");
    EXPECT_EQ(Real("sqrt", {N(0)}), 0.0);
}

TEST_F(MathBuiltins, MinAndMaxAnswerACopyOfTheWinningArgument)
{
    // The string takes part by its number, 3 against 1 and 2, and the answer is still the string,
    // not a number converted for the comparison.
    Value r = Call("max", {N(1), S("3"), N(2)});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_STRING));
    EXPECT_EQ(Text(r), "3");
    // Ties keep the earlier argument, whatever its kind.
    r = Call("max", {Value(RValue_Int32(2)), N(2.0)});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_INT32));
    r = Call("min", {B(true), N(1), N(0.5)});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(r.v.val, 0.5);

    // The fast paths take pointers to the values.
    Value a = N(4), b = S("9"), c = N(-1);
    RValue* args[3] = {&a.v, &b.v, &c.v};
    Value out;
    EXPECT_EQ(Direct_Max(&out.v, 3, args), &out.v);
    EXPECT_EQ(Text(out), "9");
    Direct_Min(&out.v, 3, args);
    EXPECT_EQ(out.v.val, -1.0);
    Direct_Min(&out.v, 0, args);
    EXPECT_EQ(out.v.val, 0.0);
}

TEST_F(MathBuiltins, RandomBuiltinsStayInTheirRangesAndFollowTheSeed)
{
    Call("random_set_seed", {N(1234)});
    EXPECT_EQ(Real("random_get_seed"), 1234.0);
    // This draw comes right after seeding; another draw in between would shift the sequence, and
    // the comparison after the second seeding would fail.
    const double first = Real("random", {N(10)});
    Call("random_set_seed", {N(1234)});
    EXPECT_EQ(Real("random", {N(10)}), first);

    // Comparing these sets afterwards checks two things: nothing outside the range was drawn, and
    // no value inside it was missed. With 400 draws over three or four values, each should turn up
    // about 100 times or more, so a missing one points to a wrong bound.
    std::set<double> negative, range, fast;
    for (int i = 0; i < 400; ++i) {
        const double x = Real("random", {N(5)});
        EXPECT_TRUE(x >= 0 && x < 5) << x;
        const double y = Real("random_range", {N(8), N(3)});
        EXPECT_TRUE(y >= 3 && y < 8) << y;
        // irandom includes its bound and works towards negative values, so -3 can give -3, -2, -1
        // or 0.
        negative.insert(Real("irandom", {N(-3)}));
        range.insert(Real("irandom_range", {N(5), N(2)}));
        fast.insert(Direct_IRandom(2));
        const double d = Direct_IRandomRange(-1, 1);
        EXPECT_TRUE(d >= -1 && d <= 1) << d;
        // The width here is 1.8e19, more than a signed 64-bit integer holds (about 9.22e18) but
        // within an unsigned one (about 1.845e19).
        const double huge = Real("irandom_range", {N(-9.0e18), N(9.0e18)});
        EXPECT_TRUE(huge >= -9.0e18 && huge <= 9.0e18) << huge;
    }
    EXPECT_EQ(negative, (std::set<double>{-3, -2, -1, 0}));
    EXPECT_EQ(range, (std::set<double>{2, 3, 4, 5}));
    EXPECT_EQ(fast, (std::set<double>{0, 1, 2}));
    EXPECT_EQ(Real("irandom", {N(0)}), 0.0);

    // randomize answers the seed it has just chosen, which is why the value read back must match
    // it.
    const double seed = Real("randomize");
    EXPECT_EQ(Real("random_get_seed"), seed);
    EXPECT_EQ(Real("randomise") >= 0, true);
}

TEST_F(MathBuiltins, ChooseAnswersOneOfItsArguments)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Value r = Call("choose", {S("a"), S("b"), N(3)});
        seen.insert(TextOf(r.v));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "3"}));
    EXPECT_EQ(Real("choose"), 0.0);
}

TEST_F(MathBuiltins, FastPathsAnswerAsTheirBuiltins)
{
    EXPECT_EQ(Direct_Abs(-2.5), 2.5);
    EXPECT_EQ(Direct_Sign(kNaN), -1.0);
    EXPECT_EQ(Direct_Sign(0.25), 1.0);
    EXPECT_EQ(Direct_DegToRad(90), 90 * 3.141592653589793 / 180);
    EXPECT_EQ(Direct_LengthdirX(10, 90), 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of the snapped zero needs its own check.
    EXPECT_FALSE(std::signbit(Direct_LengthdirX(10, 90)));
    EXPECT_EQ(Direct_LengthdirY(10, 90), -10.0);
    // A fractional part just below 1 is not snapped.
    EXPECT_NE(Direct_LengthdirX(2.99999f, 0), 2.0);
    for (int i = 0; i < 100; ++i) {
        const double r = Direct_RandomRange(2, -2);
        EXPECT_TRUE(r >= -2 && r < 2);
        const double x = Direct_Random(1);
        EXPECT_TRUE(x >= 0 && x < 1);
    }
}

TEST_F(MathBuiltins, Int64DrawsTakeTheSignOfTheirModulus)
{
    Random_SetSeed(99);
    for (int i = 0; i < 200; ++i) {
        // The modulus itself is not reached: 7 gives 0 to 6 and -7 gives -6 to 0, whereas irandom
        // includes its bound.
        const int64_t up = Random_Int64(7), down = Random_Int64(-7);
        EXPECT_TRUE(up >= 0 && up < 7) << up;
        EXPECT_TRUE(down > -7 && down <= 0) << down;
    }
    // The largest n wraps in unsigned arithmetic instead of overflowing.
    Call("irandom", {Value(RValue_Int64(INT64_MAX))});
}
}  // namespace
