// The editor's colour model: both sides derived from a colour, the side set last ruling, a
// setter's value kept as given, SetColor leaving the components until they are derived again,
// and the methods shared through the constructor's statics.
#include "tests/game/util/UtilGame.h"

using ksl::Value;
using ksltest::CallBuiltin;

// Builds colour objects through a small helper script and drives them by their static methods. A
// colour is held as one packed number beside its hue, saturation and value and its red, green and
// blue. The tests set one side and read the others back, mostly through one line of text that
// shows the whole object at once.
KSL_DECLARE_CONSTRUCTOR(ColorEditorColor)
KSL_SCRIPT(palettetest_new_color) { return c.argc() ? ColorEditorColor(c, c.arg(0)) : ColorEditorColor(c); }

namespace {

class ColorEditorColorTest : public UtilGame {
protected:
    Value New() { return Run(ksl_Script_palettetest_new_color, nullptr); }
    Value New(double colour) { return Run(ksl_Script_palettetest_new_color, nullptr, colour); }
    // "colour h s v r g b hex" as script printing shows the numbers.
    std::string Shown(const Value& colour)
    {
        // The methods are reached as statics of the object, so each getter is called by its name
        // on the instance given.
        std::string out = CallStatic(colour, "GetColor").str();
        for (const char* getter : {"GetHue", "GetSaturation", "GetValue", "GetRed", "GetGreen", "GetBlue", "GetHexString"})
            out += " " + CallStatic(colour, getter).str();
        return out;
    }
};

TEST_F(ColorEditorColorTest, BothSidesComeFromTheColour)
{
    // The number has red in its low byte but the hex string puts red first, so 255 reads ff0000
    // and 16711680 reads 0000ff.
    EXPECT_EQ(Shown(New()), "0 0 0 0 0 0 0 000000") << "no argument";
    const struct {
        double colour;
        const char* want;
    } rows[] = {
        {255, "255 0 255 255 255 0 0 ff0000"},
        {65280, "65280 85 255 255 0 255 0 00ff00"},
        {16711680, "16711680 170 255 255 0 0 255 0000ff"},
        {8421504, "8421504 0 0 128 128 128 128 808080"},
    };
    for (const auto& row : rows) EXPECT_EQ(Shown(New(row.colour)), row.want) << row.colour;
}

TEST_F(ColorEditorColorTest, TheSideSetLastRulesAndKeepsTheValuesGiven)
{
    // Saturation 0 turns red into white, which has no hue of its own. Hue 85 set on that white
    // must still be remembered: when saturation returns to 255 the colour comes out as pure green,
    // 65280.
    Value colour = New(255);
    CallStatic(colour, "SetSaturation", 0);
    EXPECT_EQ(Shown(colour), "16777215 0 0 255 255 255 255 ffffff") << "white, the hue kept";
    CallStatic(colour, "SetHue", 85);
    EXPECT_EQ(Shown(colour), "16777215 85 0 255 255 255 255 ffffff") << "a hue on white changes no colour";
    CallStatic(colour, "SetSaturation", 255);
    EXPECT_EQ(CallStatic(colour, "GetColor").real(), 65280);

    Value red = New(255);
    CallStatic(red, "SetRed", 127.9);
    EXPECT_EQ(CallStatic(red, "GetColor").real(), 127) << "the colour takes the whole part";
    EXPECT_EQ(CallStatic(red, "GetRed").real(), 127.9) << "the component keeps the value given";

    // SetColor alone changes the packed number, so red still reads 255 from the old colour until
    // UpdateHSVRGB derives both sides from 65280.
    Value replaced = New(255);
    CallStatic(replaced, "SetColor", 65280);
    EXPECT_EQ(CallStatic(replaced, "GetRed").real(), 255) << "until derived again";
    CallStatic(replaced, "UpdateHSVRGB");
    EXPECT_EQ(Shown(replaced), "65280 85 255 255 0 255 0 00ff00");
}

TEST_F(ColorEditorColorTest, AnInstanceHoldsOnlyItsSevenMembers)
{
    const Value colour = New(255);
    // A method stored in each instance would raise this count; the two checks below find the
    // methods on one prototype shared by separate instances.
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {colour}).real(), 7);
    EXPECT_NE(colour.object()->prototype->FindMemberByName("GetHexString"), nullptr) << "the methods are the statics'";
    EXPECT_EQ(New(1).object()->prototype, colour.object()->prototype);
}

}  // namespace
