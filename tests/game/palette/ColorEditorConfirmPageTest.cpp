// The colour editor's confirmation page: the plain list's input (wrapping, cancel and the back
// verbs to the editor page) and its drawing in the editor's fixed colours over a miniature of
// the working palette.
#include <string>

#include "tests/game/palette/EditorPagesGame.h"

// Opens the editor's confirmation page on a delete, then sends it input or draws it. The input
// test reads the page and selection that result, while the drawing test replaces the drawing calls
// with recorders and compares their arguments. Both start from Ask, which prepares the palettes,
// the editor and the menu in that order.
KSL_VAR(SetColor)

namespace palettetest {
namespace {

using screenstest::kCancel;
using screenstest::kConfirm;
using screenstest::kDown;
using screenstest::kEsc;
using screenstest::kUp;

class ConfirmPageTest : public EditorPages {
protected:
    // The delete confirmation on show with the row given.
    void Ask(ksl::Frame& c, int row)
    {
        // The state must be set before the menu script runs, because that script picks the page's
        // second entry from it; state 2 gives the delete entry.
        Store(c);
        Open(c);
        SetEditor("confirm_state", 2);
        OnMenu(c, "create_color_editor_confirmation_menu");
        Show(c, kConfirmPage, 3, row);
    }
};

TEST_F(ConfirmPageTest, UpAndDownWrapAndCancelTheBackVerbsAndTheCancelEntryReturnToTheEditor)
{
    // The page has two rows, Cancel at 0 and Delete at 1, so up from 0 lands on 1 and down from 1
    // lands on 0. Leaving for the editor page resets the selection to 0,0.
    const struct {
        int row, verb;
        int wantPage;
        const char* wantSelected;
    } steps[] = {
        {0, kUp, kConfirmPage, "3,1"},   {1, kDown, kConfirmPage, "3,0"}, {1, kCancel, kEditorPage, "0,0"},
        {1, kEsc, kEditorPage, "0,0"},   {0, kConfirm, kEditorPage, "0,0"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : steps) {
            // Asked again for each step, since the step before may have left the page.
            Ask(c, k.row);
            Input(c, {k.verb});
            EXPECT_EQ(Menu("page").i32(), k.wantPage) << k.row << " " << k.verb;
            EXPECT_EQ(Selected(), k.wantSelected) << k.row << " " << k.verb;
        }
    });
}

TEST_F(ConfirmPageTest, DrawnInTheFixedColoursOverTheWorkingPalette)
{
    gametest::Recorder& clears = ReplaceBuiltin("draw_clear");
    gametest::Recorder& lists = Rebind("draw_menu_list");
    gametest::Recorder& previews = Rebind("draw_palette_preview");
    gametest::Recorder& prompts = Rebind("draw_menu_btn_prompt");
    Run(1, [&](ksl::Frame& c, int) {
        Ask(c, 0);
        // Changing colour 4 of the working palette to 7 shows where the miniature gets its
        // colours: 7 appears as the fifth of the six colours drawn.
        ksl::callMember(c, Value(Value(Editor("palette_colors"))[4]), v::SetColor, 7);
        Pass(c, false);
        EXPECT_EQ(Calls(clears), "985610");
        EXPECT_EQ(lists.calls.size(), 1u);
        EXPECT_EQ(lists.calls[0].args.size(), 3u);
        EXPECT_EQ(lists.calls[0].args[1] + " " + lists.calls[0].args[2], "160 90");
        lists.calls.clear();
        EXPECT_EQ(Calls(previews), "139 26 0 8421504 16777215 255 7 65535 5193277 1");
        EXPECT_EQ(Calls(prompts), "1 1 0 1|0 1 0 1");

        // The prompts are still drawn without the editor object. Calls empties its recorder when
        // read, so the checks below see the second pass alone.
        ksl::instance_destroy(c, obj::color_editor_obj);
        Pass(c, false);
        EXPECT_EQ(Calls(previews), "") << "no miniature without an editor";
        EXPECT_EQ(Calls(prompts), "1 1 0 1|0 1 0 1");
    });
}

}  // namespace
}  // namespace palettetest
