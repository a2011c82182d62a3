// The colour changers over the engine's colour built-ins: one component replaced, the others
// kept, hue lost on a grey, red, green and blue carrying past their byte.
#include "tests/game/util/UtilGame.h"

using ksl::Value;

// Runs the scripts that replace one component of a packed colour and compares the number each
// returns. The routines are called directly through Run, with the colour first and the new
// component second. One table covers ordinary replacements and edge cases, and a second test
// covers a call with no arguments at all.
KSL_DECLARE_SCRIPT(change_color_hue)
KSL_DECLARE_SCRIPT(change_color_saturation)
KSL_DECLARE_SCRIPT(change_color_value)
KSL_DECLARE_SCRIPT(change_color_red)
KSL_DECLARE_SCRIPT(change_color_green)
KSL_DECLARE_SCRIPT(change_color_blue)

namespace {

using ColorChangers = UtilGame;

TEST_F(ColorChangers, ReplaceOneComponentExactly)
{
    // Red is the low byte, then green, then blue. Hue is a circle 255 long, so 85 is a third of
    // the way round and turns red to green. Green 12.9 on black gives 12 * 256 = 3072; blue 300
    // gives 300 * 65536 = 19660800, because the value is not masked to a byte.
    const struct {
        const char* name;
        ScriptRoutine routine;
        double colour, component, want;
    } rows[] = {
        {"hue of red to green", ksl_Script_change_color_hue, 255, 85, 65280},
        {"hue 255 is red again", ksl_Script_change_color_hue, 255, 255, 255},
        {"saturation 0 of red is white", ksl_Script_change_color_saturation, 255, 0, 16777215},
        {"value 128 of red", ksl_Script_change_color_value, 255, 128, 128},
        {"value past 255 is limited", ksl_Script_change_color_value, 255, 300, 255},
        {"a grey has no hue to change", ksl_Script_change_color_hue, 8421504, 40, 8421504},
        {"red 0 of white", ksl_Script_change_color_red, 16777215, 0, 16776960},
        {"green truncated, not rounded", ksl_Script_change_color_green, 0, 12.9, 3072},
        {"red 256 carries into green", ksl_Script_change_color_red, 0, 256, 256},
        {"blue past 24 bits", ksl_Script_change_color_blue, 0, 300, 19660800},
        {"red -1 borrows", ksl_Script_change_color_red, 0, -1, -1},
    };
    for (const auto& row : rows) EXPECT_EQ(Run(row.routine, nullptr, row.colour, row.component).real(), row.want) << row.name;
}

TEST_F(ColorChangers, WithoutArgumentsEveryChangerGivesBlack)
{
    for (ScriptRoutine routine : {ksl_Script_change_color_hue, ksl_Script_change_color_saturation,
                                  ksl_Script_change_color_value, ksl_Script_change_color_red,
                                  ksl_Script_change_color_green, ksl_Script_change_color_blue}) {
        // The kind is checked too, since a value of 0 alone would not show which kind came back.
        const Value result = Run(routine, nullptr);
        EXPECT_EQ(result.real(), 0);
        EXPECT_EQ(result.kind(), uint32_t(KIND_NUMBER)) << "a real number";
    }
}

}  // namespace
