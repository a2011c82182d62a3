// The element's look, placement and layout setters: what each stores, which flags a change
// raises, and that the same values again raise nothing.
#include "tests/game/text/ElementSettings.h"

using elementtest::ElementSettings;
using ksl::Value;

namespace {

// Calls the setters on an element one after another and compares the members they write and the
// flags they raise. TakeFlags gives three digits and lowers the flags as it reads them, so a
// reading covers the calls since the one before. A new starting colour, alignment or line spacing
// raises the first, a new depth the second, and a new origin or scale the second and third. The
// element carries its settings along through a test, so the order of the calls counts. Numbers
// joins members into one text for comparing several at once.
class Settings : public ElementSettings {
protected:
    // The members' values in their text forms, undefined by name.
    static std::string Numbers(const Value& element, std::initializer_list<const char*> members)
    {
        std::string out;
        for (const char* member : members) {
            const Value value = Member(element, member);
            out += (out.empty() ? "" : " ") + (value.isUndefined() ? std::string("undefined") : value.str());
        }
        return out;
    }
};

TEST_F(Settings, AppearanceStoresWhatItIsGivenAndFlagsOnlyChanges)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "appearance");
        // Lowers whatever a new element starts with, so that later readings show the setters' work
        // alone.
        TakeFlags(e);
        const std::string font = Member(e, "__starting_font").str();

        Method(c, e, "starting_format", Value(), Value());
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        EXPECT_EQ(Member(e, "__starting_font").str(), font);
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "starting_format", 3); }),
                  "Fonts should be specified using their name as a string\nUse <undefined> to not set a new font");

        Method(c, e, "starting_format", font, 255);
        EXPECT_EQ(TakeFlags(e), "1 0 0") << "the colour changed, the font did not";
        Method(c, e, "starting_format", font, 255);
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        Method(c, e, "starting_format", Value(), -1);
        EXPECT_EQ(Member(e, "__starting_colour").real(), 255) << "a negative colour is ignored";
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        // 0x1000100 has a bit above the 24 of a colour, and the mask leaves 0x100, which is 256.
        // Comparing the unmasked number with 256 would raise the flag at every repeat.
        Method(c, e, "starting_format", Value(), 0x1000100);
        EXPECT_EQ(Member(e, "__starting_colour").kind(), KIND_INT64);
        EXPECT_EQ(Member(e, "__starting_colour").i64(), 256);
        EXPECT_EQ(TakeFlags(e), "1 0 0");
        Method(c, e, "starting_format", Value(), 0x1000100);
        EXPECT_EQ(TakeFlags(e), "0 0 0") << "compared as stored, masked";
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "starting_format", Value(), "c_nope"); }),
                  "Colour \"c_nope\" not recognised. Please add it to __lettering_config_colours()");

        Method(c, e, "blend", "c_coquelicot");
        EXPECT_EQ(Numbers(e, {"__blend_colour", "__blend_alpha"}), "14591 1");
        // An undefined colour keeps the stored one, so the alpha can change by itself.
        Method(c, e, "blend", Value(), 0.5);
        EXPECT_EQ(Numbers(e, {"__blend_colour", "__blend_alpha"}), "14591 0.50");
        // The raise comes before either member is written, so the alpha of 0.25 is lost along with
        // the bad name.
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "blend", "nope", 0.25); }), "Colour name \"nope\" not recognised");
        EXPECT_EQ(Numbers(e, {"__blend_colour", "__blend_alpha"}), "14591 0.50") << "nothing stored";

        for (int call = 0; call < 2; ++call) {
            Method(c, e, "gradient", 255, 1);
            EXPECT_EQ(Numbers(e, {"__gradient_colour", "__gradient_alpha"}), "255 1");
        }
        // Unlike blend, gradient has no case for an undefined colour, so an error about the 64-bit
        // integer argument comes out.
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "gradient", Value(), 1); }), "I64 argument is undefined");
        // A missing alpha is stored as undefined; no default takes its place.
        Method(c, e, "flash", 65280);
        EXPECT_EQ(Numbers(e, {"__flash_colour", "__flash_alpha"}), "65280 undefined");
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "fog", 1, 2); }), ".fog() has been replaced by .flash()");
        // Covers the blend, gradient and flash calls above together, as the flags were last read
        // before them.
        EXPECT_EQ(TakeFlags(e), "0 0 0") << "the colours reach the shaders at every draw";

        Method(c, e, "origin", 10, 0);
        EXPECT_EQ(TakeFlags(e), "0 1 1");
        Method(c, e, "origin", 10, 0);
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        // A missing vertical scale takes the horizontal one, here 2, and the angle falls back to
        // 0.
        Method(c, e, "transform", 2);
        EXPECT_EQ(Numbers(e, {"__xscale", "__yscale", "__angle"}), "2 2 0");
        EXPECT_EQ(TakeFlags(e), "0 1 1");
        Method(c, e, "transform", 2, Value(), 90);
        EXPECT_EQ(Numbers(e, {"__xscale", "__yscale", "__angle"}), "2 2 90");
        EXPECT_EQ(TakeFlags(e), "0 1 1");

        EXPECT_EQ(Method(c, Method(c, e, "z", 5), "get_z").real(), 5);
        EXPECT_EQ(TakeFlags(e), "0 1 0") << "a new depth rebuilds the transform";
        Method(c, e, "z", 5);
        EXPECT_EQ(TakeFlags(e), "0 0 0");
    });
}

TEST_F(Settings, LayoutStoresWhatItIsGivenAndFlagsOnlyChanges)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const char* pin : {"pin_center", "pin_centre"})
            EXPECT_EQ(Member(Method(c, lettering_entry(c, pin), "align", pin, 1), "__starting_halign").real(), 4) << pin;
        // The upper-case name is not turned into a number like the pins above but stored as it
        // came.
        EXPECT_EQ(Member(Method(c, lettering_entry(c, "upper"), "align", "PIN_LEFT", 1), "__starting_halign").str(),
                  "PIN_LEFT");

        const Value e = lettering_entry(c, "layout");
        TakeFlags(e);
        Method(c, e, "align", 1, 1);
        EXPECT_EQ(TakeFlags(e), "1 0 0");
        Method(c, e, "align", 1, 1);
        EXPECT_EQ(TakeFlags(e), "0 0 0");

        Method(c, e, "wrap", 300);
        EXPECT_EQ(Numbers(e, {"__wrap_max_width", "__wrap_max_height", "__wrap_per_char"}), "300 -1 0");
        EXPECT_EQ(TakeFlags(e), "1 0 1");
        Method(c, e, "wrap", 300);
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        // Brings the box to 300 by 200 first, so the flags after fit_to_box come from the change
        // of mode and scale limit, not from a new size.
        Method(c, e, "wrap", 300, 200);
        TakeFlags(e);
        Method(c, e, "fit_to_box", 300, 200, Value(), 3);
        EXPECT_EQ(TakeFlags(e), "1 1 1") << "into fitting mode";
        EXPECT_EQ(Numbers(e, {"__wrap_no_pages", "__wrap_max_scale"}), "1 3");
        // The size is the same, but wrap puts the members of the fitting mode back:
        // __wrap_no_pages from 1 to 0 and __wrap_max_scale from 3 to 1.
        Method(c, e, "wrap", 300, 200);
        EXPECT_EQ(TakeFlags(e), "1 0 1") << "out of fitting mode";
        EXPECT_EQ(Numbers(e, {"__wrap_no_pages", "__wrap_max_scale"}), "0 1");

        // TakeFlags has lowered the flags, so this one is raised by hand to have the name built
        // before it is noted.
        SetMember(e, "__model_cache_name_dirty", true);
        ElementModel(c, e, false);
        const std::string name = Member(e, "__model_cache_name").str();
        Method(c, e, "scale_to_box", -5, Value());
        EXPECT_EQ(Numbers(e, {"__scale_to_box_max_width", "__scale_to_box_max_height"}), "0 0");
        Method(c, e, "scale_to_box", 200, 100);
        EXPECT_EQ(Numbers(e, {"__scale_to_box_max_width", "__scale_to_box_max_height"}), "200 100");
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        EXPECT_EQ(Member(e, "__model_cache_name").str(), name);

        Method(c, e, "line_height", 10, 20);
        EXPECT_EQ(TakeFlags(e), "1 0 0");
        Method(c, e, "line_height", 10, 20);
        EXPECT_EQ(TakeFlags(e), "0 0 0");

        Method(c, e, "right_to_left");
        EXPECT_EQ(TakeFlags(e), "0 0 0") << "no hint on a new element is no change";
        const struct {
            bool state;
            int64_t hint;
        } directions[] = {{true, BIDI_R2L}, {false, BIDI_L2R}};
        // false stores a left-to-right hint; it does not go back to having none.
        for (const auto& row : directions) {
            Method(c, e, "right_to_left", row.state);
            EXPECT_EQ(Member(e, "__bidi_hint").kind(), KIND_INT64);
            EXPECT_EQ(Member(e, "__bidi_hint").i64(), row.hint);
            EXPECT_EQ(TakeFlags(e), "1 0 0") << row.state;
        }
    });
}

TEST_F(Settings, LineSpacingStartsAsAPercentage)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "spacing");
        TakeFlags(e);
        // A new element already holds this value, so setting it is no change; the number 1 is
        // another setting than "100%".
        Method(c, e, "line_spacing", "100%");
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        Method(c, e, "line_spacing", 1);
        EXPECT_EQ(TakeFlags(e), "1 0 0");
    });
}

TEST_F(Settings, PaddingsEnterTheNameOnlyThroughTheBoxSize)
{
    Run(1, [&](ksl::Frame& c, int) {
        std::string names[2];
        // First and third add up to 20 in both rows, so either box is 320 - 20 = 300 wide and the
        // names have to agree.
        const int paddings[2][4] = {{10, 0, 10, 0}, {20, 0, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            const Value e = lettering_entry(c, "padded", i);
            Method(c, e, "wrap", 320);
            TakeFlags(e);
            Method(c, e, "padding", paddings[i][0], paddings[i][1], paddings[i][2], paddings[i][3]);
            EXPECT_EQ(TakeFlags(e), "1 1 1") << i;
            SetMember(e, "__model_cache_name_dirty", true);
            ElementModel(c, e, false);
            names[i] = Member(e, "__model_cache_name").str();
        }
        EXPECT_EQ(names[0], names[1]);
    });
}

// Eight numbers are four points, and the stored six are the last three with the first taken off.
// From (10, 10) the curve 60, -40, 110, 60, 160, 10 becomes 50, -50, 100, 50, 150, 0, the same as
// the one starting at (0, 0), so moving a curve raises nothing.
TEST_F(Settings, BezierKeepsTheLastThreePointsLessTheFirst)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value e = lettering_entry(c, "curve");
        auto curve = [&] {
            std::string out;
            const Value points = Member(e, "__bezier_array");
            for (int i = 0; i < points.length(); ++i) out += (i ? " " : "") + points[i].str();
            return out + (bool(Member(e, "__bezier_using")) ? " using" : "");
        };
        TakeFlags(e);
        Method(c, e, "bezier");
        EXPECT_EQ(curve(), "0 0 0 0 0 0");
        EXPECT_EQ(TakeFlags(e), "0 0 0");
        Method(c, e, "bezier", 0, 0, 50, -50, 100, 50, 150, 0);
        EXPECT_EQ(curve(), "50 -50 100 50 150 0 using");
        EXPECT_EQ(TakeFlags(e), "1 0 0");
        Method(c, e, "bezier", 10, 10, 60, -40, 110, 60, 160, 10);
        EXPECT_EQ(TakeFlags(e), "0 0 0") << "the same curve elsewhere";
        Method(c, e, "bezier");
        EXPECT_EQ(curve(), "0 0 0 0 0 0 using") << "once set, the curve stays in use";
        EXPECT_EQ(TakeFlags(e), "1 0 0");

        // A real curve goes in again, since zeros after the bad call would prove nothing if zeros
        // were there before.
        Method(c, e, "bezier", 0, 0, 50, -50, 100, 50, 150, 0);
        log->calls.clear();
        // One argument that is no number spoils the whole curve: zeros are stored and a warning is
        // logged, but nothing is raised.
        Method(c, e, "bezier", 0, 0, 1, 1, 2, 2, 3, "x");
        EXPECT_EQ(curve(), "0 0 0 0 0 0 using");
        EXPECT_EQ(Logged(), (std::vector<std::string>{"Lettering: Warning! One or more Bezier parameters were not "
                                                      "numeric (0.0000, 0.0000, 1.0000, 1.0000, 2.0000, 2.0000, "
                                                      "3.0000, x)"}));
        // A wrong count, in contrast, raises an error.
        EXPECT_EQ(ErrorOf(c, [&] { Method(c, e, "bezier", 1, 2, 3); }),
                  "Wrong number of arguments (3) provided\nExpecting 0 or 8");
    });
}

}  // namespace
