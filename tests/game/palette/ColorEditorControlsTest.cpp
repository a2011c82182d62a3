// The editor's controls so far: get_set_color_property over the editor object's colours, and
// the control base's selection, colours, dirty flag and selection marker.
#include <string>
#include <vector>

#include "tests/game/save/SaveGame.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

// Checks the parts below the editor's menus: a script that reads or writes one colour property by
// number, and the base element that the controls build on. Both tests collect results as strings
// inside one run of the game and compare the whole list afterwards. The base element's state is
// its selection, its current colour and a dirty flag, and the test clears that flag between calls
// to see which calls raise it.
KSL_DECLARE_CONSTRUCTOR(ColorEditorGUIElement)
// The names the editor's controls and menu show (EditorGame.cpp).
KSL_DECLARE_CONSTRUCTOR(palettetest_editor_names)
KSL_VAR(palette_colors)
KSL_VAR(GetRed)
KSL_VAR(GetColor)
KSL_VAR(SetSelected)
KSL_VAR(GetSelected)
KSL_VAR(SetDirty)
KSL_VAR(GetDirty)
KSL_VAR(SetColors)
KSL_VAR(SetPosition)
KSL_VAR(SetText)
KSL_VAR(GetText)
KSL_VAR(GetX)
KSL_VAR(GetY)
KSL_VAR(DrawSelectedIcon)
KSL_VAR(__color)
KSL_SCRIPT(palettetest_new_element) { return ColorEditorGUIElement(c); }

namespace savetest {
namespace {

using ColorEditorControlsTest = SaveTest;

TEST_F(ColorEditorControlsTest, ColorPropertiesAreReadAndWrittenByNumber)
{
    std::vector<std::string> got;
    RunOnce([&](ksl::Frame& c) {
        // The arguments are the colour's index, the property's number and an optional new value.
        // With no editor object there is nothing to change and the answer is 0.
        got.push_back(Call(c, "get_set_color_property", 0, 3, 200).str() + " before the editor");
        // The localized names are put in place before the editor instance is created, as its
        // controls show them.
        Set(Value(obj::game_obj), "localized",
            palettetest_editor_names(c, "H", "S", "V", "R", "G", "B", "Swap", "Copy", "Save", "Save copy", "Close", "Delete"));
        ksl::instance_create_depth(c, 0, 0, 0, obj::color_editor_obj);
        const Value colours = Get(Value(obj::color_editor_obj), "palette_colors");
        const Value first = colours[0];
        got.push_back(Call(c, "get_set_color_property", 0, 3, 200).str());
        // Without a third argument the property is read. Property 3 is red, the low byte, so red
        // 200 on a black first colour makes the packed colour 200 as well.
        got.push_back(Call(c, "get_set_color_property", 0, 3).str() + " " + ksl::callMember(c, first, v::GetColor).str());
        // Property 6 is past the last one. Reading and writing fail with different messages, and
        // the failed write leaves the colour at 200.
        got.push_back(ksltest::ErrorOf([&] { Call(c, "get_set_color_property", 0, 6); }));
        got.push_back(ksltest::ErrorOf([&] { Call(c, "get_set_color_property", 0, 6, 9); }) + " " +
                      ksl::callMember(c, first, v::GetColor).str());
    });
    EXPECT_EQ(got, (std::vector<std::string>{"0 before the editor", "200", "200 200",
                                             "Tried to get unknown color property",
                                             "Tried to set unknown color property 200"}));
}

TEST_F(ColorEditorControlsTest, TheBaseFollowsItsSelectionAndKnowsWhenToBeDrawnAgain)
{
    gametest::Recorder& sprites = ReplaceBuiltin("draw_sprite_ext");
    std::vector<std::string> got;
    RunOnce([&](ksl::Frame& c) {
        // Gives selection, current colour and dirty flag in that order, so "1 14339275 1" means
        // selected, in the selected colour and due to be drawn.
        auto state = [&](const Value& e) {
            return ksl::callMember(c, e, v::GetSelected).str() + " " + ksl::at(e, v::__color).str() + " " +
                   ksl::callMember(c, e, v::GetDirty).str();
        };
        const Value e = Call(c, "palettetest_new_element");
        got.push_back(state(e) + " at " + ksl::callMember(c, e, v::GetX).str() + "," +
                      ksl::callMember(c, e, v::GetY).str() + " '" + ksl::callMember(c, e, v::GetText).str() + "'");
        // Lowered before the next call so that a raised flag can come from that call alone. The
        // same is done before most of the steps below.
        ksl::callMember(c, e, v::SetDirty, false);
        ksl::callMember(c, e, v::SetSelected);
        got.push_back("selected: " + state(e));
        ksl::callMember(c, e, v::SetDirty, false);
        // Selecting an element that is already selected changes nothing, so the flag stays down.
        ksl::callMember(c, e, v::SetSelected, true);
        got.push_back("selected again: " + state(e));
        // The first colour is for the selected state and the second for the deselected one. While
        // selected, 1 and 2 give colour 1 at once; once deselected, 3 and 4 give 4.
        ksl::callMember(c, e, v::SetColors, 1, 2);
        got.push_back("colours while selected: " + state(e));
        ksl::callMember(c, e, v::SetSelected, false);
        ksl::callMember(c, e, v::SetDirty, false);
        ksl::callMember(c, e, v::SetColors, 3, 4);
        got.push_back("colours while deselected: " + state(e));
        ksl::callMember(c, e, v::SetDirty, false);
        // A new text leaves the flag down, whereas a position raises it below even when it equals
        // the old one.
        ksl::callMember(c, e, v::SetText, "label");
        got.push_back("text: " + state(e));
        ksl::callMember(c, e, v::SetPosition, 0, 0);
        got.push_back("same position: " + state(e));

        const Value marked = Call(c, "palettetest_new_element");
        ksl::callMember(c, marked, v::SetPosition, 100, 50);
        ksl::callMember(c, marked, v::SetSelected);
        // Cleared so that the one call expected afterwards is the marker's own. It is drawn 11
        // left of and 2 below the element, from 100,50 to 89,52, in the selected colour.
        sprites.calls.clear();
        ksl::callMember(c, marked, v::DrawSelectedIcon);
    });
    EXPECT_EQ(got, (std::vector<std::string>{"0 5193277 1 at 0,0 ''", "selected: 1 14339275 1",
                                             "selected again: 1 14339275 0", "colours while selected: 1 1 1",
                                             "colours while deselected: 0 4 1", "text: 0 4 0", "same position: 0 4 1"}));
    ASSERT_EQ(sprites.calls.size(), 1u);
    EXPECT_EQ(sprites.calls[0].args, (std::vector<std::string>{"8", "3", "89", "52", "1", "1", "0", "14339275", "1"}));
}

}  // namespace
}  // namespace savetest
