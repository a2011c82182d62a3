// The library's simple drawing helpers through their globals: the string's cached element set
// up from the drawing state (font, alignment, colour and alpha), its wrap and reveal kept from
// call to call; and the test for a text element.
#include <string>
#include <vector>

#include "tests/game/text/ElementSettings.h"
#include "tests/game/text/SyntheticFont.h"

using elementtest::ElementSettings;
using ksl::Value;

// Calls the drawing helpers by their global names inside one step and reads the element they
// return. The first test works through a chain of calls with the same string, which share one
// cached element, so what an earlier call stored is still there for the next and the order of the
// calls matters. The second hands values of different kinds to the element test and expects 0 or 1
// back.
KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_SCRIPT(lettering_typist)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)

namespace {

class DrawingHelpers : public ElementSettings {};

TEST_F(DrawingHelpers, TheElementTakesTheDrawingStateAndKeepsWrapAndReveal)
{
    Run(1, [&](ksl::Frame& c, int) {
        texttest::MakeFont(c, {"helpers", texttest::GlyphRun(32, 126)});
        // With the drawing font set to -1 below, the element has to fall back on this one.
        lettering_font_set_default(c, "helpers");
        Record();
        ksl::draw_set_font(c, -1);
        ksl::draw_set_halign(c, 1);
        // Goes to the blend colour; the starting colour is left alone.
        ksl::draw_set_colour(c, 65280);
        ksl::draw_set_alpha(c, 0.5);
        const Value first = Call(c, "draw_text_lettering", 10, 20, "Hi");
        EXPECT_EQ(Member(first, "__starting_font").str(), "helpers") << "a missing drawing font";
        EXPECT_EQ(Member(first, "__starting_colour").str(), Member(lettering_entry(c, "other"), "__starting_colour").str())
            << "white, as a new element starts";
        EXPECT_EQ(Member(first, "__starting_halign").real(), 1);
        EXPECT_EQ(Member(first, "__blend_colour").real(), 65280);
        // Compared with what the drawing state gives back, so any rounding of 0.5 there counts on
        // both sides.
        EXPECT_EQ(Member(first, "__blend_alpha").real(), ksl::draw_get_alpha(c).real());
        EXPECT_TRUE(Member(first, "__tw_reveal").isUndefined());
        ASSERT_FALSE(submissions.empty() && ShaderLog().empty()) << "drawn";

        // Changed between two calls to show that the drawing state is taken again on a cached
        // element.
        ksl::draw_set_colour(c, 255);
        const Value wrapped = Call(c, "draw_text_lettering_ext", 0, 0, "Hi", 120, 2);
        EXPECT_EQ(wrapped.object(), first.object()) << "one element a string";
        EXPECT_EQ(Member(first, "__blend_colour").real(), 255);
        EXPECT_EQ(Member(first, "__wrap_max_width").real(), 120);
        EXPECT_EQ(Member(first, "__tw_reveal").real(), 2);

        Call(c, "draw_text_lettering", 0, 0, "Hi");
        EXPECT_EQ(Member(first, "__wrap_max_width").real(), 120) << "not wrapped again";
        EXPECT_EQ(Member(first, "__tw_reveal").real(), 2) << "no reveal keeps the last";
        // 0 is a reveal that was given, not one left out, so it replaces the stored 2.
        Call(c, "draw_text_lettering", 0, 0, "Hi", 0);
        EXPECT_EQ(Member(first, "__tw_reveal").str(), "0");
    });
}

TEST_F(DrawingHelpers, OnlyAnElementIsATextElement)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The plain struct shows that being a struct is not enough for the answer 1.
        const struct {
            const char* what;
            Value value;
            double answer;
        } rows[] = {
            {"undefined", Value(), 0},
            {"number", 5, 0},
            {"string", "a", 0},
            {"array", ksl::array_create(c, 0), 0},
            {"plain struct", lettering_empty_struct(c), 0},
            {"typist", lettering_typist(c), 0},
            {"element", lettering_entry(c, "text"), 1},
        };
        for (const auto& row : rows) EXPECT_EQ(Call(c, "lettering_is_text_element", row.value).real(), row.answer) << row.what;
    });
}

}  // namespace
