// The element's layout settings as the limits the layout works against: box less padding, line
// heights, line spacing, and the arc-length table of a curve that replaces the wrap width.
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/text/LayoutRows.h"

using ksl::Value;
using layouttest::kInfinity;
using texttest::g_logged;
using Row = std::vector<double>;

// Checks how an element's layout settings become the limits kept in the generator state. Limit
// writes a full set of defaults and then the members under test, clears the old curve table and
// the log, and runs the step; Results, Lengths and NoTable read back what it stored. The tests go
// through box and padding, line heights, the curve whose length takes the place of the wrap width,
// and line spacing. Because Limit resets the settings on each call, the cases within a test do not
// depend on one another.
KSL_DECLARE_SCRIPT(__lettering_gen_1_model_limits_and_bezier_curves)

namespace {

constexpr char kSpacingError[] = "\"\nLine spacing must be number or percentage strings e.g. \"200%\"\n ";

class ModelLimits : public layouttest::LayoutGame {
protected:
    // The element's defaults, then the members given.
    void Limit(const std::vector<std::pair<const char*, Value>>& members = {})
    {
        // For the box and the line heights -1 means not set, which the first test shows becoming
        // infinity, or 1 for the minimum line height.
        const std::pair<const char*, Value> defaults[] = {
            {"__wrap_max_width", -1}, {"__wrap_max_height", -1}, {"__padding_l", 0},       {"__padding_r", 0},
            {"__padding_t", 0},       {"__padding_b", 0},        {"__line_height_min", -1}, {"__line_height_max", -1},
            {"__line_spacing", "100%"}};
        for (const auto& [name, value] : defaults) SetElement(name, value);
        // A curve of six zeros counts as none, so the wrap width stays in force unless a test
        // passes its own.
        SetElement("__bezier_array", Curve({0, 0, 0, 0, 0, 0}));
        for (const auto& [name, value] : members) SetElement(name, value);
        // Without this a table from an earlier call could be mistaken for one made by this run.
        SetState("__bezier_lengths_array", Value());
        g_logged.clear();
        RunStep(ksl_Script___lettering_gen_1_model_limits_and_bezier_curves);
    }
    static Value Curve(const Row& b)
    {
        // Holds three points as x, y pairs: two control points and the end. The curve itself
        // starts at 0, 0.
        const Value array = Builtin("array_create", {6, 0});
        for (int k = 0; k < 6; ++k) Builtin("array_set", {array, k, b[k]});
        return array;
    }
    Row Lengths() const
    {
        const Value table = Builtin("variable_struct_get", {Global("__lettering_generator_state"), "__bezier_lengths_array"});
        Row out;
        for (int i = 0; i < Builtin("array_length", {table}).i32(); ++i) out.push_back(Builtin("array_get", {table, i}).real());
        return out;
    }
    bool NoTable() const
    {
        const Value table = Builtin("variable_struct_get", {Global("__lettering_generator_state"), "__bezier_lengths_array"});
        return Builtin("is_undefined", {table}).real() != 0;
    }
    Row Results() const
    {
        // Maximum width and height, then minimum and maximum line height, then the added and the
        // multiplied spacing; the expected rows follow this order.
        return {State("__model_max_width"),  State("__model_max_height"),    State("__line_height_min"),
                State("__line_height_max"),  State("__line_spacing_add"),    State("__line_spacing_multiply")};
    }
    std::string SpacingError(const Value& spacing)
    {
        return ksltest::ErrorOf([&] { Limit({{"__line_spacing", spacing}}); });
    }
    static std::string Refusal(const std::string& spacing)
    {
        // Puts the rejected text between the quotes, so an empty string shows as an empty pair.
        std::string text = "Lettering:\nCould not parse line spacing \"";
        text.append(spacing).append(kSpacingError);
        return text;
    }
};

// Curve lengths are irrational, so they are compared to four decimals.
double Round4(double x) { return std::round(x * 10000) / 10000; }

TEST_F(ModelLimits, TheBoxLessItsPaddingAndTheLineHeights)
{
    Limit();
    EXPECT_EQ(Results(), (Row{kInfinity, kInfinity, 1, kInfinity, 0, 1}));
    EXPECT_TRUE(NoTable());

    struct Case {
        double wrap, left, right;
        double width;
    };
    // 300 - 30 leaves 270. 20 - 30 is below zero and counts as no limit, while 30 - 30 = 0 is kept
    // as a real width of 0.
    for (const Case& test : {Case{300, 10, 20, 270}, Case{20, 15, 15, kInfinity}, Case{30, 15, 15, 0}}) {
        Limit({{"__wrap_max_width", test.wrap}, {"__padding_l", test.left}, {"__padding_r", test.right}});
        EXPECT_EQ(State("__model_max_width"), test.width) << test.wrap;
    }
    Limit({{"__wrap_max_height", 200}, {"__padding_t", 8}, {"__padding_b", 8}});
    EXPECT_EQ(State("__model_max_height"), 184);

    // Zero is accepted for both heights. Only negative values count as unset, even -0.5, and give
    // 1 and infinity.
    Limit({{"__line_height_min", 0}, {"__line_height_max", 0}});
    EXPECT_EQ((Row{State("__line_height_min"), State("__line_height_max")}), (Row{0, 0}));
    Limit({{"__line_height_min", -0.5}, {"__line_height_max", -3}});
    EXPECT_EQ((Row{State("__line_height_min"), State("__line_height_max")}), (Row{1, kInfinity}));
}

TEST_F(ModelLimits, ACurveMeasuredOverNineteenChordsReplacesTheWrapWidth)
{
    Limit({{"__bezier_array", Curve({0, -100, 100, -100, 100, 0})}, {"__wrap_max_height", 200}, {"__padding_t", 8},
           {"__padding_b", 8}});
    const Row arch = Lengths();
    // Twenty entries for nineteen chords: entry 0 is the start with length 0, and the last is the
    // whole length.
    ASSERT_EQ(arch.size(), 20u);
    EXPECT_EQ((Row{Round4(arch[0]), Round4(arch[1]), Round4(arch[2]), Round4(arch[3]), Round4(arch[19])}),
              (Row{0, 14.9799, 28.4719, 40.6508, 199.7824}));
    // The width is the table's last entry exactly, while the height still comes from the box: 200
    // - 16 = 184.
    EXPECT_EQ(State("__model_max_width"), arch[19]);
    EXPECT_EQ(State("__model_max_height"), 184);
    EXPECT_TRUE(g_logged.empty());

    Limit({{"__bezier_array", Curve({10, 0, 10, 0, 20, 5})}});
    EXPECT_EQ(Round4(Lengths().back()), 20.9792);

    // Control points at a third and two thirds make a straight line whose points are evenly
    // spaced, so entry i is i nineteenths of 100, for example 5.263 at entry 1.
    Limit({{"__bezier_array", Curve({100.0 / 3, 0, 200.0 / 3, 0, 100, 0})}});
    const Row line = Lengths();
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(line[i], 100.0 * i / 19, 1e-9) << i;

    // The end falls back on the start, so there is no table and the width stays unlimited, even
    // though the control points lie at 50, 50.
    Limit({{"__bezier_array", Curve({0, 0, 50, 50, 0, 0})}});
    EXPECT_TRUE(NoTable());
    EXPECT_EQ(State("__model_max_width"), kInfinity);
}

TEST_F(ModelLimits, ASetWrapWidthReplacedByACurveIsReported)
{
    Limit({{"__bezier_array", Curve({0, -100, 100, -100, 100, 0})}, {"__wrap_max_width", 300}});
    // Both numbers go through the runtime's own string conversion, so the expected text has the
    // same decimals as the warning.
    const std::string length = Builtin("string", {State("__model_max_width")}).str();
    EXPECT_EQ(g_logged, (std::vector<std::string>{
                            "Lettering: Warning! Maximum width set by lettering_set_wrap() (" +
                            Builtin("string", {300}).str() + ") has been replaced with Bezier curve length (" + length +
                            "). Use -1 as the maximum width to turn off this warning"}));
}

TEST_F(ModelLimits, LineSpacingIsAFixedStepOrAShareOfTheLineHeight)
{
    struct Case {
        Value spacing;
        Row addMultiply;
    };
    // A percentage sets only the multiplier and a number only the fixed step, with the other at 0:
    // "150%" gives 0 and 1.5, 12 gives 12 and 0.
    for (const Case& test : {Case{"150%", {0, 1.5}}, Case{"87.5%", {0, 0.875}}, Case{12, {12, 0}}}) {
        Limit({{"__line_spacing", test.spacing}});
        EXPECT_EQ((Row{State("__line_spacing_add"), State("__line_spacing_multiply")}), test.addMultiply);
    }
    // The text "12" is refused although the number 12 is accepted; a string needs the percent
    // sign.
    for (const char* spacing : {"12", ""})
        EXPECT_EQ(SpacingError(spacing), Refusal(spacing));

    // The conversion's own error first, then the same refusal; nothing is stored.
    SetState("__line_spacing_add", 7);
    EXPECT_EQ(SpacingError("abc%"), Refusal("abc%"));
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_NE(g_logged[0].find("Lettering: "), std::string::npos);
    EXPECT_NE(g_logged[0].find("abc"), std::string::npos) << g_logged[0];
    // The 7 stored before the call is still there, so a refused spacing leaves the earlier value
    // in place.
    EXPECT_EQ(State("__line_spacing_add"), 7);
}

}  // namespace
