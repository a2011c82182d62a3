// The colour slider over the editor's placeholder colours: its fill, clamping, adopted components
// and text, the held-verb timeline, following the colour while deselected, retargeting, its
// drawing, and doing nothing without an editor.
#include <string>
#include <vector>

#include "tests/game/palette/EditorGame.h"

using ksl::Value;

// Each test makes its sliders through the palettetest_new_slider script inside RunOnce, drives
// them with callMember and keeps what it reads as strings, which are compared after the run. The
// editor's colour is the shared state: a slider takes its value from it when made, SetValue and
// AddValue write to it, and Update lets a deselected slider pick up what another one changed.
// OpenEditor therefore comes before the first slider, except in the test that leaves the editor
// out.
KSL_DECLARE_CONSTRUCTOR(ColorSlider)
KSL_VAR(value)
KSL_VAR(__fill_width)
KSL_VAR(SetValue)
KSL_VAR(AddValue)
KSL_VAR(UpdateValue)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(GetText)
KSL_VAR(GetDirty)
KSL_VAR(SetDirty)
KSL_VAR(SetSelected)
KSL_VAR(SetPosition)
KSL_VAR(SetColorNum)
KSL_VAR(GetColorNum)
KSL_SCRIPT(palettetest_new_slider) { return ColorSlider(c, c.arg(0), c.arg(1)); }

namespace savetest {
namespace {

// These match the places of the names in palettetest_editor_names, counted from 0, which is why
// property 4 shows the text "Green".
constexpr int kHue = 0, kRed = 3, kGreen = 4, kBlue = 5;
// The editor's placeholder colour 3 is pure red.
constexpr int kRedColour = 3;

class ColorSliderTest : public EditorTest {
protected:
    Value Slider(ksl::Frame& c, int property, int colour) { return Call(c, "palettetest_new_slider", property, colour); }
};

TEST_F(ColorSliderTest, FillClampingAndTheComponentAsRead)
{
    std::vector<std::string> fills, got;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        const Value red = Slider(c, kRed, kRedColour);
        // The expected widths fit 64 * value / 255 rounded up: 1 gives 0.25 and so 1, 128 gives
        // 32.1 and so 33, and 254 already fills all 64.
        for (double value : {0.0, 1.0, 128.0, 254.0, 255.0}) {
            ksl::callMember(c, red, v::SetValue, value);
            fills.push_back(ksl::at(red, v::__fill_width).str());
        }
        ksl::callMember(c, red, v::SetValue, 250);
        ksl::callMember(c, red, v::AddValue, 10);
        got.push_back(ksl::at(red, v::value).str() + " " + Colour(c, kRedColour).str());
        ksl::callMember(c, red, v::SetValue, 3);
        ksl::callMember(c, red, v::AddValue, -10);
        got.push_back(ksl::at(red, v::value).str() + " " + Colour(c, kRedColour).str());
        // Hue stops at 255 like the other components; it does not wrap round to 5.
        const Value hue = Slider(c, kHue, kRedColour);
        ksl::callMember(c, hue, v::SetValue, 250);
        ksl::callMember(c, hue, v::AddValue, 10);
        got.push_back("hue " + ksl::at(hue, v::value).str());

        // The component is set before the slider is made, since the slider reads it then. The
        // value keeps its fraction, 127.60, and only the text rounds it to 128.
        Call(c, "get_set_color_property", 0, kGreen, 127.6);
        const Value green = Slider(c, kGreen, 0);
        got.push_back(ksl::at(green, v::value).str() + " " + ksl::callMember(c, green, v::GetText).str());
    });
    EXPECT_EQ(fills, (std::vector<std::string>{"0", "1", "33", "64", "64"}));
    EXPECT_EQ(got, (std::vector<std::string>{"255 255", "0 0", "hue 255", "127.60 Green: 128"}));
}

TEST_F(ColorSliderTest, AHeldVerbMovesOnThePressThenRepeatsAndSpeedsUp)
{
    std::vector<std::string> values, mixed;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        const Value slider = Slider(c, kGreen, 0);
        ksl::callMember(c, slider, v::SetSelected);
        for (int step = 0; step < 160; ++step) {
            // The press is reported in step 0 alone; after that only the hold time grows, by 1/60
            // s a step.
            Verbs(step == 0 ? std::vector<int>{kMoveRight} : std::vector<int>{}, 0, step / 60.0);
            ksl::callMember(c, slider, v::Update);
            values.push_back(ksl::at(slider, v::value).str());
        }
        // A second of move_right held, then move_left pressed; then both held.
        ksl::callMember(c, slider, v::SetValue, 100);
        // The long hold wins over the fresh press: 100 goes up by the fast step of 2, not down by
        // 1.
        Verbs({kMoveLeft}, 0, 1);
        ksl::callMember(c, slider, v::Update);
        mixed.push_back(ksl::at(slider, v::value).str());
        // Equal holds in both directions leave the value at 102.
        Verbs({}, 1, 1);
        ksl::callMember(c, slider, v::Update);
        mixed.push_back(ksl::at(slider, v::value).str());
    });
    ASSERT_EQ(values.size(), 160u);
    // Step: value after it, on the 1/60 s clock.
    const std::pair<int, const char*> checkpoints[] = {{0, "1"},   {8, "1"},    {9, "2"},     {40, "33"},
                                                       {41, "35"}, {150, "253"}, {151, "255"}, {159, "255"}};
    // The press gives 1 and nothing more happens until step 9 (0.15 s). Steps 9 to 40 add 1 each,
    // reaching 33, and from step 41 each adds 2: 35 + 109 * 2 = 253 at step 150, then 255, where
    // it stays.
    for (const auto& [step, want] : checkpoints) EXPECT_EQ(values[size_t(step)], want) << "step " << step;
    EXPECT_EQ(mixed, (std::vector<std::string>{"102", "102"}));
}

TEST_F(ColorSliderTest, DeselectedSlidersFollowTheColourAndAreDirtyOnlyOnAChange)
{
    std::vector<std::string> got;
    gametest::Recorder* sprites = nullptr;
    std::vector<std::vector<std::string>> drawn;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        const Value hue = Slider(c, kHue, kRedColour);
        std::vector<Value> rgb;
        for (int property : {kRed, kGreen, kBlue}) rgb.push_back(Slider(c, property, kRedColour));
        // Cleared here so that a dirty flag seen after Update can only come from the change of
        // hue.
        for (const Value& s : rgb) ksl::callMember(c, s, v::SetDirty, false);
        ksl::callMember(c, hue, v::SetSelected);
        // 85 is a third of 255, so pure red turns into pure green: red falls to 0, green rises to
        // 255, and blue stays 0 and is not dirty.
        ksl::callMember(c, hue, v::AddValue, 85);
        for (const Value& s : rgb) {
            ksl::callMember(c, s, v::Update);
            got.push_back(ksl::at(s, v::value).str() + " " + ksl::callMember(c, s, v::GetDirty).str());
        }

        // Without an argument the slider goes to colour 0.
        ksl::callMember(c, hue, v::SetColorNum);
        got.push_back("colour " + ksl::callMember(c, hue, v::GetColorNum).str());

        sprites = &ReplaceBuiltin("draw_sprite_ext");
        ksl::callMember(c, hue, v::SetPosition, 100, 50);
        ksl::callMember(c, hue, v::SetValue, 128);
        ksl::callMember(c, hue, v::Draw);
        got.push_back("drawn " + ksl::callMember(c, hue, v::GetDirty).str());
        const Value blue = rgb.back();
        // Blue still follows colour 3. Had the hue of 128 gone there too, its blue would have
        // risen and this Update would have set the flag.
        ksl::callMember(c, blue, v::Draw);
        ksl::callMember(c, blue, v::Update);
        got.push_back("unchanged " + ksl::callMember(c, blue, v::GetDirty).str());
    });
    EXPECT_EQ(got, (std::vector<std::string>{"0 1", "255 1", "0 0", "colour 0", "drawn 0", "unchanged 0"}));
    ASSERT_NE(sprites, nullptr);
    ASSERT_GE(sprites->calls.size(), 3u);
    // Only the hue slider's three draws are compared; those of the blue one come after them.
    for (size_t i = 0; i < 3; ++i) drawn.push_back(sprites->calls[i].args);
    EXPECT_EQ(drawn, (std::vector<std::vector<std::string>>{{"8", "3", "89", "52", "1", "1", "0", "14339275", "1"},
                                                            {"27", "0", "100", "50", "64", "4", "0", "2300699", "1"},
                                                            {"27", "0", "100", "50", "33", "4", "0", "14339275", "1"}}))
        << "marker, bar, fill";
}

TEST_F(ColorSliderTest, WithoutAnEditorNothingChanges)
{
    std::string got;
    RunOnce([&](ksl::Frame& c) {
        // OpenEditor is left out on purpose, so SetValue has no colour to work on: the value stays
        // 0 and the text is empty.
        const Value slider = Slider(c, kRed, 0);
        ksl::callMember(c, slider, v::SetValue, 100);
        ksl::callMember(c, slider, v::UpdateValue);
        got = ksl::at(slider, v::value).str() + " '" + ksl::callMember(c, slider, v::GetText).str() + "'";
    });
    EXPECT_EQ(got, "0 ''");
}

}  // namespace
}  // namespace savetest
