// The swatch selector over the editor's placeholder colours: the wrapping cursor, the mode button,
// copying and swapping colours, deselection, and its drawing.
#include <string>
#include <vector>

#include "tests/game/palette/EditorGame.h"

using ksl::Value;

// Steps a swatch selector through real editor frames and checks its cursor, mode, colours and draw
// calls. Position 0 is the mode button and positions 1 to 6 are the swatches of colours 0 to 5, so
// a swatch's position is its colour index plus one. Input is set through Verbs and takes effect
// when Update runs, while SetValue and AddValue move the cursor directly. Results are gathered as
// texts inside the frame and compared after it.
KSL_DECLARE_CONSTRUCTOR(SwatchSelector)
KSL_VAR(__mode)
KSL_VAR(SetValue)
KSL_VAR(AddValue)
KSL_VAR(GetValue)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(GetText)
KSL_VAR(GetDirty)
KSL_VAR(SetDirty)
KSL_VAR(SetSelected)
KSL_VAR(SetPosition)
KSL_VAR(GetRed)
KSL_SCRIPT(palettetest_new_swatches) { return SwatchSelector(c, c.arg(0)); }

namespace savetest {
namespace {

class SwatchSelectorTest : public EditorTest {
protected:
    // A selected selector editing colour 0 with its cursor at position.
    Value Selector(ksl::Frame& c, int position)
    {
        const Value selector = Call(c, "palettetest_new_swatches", 0);
        // Selection comes first because an Update on a deselected selector sends the cursor back
        // to 0.
        ksl::callMember(c, selector, v::SetSelected);
        ksl::callMember(c, selector, v::SetValue, position);
        return selector;
    }
    // One step with these verbs pressed.
    void Step(ksl::Frame& c, const Value& selector, const std::vector<int>& verbs)
    {
        // The verbs must be set before Update, which reads them.
        Verbs(verbs);
        ksl::callMember(c, selector, v::Update);
    }
    std::string Position(ksl::Frame& c, const Value& selector) { return ksl::callMember(c, selector, v::GetValue).str(); }
};

TEST_F(SwatchSelectorTest, TheCursorWrapsAtBothEndsAndMovesOncePerPress)
{
    std::vector<std::string> got;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        const struct {
            int from;
            // A pointer to the member's name lets one loop call either method.
            const ksl::Var* method;
            int amount;
        } rows[] = {{1, &v::AddValue, -3}, {2, &v::AddValue, 8}, {0, &v::SetValue, 9}, {3, &v::SetValue, -1}};
        // AddValue past an end lands on the opposite end, whatever the overshoot: 1 - 3 gives 6,
        // not 5, and 2 + 8 gives 0, not 3. SetValue stops at the nearer end instead, so 9 gives 6
        // and -1 gives 0.
        for (const auto& row : rows) {
            const Value selector = Selector(c, row.from);
            ksl::callMember(c, selector, *row.method, row.amount);
            got.push_back(Position(c, selector));
        }
        // From 0, a press to the left wraps to 6 and a press to the right wraps back to 0.
        const Value selector = Selector(c, 0);
        Step(c, selector, {kMoveLeft});
        got.push_back(Position(c, selector));
        Step(c, selector, {kMoveRight});
        got.push_back(Position(c, selector));
        // No verb is newly pressed here, only held input is given, so the cursor must stay where
        // the last press left it.
        Verbs({}, 0, 1);
        ksl::callMember(c, selector, v::Update);
        got.push_back("held " + Position(c, selector));
    });
    EXPECT_EQ(got, (std::vector<std::string>{"6", "0", "6", "0", "6", "0", "held 0"}));
}

TEST_F(SwatchSelectorTest, ConfirmTogglesTheModeOrCopiesOrSwapsColours)
{
    std::vector<std::string> got;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        auto colours = [&] {
            std::string out;
            // The first three colours are enough, as the steps below touch no others; they start
            // as 0, 8421504 and 16777215.
            for (int k = 0; k < 3; ++k) out += (k ? "," : "") + Colour(c, k).str();
            return out;
        };
        const Value selector = Selector(c, 0);
        got.push_back(ksl::callMember(c, selector, v::GetText).str());
        // The text names the mode in force: "Swap" for mode 0 and "Copy" for mode 1. Two confirms
        // on the button go to 1 and back to 0, and a third below selects copying.
        for (int i = 0; i < 2; ++i) {
            Step(c, selector, {kConfirm});
            got.push_back(ksl::callMember(c, selector, v::GetText).str() + " " + ksl::at(selector, v::__mode).str());
        }
        // Copy: the edited colour 0 takes colour 2's colour.
        Step(c, selector, {kConfirm});
        // Position 3 is the swatch of colour 2.
        ksl::callMember(c, selector, v::SetValue, 3);
        Step(c, selector, {kConfirm});
        got.push_back("copy " + colours());
        // Swap: colours 0 and 1 trade places, their components derived anew.
        Step(c, selector, {kMoveLeft});
        // Three presses in all take the cursor from 3 to the button at 0, where the confirm turns
        // copying back into swapping.
        Step(c, selector, {kMoveLeft});
        Step(c, selector, {kMoveLeft});
        Step(c, selector, {kConfirm});
        ksl::callMember(c, selector, v::SetValue, 2);
        Step(c, selector, {kConfirm});
        const Value list = Get(Value(obj::color_editor_obj), "palette_colors");
        // The red parts show that the swap reached the components too: 8421504 is 128 in each
        // channel and 16777215 is 255.
        got.push_back("swap " + colours() + " red " + ksl::callMember(c, Value(list[0]), v::GetRed).str() + "," +
                      ksl::callMember(c, Value(list[1]), v::GetRed).str());
        // The edited colour's own swatch: nothing changes, but the selector is to be drawn.
        ksl::callMember(c, selector, v::SetValue, 1);
        // Cleared after the cursor has moved, so that the flag read below can only come from the
        // confirm step.
        ksl::callMember(c, selector, v::SetDirty, false);
        Step(c, selector, {kConfirm});
        got.push_back("own " + colours() + " " + ksl::callMember(c, selector, v::GetDirty).str());
        // Deselected, the cursor goes home and the mode stays.
        ksl::callMember(c, selector, v::SetSelected, false);
        // A step without input is enough to bring the cursor from 1 to 0.
        Step(c, selector, {});
        got.push_back("deselected " + Position(c, selector) + " " + ksl::at(selector, v::__mode).str());
    });
    EXPECT_EQ(got, (std::vector<std::string>{"Swap", "Copy 1", "Swap 0", "copy 16777215,8421504,16777215",
                                             "swap 8421504,16777215,16777215 red 128,255", "own 8421504,16777215,16777215 1",
                                             "deselected 0 0"}));
}

TEST_F(SwatchSelectorTest, DrawsTheModeButtonTheSwatchesAndTheCursor)
{
    Recorder& sprites = ReplaceBuiltin("draw_sprite_ext");
    std::vector<std::vector<std::string>> onButton, onSwatch;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        const Value selector = Selector(c, 0);
        ksl::callMember(c, selector, v::SetPosition, 76, 132);
        // Calls recorded while the editor and the selector were set up are dropped, leaving those
        // of one Draw.
        sprites.calls.clear();
        ksl::callMember(c, selector, v::Draw);
        for (const RecordedCall& call : sprites.calls) onButton.push_back(call.args);
        ksl::callMember(c, selector, v::SetValue, 2);
        sprites.calls.clear();
        ksl::callMember(c, selector, v::Draw);
        for (const RecordedCall& call : sprites.calls) onSwatch.push_back(call.args);
    });
    // The arguments follow draw_sprite_ext: sprite, frame, x, y, two scales, rotation, colour and
    // alpha. The y of 130 is two above the 132 given to SetPosition.
    auto draw = [](int sprite, int frame, int x, int colour) {
        return std::vector<std::string>{std::to_string(sprite), std::to_string(frame), std::to_string(x), "130", "1", "1",
                                        "0", std::to_string(colour), "1"};
    };
    const std::vector<std::string> marker{"8", "3", "65", "134", "1", "1", "0", "14339275", "1"};
    const int colours[] = {0, 8421504, 16777215, 255, 16711680, 65535};
    std::vector<std::vector<std::string>> want{marker, draw(62, 0, 76, 14339275)};
    // Swatches stand 8 apart, from x 86 for colour 0 to 126 for colour 5.
    for (int i = 0; i < 6; ++i) want.push_back(draw(6, 0, 86 + 8 * i, colours[i]));
    EXPECT_EQ(onButton, want) << "the cursor on the mode button";
    want[1] = draw(62, 0, 76, 5193277);
    // Index 4 comes right after the marker, the button and the first two swatches, so the cursor
    // frame is drawn over the second swatch, at 86 + 8 = 94, and before the third.
    want.insert(want.begin() + 4, draw(6, 1, 94, 14339275));
    EXPECT_EQ(onSwatch, want) << "the cursor on the second swatch";
}

}  // namespace
}  // namespace savetest
