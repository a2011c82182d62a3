// The palette selection and template pages: the highlight on the grid of five by three a
// screen, confirm and the back verbs with the editor they make and destroy, and the grid drawn
// into the editor's surface (cells, veils, frame, description, page dots, prompts).
#include <string>
#include <vector>

#include "tests/game/palette/EditorPagesGame.h"

namespace palettetest {
namespace {

using screenstest::kCancel;
using screenstest::kConfirm;
using screenstest::kDown;
using screenstest::kEsc;
using screenstest::kLeft;
using screenstest::kRight;
using screenstest::kUp;

// Tests fill the store, open a page with a chosen entry selected, then send verbs with Input or
// draw with Pass. The results are read from the menu's page and selection, the editor's variables
// and the recorded calls. Navigation marks the editor's surface dirty and drawing clears the mark,
// which ties the input tests to the drawing tests. Reading a recorder through Calls also empties
// it, so each expectation covers just the calls since the previous reading.
class SelectPageTest : public EditorPages {
protected:
    // Page 23 with n entries: the new-palette entry and n - 1 player palettes.
    void Entries(ksl::Frame& c, int n) { Store(c, n + 1, 2); }
};

TEST_F(SelectPageTest, TheHighlightMovesOnTheGridAndWrapsByRowsAndScreens)
{
    // Entries count along rows of five, so down adds 5: 10 becomes 15. A target past the end stops
    // on the last entry (with seven entries, 3 + 5 = 8 gives 6), and down from the last entry
    // returns to 0. Up from the first row goes to the last entry. Left and right stay within the
    // row, and a short row wraps between its own ends: with seven entries, 5 left gives 6. A lone
    // entry stays at 0 but still counts as a move.
    const struct {
        int n, from, verb, want;
    } moves[] = {
        {7, 3, kDown, 6},  {7, 6, kDown, 0},    {7, 2, kUp, 6},     {7, 5, kLeft, 6},   {7, 6, kRight, 5},
        {7, 0, kLeft, 4},  {7, 4, kRight, 0},   {16, 14, kRight, 10}, {16, 14, kDown, 15}, {16, 3, kUp, 15},
        {16, 10, kDown, 15}, {16, 15, kDown, 0}, {1, 0, kRight, 0},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : moves) {
            Entries(c, k.n);
            Open(c, kSelectPage, k.from);
            // A fresh editor starts dirty, so the flag is lowered to show that the move raises it.
            SetEditor("gui_dirty", false);
            Input(c, {k.verb});
            EXPECT_EQ(Value(Menu("selected"))[1].i32(), k.want) << "n " << k.n << ", from " << k.from << ", verb " << k.verb;
            EXPECT_TRUE(bool(Editor("gui_dirty")));
            EXPECT_EQ(Calls(*sounds), "move");
        }
        Entries(c, 7);
        Open(c, kSelectPage, 2);
        // Down from 2 gives 6; applying right as well would give 5, and right alone 3, so 6 shows
        // that only down was used.
        Input(c, {kDown, kRight});
        EXPECT_EQ(Value(Menu("selected"))[1].i32(), 6) << "the first direction pressed only";
        EXPECT_EQ(Calls(*sounds), "move");
    });
}

TEST_F(SelectPageTest, ConfirmRunsTheEntryAndTheBackVerbsLeaveWithTheEditor)
{
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Store(c);
            Open(c);
            // Both verbs arrive in the same step. Confirm on entry 0, the new-palette entry, opens
            // the templates, and the single select sound shows that cancel was not handled too.
            Input(c, {kConfirm, kCancel});
            EXPECT_EQ(Menu("page").i32(), kTemplatePage) << "confirm only";
            EXPECT_EQ(Selected(), "0,0");
            EXPECT_EQ(Calls(*sounds), "select");
            Show(c, kSelectPage, 0, 3);
            Input(c, {kConfirm});
            EXPECT_EQ(Menu("page").i32(), kEditorPage);
            // Entry 0 makes a new palette, so entry i stands for palette i + 1, and entry 3 loads
            // palette 4.
            EXPECT_EQ(Editor("selected_palette").i32(), 4) << "the entry labelled 4";

            Show(c, kSelectPage, 0, 3);
            Input(c, {kEsc});
            EXPECT_EQ(Menu("page").i32(), 9);
            EXPECT_EQ(Selected(), "0,0");
            EXPECT_FALSE(bool(ksl::instance_exists(c, obj::color_editor_obj)));
            EXPECT_FALSE(bool(Get(Value(obj::game_obj), "palette_previewing")));
            // The editor went with the previous step, so another is opened to show that cancelling
            // on the template page destroys it as well, although that leads to the selection page
            // and not to page 9.
            Open(c, kTemplatePage, 2);
            Input(c, {kCancel});
            EXPECT_EQ(Menu("page").i32(), kSelectPage);
            EXPECT_FALSE(bool(ksl::instance_exists(c, obj::color_editor_obj)));
        } else if (frame == 2) {
            // The next pass of page 23 makes a fresh editor.
            Input(c, {});
            EXPECT_TRUE(bool(ksl::instance_exists(c, obj::color_editor_obj)));
            // -1 is the starting value of a fresh editor; the palette 4 chosen earlier is not
            // carried over.
            EXPECT_EQ(Editor("selected_palette").i32(), -1);
            // The sounds since the first reading: the confirm on entry 3, then the escape and the
            // cancel. The pass without input adds none.
            EXPECT_EQ(Calls(*sounds), "select|back|back");
        }
    });
}

// The grid on screen: sprites as "sprite frame x y colour alpha", the miniatures as their
// arguments, the description's text calls, the prompts.
class SelectDrawTest : public SelectPageTest {
protected:
    void SetUp() override
    {
        SelectPageTest::SetUp();
        previews = &Rebind("draw_palette_preview");
        prompts = &Rebind("draw_menu_btn_prompt");
        surfaces = &ReplaceBuiltin("draw_surface");
    }
    // Keeps arguments 0 to 3, 7 and 8 of each draw, leaving out the two scales and the rotation.
    // The indices are unchecked, so every recorded call must have all nine arguments.
    std::vector<std::string> Sprites()
    {
        std::vector<std::string> out;
        for (const gametest::RecordedCall& call : sprites->calls) {
            const std::vector<std::string>& a = call.args;
            out.push_back(a[0] + " " + a[1] + " " + a[2] + " " + a[3] + " " + a[7] + " " + a[8]);
        }
        // Emptied on reading, so that a later call reports only newer draws; the check that a
        // clean pass draws nothing rests on this.
        sprites->calls.clear();
        return out;
    }
    gametest::Recorder* previews = nullptr;
    gametest::Recorder* prompts = nullptr;
    gametest::Recorder* surfaces = nullptr;
};

TEST_F(SelectDrawTest, TheGridIsDrawnIntoTheSurfaceOnlyAfterAChange)
{
    using Lines = std::vector<std::string>;
    Run(1, [&](ksl::Frame& c, int) {
        Entries(c, 3);
        // With entry 1 highlighted, the cell at x 88 gets the frame, and the cells at 40 and 136
        // get the half-transparent veil.
        Open(c, kSelectPage, 1);
        screenstest::BindText(c);
        Pass(c, false);
        // The new-palette cell, then the entries labelled 2 and 3; the second highlighted.
        EXPECT_EQ(Sprites(), (Lines{"94 0 40 20 2300699 1", "65 0 60 40 14339275 1", "94 0 40 20 985610 0.50",
                                    "37 0 88 20 14339275 1", "94 0 136 20 985610 0.50"}));
        // Cells are 48 apart and a miniature sits 4 in from its cell's corner: entry 1 has its
        // cell at 88 20 and its miniature at 92 24. Colour k of palette p is p x 65536 + k, so
        // palette 2 starts at 131072.
        EXPECT_EQ(Calls(*previews), "92 24 131072 131073 131074 131075 131076 131077 undefined 1|"
                                    "140 24 196608 196609 196610 196611 196612 196613 undefined 1");
        EXPECT_EQ(screenstest::g_text, (Lines{"Edit.blend(14339275, 1)", "Edit.align(1)", "Edit.draw(160, 4)"}));
        EXPECT_EQ(Calls(*surfaces), Editor("gui_surf").str() + " 0 0");
        EXPECT_EQ(Calls(*prompts), "1 1 0 1|0 1 0 1");
        // Drawing lowers the flag, which is why the next pass only shows the surface again.
        EXPECT_FALSE(bool(Editor("gui_dirty")));

        screenstest::g_text.clear();
        Pass(c, false);
        EXPECT_EQ(Sprites(), Lines{}) << "nothing changed";
        EXPECT_EQ(Calls(*previews), "");
        EXPECT_EQ(Calls(*surfaces), Editor("gui_surf").str() + " 0 0");
        Input(c, {kRight});
        Pass(c, false);
        EXPECT_NE(Calls(*previews), "") << "drawn again after a move";
    });
}

TEST_F(SelectDrawTest, PageDotsStandBesideTheGridFromTheSecondScreenOn)
{
    // A screen holds 15 entries, so 15 need no dots, 16 give two screens and 31 give three. The
    // dots are 6 apart and centred on y 92: two at 89 and 95, three at 86, 92 and 98. The lighter
    // colour marks the shown screen; entry 15 is on the second.
    const struct {
        int n, selected;
        std::vector<std::string> dots;
    } cases[] = {
        {15, 14, {}},
        {16, 15, {"60 0 24 89 5193277 1", "60 0 296 89 5193277 1", "60 0 24 95 14339275 1", "60 0 296 95 14339275 1"}},
        {31, 0,
         {"60 0 24 86 14339275 1", "60 0 296 86 14339275 1", "60 0 24 92 5193277 1", "60 0 296 92 5193277 1",
          "60 0 24 98 5193277 1", "60 0 296 98 5193277 1"}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            Entries(c, k.n);
            Open(c, kSelectPage, k.selected);
            // The previous case's pass left the page clean, so it is marked here to be sure that
            // this case draws.
            SetEditor("gui_dirty", true);
            Pass(c, false);
            std::vector<std::string> dots;
            // Dots are sprite 60, and the space in the prefix keeps out longer numbers that begin
            // with 60. Sprites also empties the recorder for the next case.
            for (const std::string& line : Sprites())
                if (line.rfind("60 ", 0) == 0) dots.push_back(line);
            EXPECT_EQ(dots, k.dots) << k.n << " entries";
        }
    });
}

}  // namespace
}  // namespace palettetest
