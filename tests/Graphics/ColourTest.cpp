// Colour packing, hue/saturation/value, merging and the alpha helpers, through the built-ins
// where scripts reach them.
#include "runner/Function/Function_Graphics.h"
#include "runner/Graphics/Colour.h"
#include "tests/Function/BuiltinTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The graphics built-ins are registered after the base fixture is up, so the cases can call them
// by the names scripts use.
class ColourBuiltins : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        InitGraphicFunctions();
    }
};

struct BuiltinCase {
    const char* name;
    std::vector<double> args;
    double expected;
};

TEST_F(ColourBuiltins, AnswersPerCase)
{
    // Red is the low byte, and hue runs over 0 to 255 instead of degrees: green's 120 of 360
    // becomes 85, and 255 is red again. Some inputs go beyond their range: make_colour_rgb adds
    // 300 unmasked, and merging 0 and 200 by 2 gives 400, whose low byte is 144.
    const BuiltinCase cases[] = {
        {"colour_get_red", {0x123456}, 0x56},
        {"color_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {0x123456}, 0x12},
        {"colour_get_hue", {0x0000FF}, 0},
        {"colour_get_hue", {0x00FF00}, 85},
        {"colour_get_hue", {0xFF0000}, 170},
        {"colour_get_hue", {0x808080}, 0},
        {"colour_get_saturation", {0x808080}, 0},
        {"colour_get_value", {0x0000FF}, 255},
        {"make_colour_hsv", {0, 0, 255}, 0xFFFFFF},
        {"make_colour_hsv", {255, 255, 255}, 0x0000FF},
        {"make_color_hsv", {85, 255, 255}, 0x00FF00},
        {"make_colour_rgb", {300, 0, 0}, 300},
        {"make_colour_rgb", {1, 2, 3}, 0x030201},
        {"merge_colour", {0, 0xFFFFFF, 0.5}, 0x808080},
        {"merge_colour", {0, 200, 2}, 144},
        {"merge_color", {0xFF, 0xFF0000, 0}, 0xFF},
    };
    for (const BuiltinCase& c : cases) {
        std::vector<Value> args;
        for (double a : c.args) args.push_back(N(a));
        // The message prints the first argument to tell rows with the same name apart, so a row
        // needs at least one argument.
        EXPECT_NEAR(Real(c.name, args), c.expected, 1e-4) << c.name << " " << c.args[0];
    }
}

TEST(Colour, PackingAndAlphaHelpers)
{
    // Packing masks each component, so 300 keeps 300 - 256 = 44; Colour_MakeRGB on the next line
    // does not.
    EXPECT_EQ(Colour_PackRGB(300, 0, 0), 44u);
    EXPECT_EQ(Colour_MakeRGB(300, 0, 0), 300);
    EXPECT_EQ(Colour_WithAlphaFloat(0x123456, 1.5f), 0xFF123456u);
    EXPECT_EQ(Colour_WithAlphaFloat(0x123456, -0.2f), 0x00123456u);
    // The old alpha is replaced, not scaled, and 0.5 × 255 = 127.5 is cut to 127, which is 0x7F.
    EXPECT_EQ(Colour_WithAlphaFloat(0xFF123456, 0.5f), 0x7F123456u);
    EXPECT_EQ(Colour_AlphaToByte(0.5f), 127u);
    EXPECT_EQ(Colour_AlphaToByte(2.0f), 255u);
    EXPECT_EQ(Colour_AlphaToByte(-1.0f), 0u);
    EXPECT_EQ(Colour_WithAlpha(0xAB123456, 0x40), 0x40123456u);
    EXPECT_EQ(RGBTriple_ToColour(RGBTriple_Set(1, 2, 3)), 0x030201u);
}

TEST(Colour, HsvRoundTripKeepsPrimariesAndGreys)
{
    // Greys have no saturation, so whatever hue they are given must not tint them on the way back.
    for (uint32_t c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu, 0xFFFFFFu, 0x000000u, 0x404040u})
        EXPECT_EQ(HSVTriple_ToColour(Colour_ToHSV(c)), c) << std::hex << c;
}

}  // namespace
