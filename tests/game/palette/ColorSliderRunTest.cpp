// A hue slider through the runner: move_right held for a second on the keyboard, read by the
// input object frame by frame, moves the hue of the editor's placeholder red by the held-verb
// timeline, the colour following make_color_hsv, the same in two runs.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/game/palette/EditorGame.h"

using ksl::Value;

KSL_DECLARE_CONSTRUCTOR(ColorSlider)
KSL_VAR(palettetest_slider)
KSL_VAR(palette_colors)
KSL_VAR(SetSelected)
KSL_VAR(Update)
KSL_VAR(GetHue)

namespace {
// Each step's hue, colour, and make_color_hsv of the hue at full saturation and value.
struct Seen {
    double hue = 0, colour = 0, hsv = 0;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
// The editor's placeholder colour 3, pure red.
constexpr int kRed = 3;
}  // namespace

KSL_OBJECT_EVENT(palettetest_hue_obj, Step, 0)
{
    if (!ksl::instance_exists(c, obj::color_editor_obj)) return;
    if (!ksl::variable_instance_exists(c, c.self().get(), "palettetest_slider"))
        c.self()[v::palettetest_slider] = ColorSlider(c, 0, kRed);
    const Value slider = c.self()[v::palettetest_slider];
    ksl::callMember(c, slider, v::SetSelected);
    ksl::callMember(c, slider, v::Update);
    const Value colours = ksl::at(Value(obj::color_editor_obj), v::palette_colors);
    const Value colour = colours[kRed];
    const Value hue = ksl::callMember(c, colour, v::GetHue);
    g_seen.push_back({hue.real(), ksl::callMember(c, colour, v::GetColor).real(), ksl::make_color_hsv(c, hue, 255, 255).real()});
}

namespace savetest {
namespace {

constexpr int kRightArrow = 39;

class ColorSliderRunTest : public SaveTest {
protected:
    std::vector<Seen> Play()
    {
        g_seen.clear();
        Run(70, [&](ksl::Frame& c, int frame) {
            if (frame == 1) {
                Set(Value(obj::game_obj), "localized",
                    palettetest_editor_names(c, "Hue", "Sat", "Val", "Red", "Green", "Blue", "Swap", "Copy",
                                             "Save", "Save copy", "Close", "Delete"));
                ksl::instance_create_depth(c, 0, 0, 0, obj::color_editor_obj);
            }
            if (frame == 2) IO_KeyDown(kRightArrow, false);
            if (frame == 62) IO_KeyUp(kRightArrow);
        });
        return g_seen;
    }
};

TEST_F(ColorSliderRunTest, AHeldKeyMovesTheHueByTheTimelineAndTheColourFollows)
{
    Place(obj::input_obj);
    Place(AddObject("palettetest_hue_obj"));
    const std::vector<Seen> first = Play();
    ASSERT_GT(first.size(), 62u);
    std::vector<double> steps;
    for (size_t i = 1; i < first.size(); ++i) steps.push_back(first[i].hue - first[i - 1].hue);
    // The press, a pause of 8 steps, 32 steps of 1, then 2 a step until the key goes up.
    std::vector<double> want(1, 1.0);
    want.insert(want.end(), 8, 0.0);
    want.insert(want.end(), 32, 1.0);
    want.insert(want.end(), 19, 2.0);
    const auto press = std::find_if(steps.begin(), steps.end(), [](double d) { return d != 0; });
    ASSERT_NE(press, steps.end()) << "the hue never moved";
    ASSERT_GE(steps.end() - press, std::ptrdiff_t(want.size()));
    EXPECT_EQ(std::vector<double>(press, press + std::ptrdiff_t(want.size())), want);
    EXPECT_TRUE(std::all_of(press + std::ptrdiff_t(want.size()), steps.end(), [](double d) { return d == 0; }))
        << "still once the key is up";
    for (const Seen& s : first) EXPECT_EQ(s.colour, s.hsv) << "hue " << s.hue;
    EXPECT_EQ(first.back().hue, 71) << "1 + 32 + 2 x 19";
    EXPECT_EQ(Play(), first) << "a second run";
}

}  // namespace
}  // namespace savetest
