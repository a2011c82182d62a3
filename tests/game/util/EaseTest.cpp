/*
 * Calls the ease script with a progress and a curve type and checks the number it gives back. Each
 * test goes through the fixture's two Of overloads, which differ in whether the type is passed or
 * left off the call. The tables pin the curves between 0 and 1, and the other tests cover the
 * ends, the matching of the type, the join of the two-part curves and undefined progress. No state
 * is kept between the tests here.
 */
#include <cstdio>
#include <string>

#include "tests/game/util/UtilGame.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(ease)

namespace {
using ksltest::ErrorOf;

class GameEase : public UtilGame {
protected:
    Value Of(const Value& t, const Value& type) { return Run(ksl_Script_ease, nullptr, t, type); }
    Value Of(const Value& t) { return Run(ksl_Script_ease, nullptr, t); }
};

TEST_F(GameEase, CurveValuesAtQuarters)
{
    struct Row {
        int type;
        const char* at[3];  // at 0.25, 0.5 and 0.75, in 12 significant digits
    };
    const Row rows[] = {
        {1, {"0.0625", "0.25", "0.5625"}},
        {2, {"0.4375", "0.75", "0.9375"}},
        {3, {"0.125", "0.5", "0.875"}},
        {4, {"0.015625", "0.125", "0.421875"}},
        {5, {"0.578125", "0.875", "0.984375"}},
        {6, {"0.0625", "0.5", "0.9375"}},
        {7, {"0.00390625", "0.0625", "0.31640625"}},
        {8, {"0.68359375", "0.9375", "0.99609375"}},
        {9, {"0.03125", "0.5", "0.96875"}},
        {10, {"0.0009765625", "0.03125", "0.2373046875"}},
        {11, {"0.7626953125", "0.96875", "0.9990234375"}},
        {12, {"0.015625", "0.5", "0.984375"}},
        {13, {"0.911611652352", "1.015625", "1.00552427173"}},
    };
    const double ts[] = {0.25, 0.5, 0.75};
    for (const Row& row : rows) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << " at " << ts[i]);
            const Value result = Of(ts[i], row.type);
            ASSERT_EQ(result.kind(), KIND_NUMBER);
            // Types 1 to 12 give sums of powers of two at the quarters, such as 0.75 to the fifth
            // = 0.2373046875 for type 10, so doubles hold them exactly. Type 13 is rounded, so its
            // text is compared.
            if (row.type < 13) {
                EXPECT_EQ(result.real(), std::stod(row.at[i])) << "exact";
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "%.12g", result.real());
                EXPECT_STREQ(text, row.at[i]);
            }
        }
    }
}

TEST_F(GameEase, EndsAndBeyondForEveryType)
{
    // Types that match no curve answer 1 between the ends, yet 0 at progress 0, so the guards have
    // to come before the choice of curve.
    const Value types[] = {Value(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, 2.5, 100};
    for (const Value& type : types) {
        SCOPED_TRACE(type.str());
        EXPECT_EQ(Of(0, type).real(), 0.0);
        EXPECT_EQ(Of(-2, type).real(), 0.0);
        EXPECT_EQ(Of(1, type).real(), 1.0);
        EXPECT_EQ(Of(7, type).real(), 1.0);
    }
    // The guards compare with the runtime's epsilon.
    EXPECT_EQ(Of(0.000004, 1).real(), 0.0);
    // Without the epsilon, type 1 would square this to about 0.99999.
    EXPECT_EQ(Of(0.999995, 1).real(), 1.0);
}

TEST_F(GameEase, TypeMatching)
{
    struct Row {
        Value type;
        double expected;
    };
    const Row rows[] = {
        {Value(), 0.5},          // a missing type is linear
        {0, 0.5},
        {16, 1},                 // past the table
        {-1, 1},
        {14, 1},                 // matched, but no curve
        {15, 1},
        {12.5, 1},               // between two types
        {13.000001, 1.015625},   // within the epsilon of 13
        {13, 1.015625},
    };
    // Here the type is left off the call; the table's first row passes an explicit undefined
    // instead.
    EXPECT_EQ(Of(0.5).real(), 0.5);
    for (const Row& row : rows) EXPECT_EQ(Of(0.5, row.type).real(), row.expected) << row.type.str();
}

TEST_F(GameEase, SplitCurvesTakeTheSecondFormulaFromJustBelowTheMiddle)
{
    for (int type : {3, 6, 9, 12}) EXPECT_EQ(Of(0.5, type).real(), 0.5) << type;
    const double t = 0.499995, u = t - 1;
    // Doubling the square, the first half's curve, would give 0.49999000005 here and this formula
    // gives 0.49998999995, so the comparison has to be exact.
    EXPECT_EQ(Of(t, 3).real(), -1 + (4 - 2 * t) * t);
    EXPECT_EQ(Of(t, 6).real(), (t - 1) * (2 * t - 2) * (2 * t - 2) + 1);
    EXPECT_EQ(Of(t, 9).real(), 1 - 8 * u * u * u * u);
    EXPECT_EQ(Of(t, 12).real(), 1 + 16 * u * u * u * u * u);
}

TEST_F(GameEase, ElasticCurve)
{
    EXPECT_EQ(Of(0.1, 13).real(), 1.25) << "rises above 1";
    EXPECT_EQ(Of(0.225, 13).real(), 1.0) << "the built-in sine answers 0 for a vanishing sine";
}

TEST_F(GameEase, UndefinedProgressPassesTheGuards)
{
    // Type 0 hands the progress back without arithmetic, so undefined comes through unchanged.
    EXPECT_TRUE(Of(Value(), 0).isUndefined());
    EXPECT_NE(ErrorOf([&] { Of(Value(), 1); }), "") << "the product of undefined values raises";
}
}  // namespace
