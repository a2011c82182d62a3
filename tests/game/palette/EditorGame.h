#pragma once
// What the colour editor's control tests share: the editor object with its six placeholder
// colours, the component and mode names and the menu's texts, and the input verbs set by the
// test.
#include <vector>

#include "tests/game/save/SaveGame.h"

KSL_VAR(GetColor)
// The struct of the names the controls show, in the order of EditorGame.cpp.
KSL_DECLARE_CONSTRUCTOR(palettetest_editor_names)

namespace savetest {

using gametest::RecordedCall;
using gametest::Recorder;

inline constexpr int kMoveLeft = 4, kMoveRight = 5, kConfirm = 10;

class EditorTest : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        Substitute(obj::input_obj, "verbs_by_test_input_obj");
        Place(obj::input_obj);
    }
    // The names, and the editor opened (colours 0, 8421504, 16777215, 255, 16711680, 65535).
    void OpenEditor(ksl::Frame& c)
    {
        Set(ksl::Value(obj::game_obj), "localized",
            palettetest_editor_names(c, "Hue", "Sat", "Val", "Red", "Green", "Blue", "Swap", "Copy",
                                     "Save", "Save copy", "Close", "Delete"));
        ksl::instance_create_depth(c, 0, 0, 0, obj::color_editor_obj);
    }
    ksl::Value Colour(ksl::Frame& c, int k)
    {
        const ksl::Value colours = Get(ksl::Value(obj::color_editor_obj), "palette_colors");
        return ksl::callMember(c, ksl::Value(colours[k]), v::GetColor);
    }
    // The verbs pressed in this step, and the hold times of move_left and move_right.
    void Verbs(const std::vector<int>& pressedVerbs, double holdLeft = 0, double holdRight = 0)
    {
        ksl::Value pressed = Get(ksl::Value(obj::input_obj), "pressed"), hold = Get(ksl::Value(obj::input_obj), "hold");
        for (int verb : {kMoveLeft, kMoveRight, kConfirm}) pressed[verb] = 0;
        for (int verb : pressedVerbs) pressed[verb] = 1;
        hold[kMoveLeft] = holdLeft;
        hold[kMoveRight] = holdRight;
        Set(ksl::Value(obj::input_obj), "pressed", pressed);
        Set(ksl::Value(obj::input_obj), "hold", hold);
    }
};

}  // namespace savetest
