// The colour editor object: a fresh instance's state, its controls and menu in their column,
// the menu items that ask for a confirmation, the retargeting of every control, and the surface
// freed (only while it exists) when the instance goes.
#include <string>

#include "tests/game/palette/EditorPagesGame.h"

// Each test works inside a single frame: Store fills the palette store, Open makes the editor, and
// the checks then read the editor's variables through Editor and the menu object's through Menu.
// Controls and menu items are exercised by calling their methods and functions directly, so no key
// input is involved. Calls that matter only as calls, such as freeing the surface, go to
// recorders.
KSL_VAR(GetColor)
KSL_VAR(GetColorNum)
KSL_VAR(GetText)
KSL_VAR(GetX)
KSL_VAR(GetY)
KSL_VAR(property)
KSL_VAR(__function)

namespace palettetest {
namespace {

using ObjectTest = EditorPages;

TEST_F(ObjectTest, AFreshEditorHoldsThePlaceholderPaletteAndNoSelection)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        // Cleared first, so that the true found after Open can only have been set by opening the
        // editor.
        Set(Value(obj::game_obj), "palette_previewing", false);
        Open(c);
        EXPECT_TRUE(bool(Get(Value(obj::game_obj), "palette_previewing")));
        EXPECT_TRUE(bool(ksl::surface_exists(c, Editor("gui_surf"))));
        EXPECT_TRUE(bool(Editor("gui_dirty")));
        EXPECT_EQ(Editor("selected_palette").i32(), -1);
        EXPECT_EQ(Editor("palette_name").str(), "");
        EXPECT_EQ(Editor("palette_author").str(), "");
        std::string colours;
        for (int k = 0; k < 6; ++k)
            colours += (k ? "," : "") + ksl::callMember(c, Value(Value(Editor("palette_colors"))[k]), v::GetColor).str();
        // Red is in the low byte, so 255 is red and 16711680 (0xFF0000) is blue; the six are
        // black, grey, white, red, blue and yellow.
        EXPECT_EQ(colours, "0,8421504,16777215,255,16711680,65535");
        for (const char* name : {"current_panel", "panel_selected_left", "panel_selected_right", "palette_menu_selected", "confirm_state"})
            EXPECT_EQ(Editor(name).str(), "0") << name;
    });
}

TEST_F(ObjectTest, TheControlsAndTheMenuStandInOneColumn)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        Open(c);
        auto at = [&](const Value& element) {
            return ksl::callMember(c, element, v::GetX).str() + "," + ksl::callMember(c, element, v::GetY).str();
        };
        const Value controls = Editor("controls");
        // A wrong length ends the lambda here, before the loop indexes past the end of the array.
        ASSERT_EQ(controls.length(), 7);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(Value(ksl::at(Value(controls[i]), v::property)).str(), std::to_string(i));
            // Rows are 16 apart: control 0 stands at 36, control 5 at 36 + 80 = 116, and the
            // swatch selector follows at 132.
            EXPECT_EQ(at(controls[i]), "76," + std::to_string(36 + 16 * i));
        }
        EXPECT_FALSE(bool(ksl::variable_struct_exists(c, Value(controls[6]), "property"))) << "the swatch selector last";
        EXPECT_EQ(at(controls[6]), "76,132");
        const Value menu = Editor("palette_menu");
        const char* texts[] = {"[palette_save_icon_spr] Save", "[palette_copy_icon_spr] Copy",
                               "[palette_discard_icon_spr] Close", "[trash_spr] Delete"};
        ASSERT_EQ(menu.length(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ksl::callMember(c, Value(menu[i]), v::GetText).str(), texts[i]);
            // The menu starts one row below the first control, at 52, and its last item stands at
            // 52 + 48 = 100.
            EXPECT_EQ(at(menu[i]), "76," + std::to_string(52 + 16 * i));
        }
    });
}

TEST_F(ObjectTest, SaveCloseAndDeleteAskForAConfirmationAndSaveCopyRunsAtOnce)
{
    gametest::Recorder& copied = Rebind("save_copy_and_close_editor");
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        Open(c);
        const Value menu = Editor("palette_menu");
        // The order matters: a fresh editor already has confirm_state 0, so Save (state 0) comes
        // after Delete (state 2) and passes only if it writes its own state.
        const struct {
            int item, state;
            const char* labels;
        } items[] = {{3, 2, "Cancel,Delete?"}, {0, 0, "Cancel,Save?"}, {2, 1, "Cancel,Close?"}};
        for (const auto& k : items) {
            // Every round starts again from the editor page with entry 1 selected, so the page
            // change and the selection of 0 below are this item's doing.
            Show(c, kEditorPage, 0, 1);
            ksl::call(c, ksl::at(Value(menu[k.item]), v::__function));
            EXPECT_EQ(Editor("confirm_state").i32(), k.state) << k.item;
            EXPECT_EQ(Menu("page").i32(), kConfirmPage) << k.item;
            EXPECT_EQ(Value(Menu("selected"))[1].i32(), 0) << "the cancel entry";
            EXPECT_EQ(Labels(kConfirmPage), k.labels);
        }
        // The loop ends on the confirmation page; without this return the page check below could
        // not tell whether Save copy had asked for one.
        Show(c, kEditorPage, 0, 0);
        ksl::call(c, ksl::at(Value(menu[1]), v::__function));
        EXPECT_EQ(copied.calls.size(), 1u);
        EXPECT_EQ(Menu("page").i32(), kEditorPage) << "no confirmation";
    });
}

TEST_F(ObjectTest, UpdatingTheSelectedPaletteColourRetargetsEveryControl)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        Open(c);
        Call(c, "color_editor_update_selected_palette", 3);
        const Value controls = Editor("controls");
        // The loop covers the swatch selector too, the last of the seven controls.
        for (int i = 0; i < controls.length(); ++i)
            EXPECT_EQ(ksl::callMember(c, Value(controls[i]), v::GetColorNum).i32(), 3) << "control " << i;
    });
}

TEST_F(ObjectTest, GoingFreesTheSurfaceOnlyWhileItExistsAndEndsThePreview)
{
    gametest::Recorder& freed = ReplaceBuiltin("surface_free");
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        for (const bool lost : {false, true}) {
            Open(c);
            // The handle is read while the instance still exists, since the check after the
            // destruction needs it.
            const Value surface = Editor("gui_surf");
            // With -1 in place of the handle the editor has no existing surface, and going must
            // then free nothing.
            if (lost) SetEditor("gui_surf", -1);
            // Drops whatever was freed before this point, so that only the destruction is counted.
            freed.calls.clear();
            ksl::instance_destroy(c, obj::color_editor_obj);
            EXPECT_EQ(Calls(freed), lost ? "" : surface.str()) << (lost ? "lost" : "kept");
            EXPECT_FALSE(bool(Get(Value(obj::game_obj), "palette_previewing")));
        }
    });
}

}  // namespace
}  // namespace palettetest
