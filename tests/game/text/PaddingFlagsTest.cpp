// Which sides of the model's box the padding pushes out, by the alignments the text uses.
#include <vector>

#include "tests/game/text/LayoutRows.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(__lettering_gen_10_set_padding_flags)

namespace {

using PaddingFlags = layouttest::LayoutGame;

TEST_F(PaddingFlags, FollowTheAlignmentsInUse)
{
    struct Case {
        const char* what;
        // These are independent, since one text can mix alignments; all three are false when its
        // lines are pinned.
        bool left, center, right;
        Value valign;
        std::vector<bool> flags;  // l, t, r, b
    };
    // Centre or right in use pushes out the left side. The right side stays put only where right
    // is the sole alignment, so a text of pinned lines still pushes it. Vertically 0 gives the
    // bottom, 2 the top and 1 both, while 3 and undefined give neither.
    const Case cases[] = {
        {"left, top", true, false, false, 0, {false, false, true, true}},
        {"centre, middle", false, true, false, 1, {true, true, true, true}},
        {"right, bottom", false, false, true, 2, {true, true, false, false}},
        {"left and right", true, false, true, 0, {true, false, true, true}},
        {"left and centre", true, true, false, 0, {true, false, true, true}},
        {"only pinned lines", false, false, false, 0, {false, false, true, true}},
        {"another vertical alignment", true, false, false, 3, {false, false, true, false}},
        {"no vertical alignment", true, false, false, Value(), {false, false, true, false}},
    };
    for (const Case& test : cases) {
        // The same model serves all the cases, so a flag left true by the case before could hide a
        // step that did not set it.
        for (const char* flag : {"__pad_bbox_l", "__pad_bbox_t", "__pad_bbox_r", "__pad_bbox_b"}) SetModel(flag, false);
        SetState("__uses_halign_left", test.left);
        SetState("__uses_halign_center", test.center);
        SetState("__uses_halign_right", test.right);
        SetModel("__valign", test.valign);
        RunStep(ksl_Script___lettering_gen_10_set_padding_flags);
        std::vector<bool> flags;
        for (const char* flag : {"__pad_bbox_l", "__pad_bbox_t", "__pad_bbox_r", "__pad_bbox_b"}) {
            const Value value = Builtin("variable_struct_get", {model, flag});
            // The conversion to bool below would also accept a number such as 1, so the kind is
            // checked first.
            EXPECT_EQ(Builtin("typeof", {value}).str(), "bool") << test.what << " " << flag;
            flags.push_back(bool(value));
        }
        EXPECT_EQ(flags, test.flags) << test.what;
    }
}

}  // namespace
