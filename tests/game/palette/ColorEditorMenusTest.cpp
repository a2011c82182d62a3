// The colour editor's way in, its pages' entries and the ends of an edit, in a save area of nine
// palettes (two built in): the palette lists, the palette in use, the pages and the player
// palettes file after each action.
#include <string>

#include "tests/game/palette/EditorPagesGame.h"

// Runs the editor's menu scripts on a prepared list of palettes and checks what each leaves behind
// in the lists, the settings, the pages and the file. An edit follows one path: a palette is
// loaded into the editor as a working copy, the copy is changed, and a save, copy, delete or
// discard script ends it and returns to the selection page. The stored palettes change when such a
// script runs, not while the working copy is edited. Colours carry their palette's number, so a
// test can tell which palette a value came from.
KSL_VAR(SetColor)
KSL_VAR(SetSelected)
KSL_VAR(GetSelected)

namespace palettetest {
namespace {

// A section of the player palettes file.
std::string Section(int n, const std::string& name, const std::string& author, const std::string& colours)
{
    return "[" + std::to_string(n) + "]\nname=\"" + name + "\"\nauthor=\"" + author + "\"\n" + colours + "\n";
}
// Palette 7 with colour 1 made pure red, as the file writes it (red first).
constexpr char kEdited7[] = "0=000007\n1=ff0000\n2=020007\n3=030007\n4=040007\n5=050007\n";
// Palette p's colours as the file writes them.
std::string FileColours(int p)
{
    std::string out;
    for (int k = 0; k < 6; ++k) {
        char digits[8];
        // Colour k of palette p has red k, green 0 and blue p, which as a packed number is 65536 *
        // p + k. Colour 1 of palette 7 is 458753 in the lists and 010007 in the file.
        std::snprintf(digits, sizeof digits, "%02x%02x%02x", k, 0, p);
        out += std::to_string(k) + "=" + digits + "\n";
    }
    return out;
}

using MenusTest = EditorPages;

TEST_F(MenusTest, TheWayInMakesOneEditorClearsTheInputAndShowsTheSelectionPage)
{
    gametest::Recorder& cleared = Rebind("zero_input");
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        // Starting from another page with a selection of 1,4 makes the final 0,0 evidence of a
        // reset.
        Show(c, 9, 1, 4);
        Call(c, "start_color_editor");
        // A mark on the first editor: a second start that made a new one would lose the 5.
        SetEditor("selected_palette", 5);
        Call(c, "start_color_editor");
        EXPECT_EQ(ksl::instance_number(c, obj::color_editor_obj).i32(), 1);
        EXPECT_EQ(Editor("selected_palette").i32(), 5) << "the editor goes on";
        EXPECT_EQ(cleared.calls.size(), 2u);
        EXPECT_EQ(Menu("page").i32(), kSelectPage);
        EXPECT_EQ(Selected(), "0,0");
    });
}

TEST_F(MenusTest, TheSelectionPageListsThePlayersPalettesAndTheTemplatePageEveryPalette)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        EXPECT_EQ(Buttons(kSelectPage).substr(0, 10), "New,0,24|2") << "a page turn to the template page first";
        EXPECT_EQ(Labels(kSelectPage), "New,2,3,4,5,6,7,8");
        EXPECT_EQ(Labels(kTemplatePage), "0,1,2,3,4,5,6,7,8");
        EXPECT_EQ(Value(List(kSelectPage, 3))[1].str(), "Edit");
        EXPECT_EQ(Value(List(kTemplatePage, 3))[0].str(), "From");
        // This slot holds the page to go back to: the editor and template pages lead to the
        // selection page, and the confirmation page to the editor.
        EXPECT_EQ(Value(Page(kSelectPage))[1].i32(), 9);
        EXPECT_EQ(Value(Page(kTemplatePage))[1].i32(), kSelectPage);
        EXPECT_EQ(Value(Page(kEditorPage))[1].i32(), kSelectPage);
        EXPECT_EQ(Value(Page(kConfirmPage))[1].i32(), kEditorPage);
        // With two palettes, both built in, no palette is left for the player to edit.
        Store(c, 2, 2);
        EXPECT_EQ(Labels(kSelectPage), "New") << "no player palettes";
    });
}

TEST_F(MenusTest, ANewPaletteFromATemplateIsAppendedWrittenAndOpened)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        // Palette 4 is the template. The lists hold 0 to 8 beforehand, so the new palette gets
        // index 9.
        Open(c, kTemplatePage, 4);
        OnMenu(c, "color_editor_create_new_palette", 4);
        EXPECT_EQ(Colours(c, 9), Colours(c, 4));
        // Writing into the new palette must not reach the template; if the two shared one array,
        // the lists below would still be equal.
        ksl::array_set(c, Value(Value(Get(Value(obj::game_obj), "palettes"))[9]), 0, 7);
        EXPECT_NE(Colours(c, 9), Colours(c, 4)) << "a copy of its own";
        EXPECT_EQ(Value(Get(Value(obj::game_obj), "palette_names"))[9].str(), "");
        EXPECT_EQ(Value(Get(Value(obj::game_obj), "palette_authors"))[9].str(), "");
        EXPECT_EQ(Labels(kSelectPage), "New,2,3,4,5,6,7,8,9");
        EXPECT_EQ(Labels(kTemplatePage), "0,1,2,3,4,5,6,7,8,9");
        EXPECT_EQ(Menu("page").i32(), kEditorPage);
        EXPECT_EQ(Selected(), "0,0");
        EXPECT_EQ(Editor("selected_palette").i32(), 9);
        EXPECT_EQ(Editor("palette_name").str(), "");
    });
    // The file numbers the player's palettes from 0, so index 9 is section 7 after the two built
    // in. It holds the template's colours because it was written before the change made to palette
    // 9 above.
    EXPECT_NE(File().find(Section(7, "", "", FileColours(4))), std::string::npos) << File();
}

// A palette loaded, its working copy changed (name, author, colour 1), and the page turned to
// the confirmation, as the editor leaves it before an action.
class ActionsTest : public EditorPages {
protected:
    // Every action test enters through here. The palette's name is checked right after loading, so
    // that a failed load shows before the working copy is changed.
    void Edit(ksl::Frame& c, int p)
    {
        Open(c);
        OnMenu(c, "color_editor_edit_palette", p);
        EXPECT_EQ(Editor("palette_name").str(), "N" + std::to_string(p));
        SetEditor("palette_name", "Mine");
        SetEditor("palette_author", "Me");
        // Colour 1 becomes pure red in the working copy, so a saved palette 7 reads
        // 458752,255,458754 and so on, while an untouched one has 458753 there.
        ksl::callMember(c, Value(Value(Editor("palette_colors"))[1]), v::SetColor, 255);
        Show(c, kConfirmPage, 0, 1);
    }
    // The stored names joined in order, which shows at once whether a palette was added, renamed,
    // moved or removed.
    std::string Names(ksl::Frame& c) const
    {
        const Value names = Get(Value(obj::game_obj), "palette_names");
        std::string out;
        for (int i = 0; i < ksl::array_length(c, names).i32(); ++i) out += (i ? "," : "") + names[i].str();
        return out;
    }
};

TEST_F(ActionsTest, SavingWritesTheEditOverItsPaletteAndShowsItsEntry)
{
    Run(1, [&](ksl::Frame& c, int) {
        // Saving the palette in use shows its new colours at once; saving another leaves them.
        for (const int inUse : {7, 3}) {
            // Each round begins again from the stored palettes, so the second does not see the
            // first one's save.
            Store(c);
            SetSetting0(inUse);
            Edit(c, 7);
            Call(c, "save_and_close_editor");
            EXPECT_EQ(Colours(c, 7), "458752,255,458754,458755,458756,458757");
            EXPECT_EQ(Names(c), "N0,N1,N2,N3,N4,N5,N6,Mine,N8");
            EXPECT_EQ(Value(Get(Value(obj::game_obj), "palette_authors"))[7].str(), "Me");
            // With palette 7 in use the colour on show becomes the edited 255. With palette 3 in
            // use it stays 65536 * 3 + 1 = 196609.
            EXPECT_EQ(Value(Get(Value(obj::game_obj), "color"))[1].i32(), inUse == 7 ? 255 : 65536 * inUse + 1);
            EXPECT_TRUE(bool(Get(Value(obj::game_obj), "palette_previewing")));
            EXPECT_EQ(settingsPages->calls.size(), 1u);
            EXPECT_EQ(Menu("page").i32(), kSelectPage);
            // The New entry takes row 0 and palette 2 row 1, so palette p sits on row p - 1.
            EXPECT_EQ(Selected(), "0,6") << "the entry labelled 7";
            EXPECT_EQ(Calls(*notes), "Saved");
            EXPECT_TRUE(bool(Editor("gui_dirty")));
            // Palette 7 is section 5 of the file, two being built in.
            EXPECT_NE(File().find(Section(5, "Mine", "Me", kEdited7)), std::string::npos) << File();
        }
    });
}

TEST_F(ActionsTest, SavingACopyAppendsTheEditAndLeavesItsPaletteAsStored)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        SetSetting0(3);
        Edit(c, 7);
        // The copy is made from the editor page here, without passing through the confirmation.
        Show(c, kEditorPage, 0, 0);
        Call(c, "save_copy_and_close_editor");
        // Palette 7 keeps its own colour 1, 458753, and the edit goes to the new palette at index
        // 9.
        EXPECT_EQ(Colours(c, 7), "458752,458753,458754,458755,458756,458757");
        EXPECT_EQ(Colours(c, 9), "458752,255,458754,458755,458756,458757");
        EXPECT_EQ(Names(c), "N0,N1,N2,N3,N4,N5,N6,N7,N8,Mine");
        EXPECT_EQ(Labels(kSelectPage), "New,2,3,4,5,6,7,8,9");
        EXPECT_EQ(Labels(kTemplatePage), "0,1,2,3,4,5,6,7,8,9");
        EXPECT_EQ(Setting0(), 3);
        EXPECT_EQ(Selected(), "0,8") << "the entry labelled 9";
        EXPECT_EQ(Calls(*notes), "Copied");
    });
    // The copy is written as section 7, index 9 less the two built in, with the edited name,
    // author and colours.
    EXPECT_NE(File().find(Section(7, "Mine", "Me", kEdited7)),
              std::string::npos)
        << File();
}

TEST_F(ActionsTest, DeletingKeepsThePaletteInUseAndSelectsTheNewPaletteEntry)
{
    // The setting is an index, so it has to follow its palette when an earlier one goes: with 5
    // deleted, 8 becomes 7 and 3 stays. When the palette in use is the one deleted, the setting
    // falls back to 0. The settings are written in the cases where the index changes.
    const struct {
        int deleted, inUse, wantInUse;
        size_t wantSettingsSaves;
    } cases[] = {
        {5, 8, 7, 1},  // the same palette, moved down, and the settings written at once
        {5, 3, 3, 0},
        {8, 8, 0, 1},  // the palette in use itself, the last: the first palette instead
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            Store(c);
            SetSetting0(k.inUse);
            Edit(c, k.deleted);
            Call(c, "delete_and_close_editor");
            const std::string what = std::to_string(k.deleted) + " deleted, " + std::to_string(k.inUse) + " in use";
            // Names carry the original number, so the deleted palette can be looked for even after
            // the later ones have moved down.
            EXPECT_EQ(Names(c).find("N" + std::to_string(k.deleted)), std::string::npos) << what;
            EXPECT_EQ(ksl::array_length(c, Get(Value(obj::game_obj), "palettes")).i32(), 8);
            EXPECT_EQ(ksl::array_length(c, Get(Value(obj::game_obj), "palette_authors")).i32(), 8);
            EXPECT_EQ(Setting0(), k.wantInUse) << what;
            EXPECT_EQ(settingsSaved->calls.size(), k.wantSettingsSaves) << what;
            // The colours keep the number the palette had before the delete. With 5 deleted and 8
            // in use, the palette now at index 7 still starts with 65536 * 8; after the fallback
            // the first colour is palette 0's, which is 0.
            EXPECT_EQ(Value(Get(Value(obj::game_obj), "color"))[0].i32(), 65536 * (k.wantInUse == 0 ? 0 : k.inUse)) << what;
            EXPECT_TRUE(bool(Get(Value(obj::game_obj), "palette_previewing")));
            // The labels follow the new indices, so they close up to 7 instead of leaving a gap at
            // the deleted number.
            EXPECT_EQ(Labels(kSelectPage), "New,2,3,4,5,6,7");
            EXPECT_EQ(Labels(kTemplatePage), "0,1,2,3,4,5,6,7");
            // No palette is selected after a delete, which -1 stands for.
            EXPECT_EQ(Editor("selected_palette").i32(), -1);
            EXPECT_EQ(Menu("page").i32(), kSelectPage);
            EXPECT_EQ(Selected(), "0,0");
            EXPECT_EQ(Calls(*notes), "Deleted");
            EXPECT_EQ(File().find("N" + std::to_string(k.deleted)), std::string::npos) << what;
            // Nine palettes less two built in and one deleted leave six, in sections 0 to 5.
            EXPECT_NE(File().find("[5]"), std::string::npos);
            EXPECT_EQ(File().find("[6]"), std::string::npos) << "six player palettes left";
        }
    });
}

TEST_F(ActionsTest, ADeletePastTheEndAndADiscardChangeNoListAndWriteNoFile)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        Edit(c, 7);
        // Nine palettes have indices 0 to 8, so 9 is just past the end. The delete must remove
        // nothing, yet it still clears the selection and returns to the New entry.
        SetEditor("selected_palette", 9);
        Call(c, "delete_and_close_editor");
        EXPECT_EQ(Names(c), "N0,N1,N2,N3,N4,N5,N6,N7,N8");
        EXPECT_EQ(Editor("selected_palette").i32(), -1);
        EXPECT_EQ(Selected(), "0,0");
        EXPECT_EQ(Calls(*notes), "Deleted") << "the notification all the same";

        // The editor is opened again for the discard, which drops the changed name, author and
        // colour and selects palette 7's row without a notification.
        Edit(c, 7);
        Call(c, "discard_and_close_editor");
        EXPECT_EQ(Names(c), "N0,N1,N2,N3,N4,N5,N6,N7,N8");
        EXPECT_EQ(Colours(c, 7), "458752,458753,458754,458755,458756,458757");
        EXPECT_EQ(Menu("page").i32(), kSelectPage);
        EXPECT_EQ(Selected(), "0,6");
        EXPECT_EQ(Calls(*notes), "");
    });
    // File gives this text when no player palettes file exists, so neither action wrote one.
    EXPECT_EQ(File(), "(none)");
}

TEST_F(ActionsTest, ClosingResetsThePanelsAndDeselectsEveryElement)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        Edit(c, 4);
        // Each panel position is moved off 0 first, so the zeros checked after closing come from
        // the close.
        for (const char* name : {"current_panel", "panel_selected_left", "panel_selected_right", "palette_menu_selected"})
            SetEditor(name, 1);
        for (const char* list : {"controls", "palette_menu"})
            ksl::callMember(c, Value(Value(Editor(list))[1]), v::SetSelected, true);
        // Lowered so that the raised flag at the end is the close's doing.
        SetEditor("gui_dirty", false);
        Call(c, "close_editor");
        for (const char* name : {"current_panel", "panel_selected_left", "panel_selected_right", "palette_menu_selected"})
            EXPECT_EQ(Editor(name).i32(), 0) << name;
        for (const char* list : {"controls", "palette_menu"})
            EXPECT_FALSE(bool(ksl::callMember(c, Value(Value(Editor(list))[1]), v::GetSelected))) << list;
        EXPECT_TRUE(bool(Editor("gui_dirty")));
        EXPECT_EQ(Selected(), "0,3") << "the entry labelled 4";
        EXPECT_EQ(Editor("palette_name").str(), "Mine") << "the working palette stays";
    });
}

TEST_F(ActionsTest, TheConfirmationPageHoldsTheActionOfTheEditorsState)
{
    Run(1, [&](ksl::Frame& c, int) {
        Store(c);
        // With no editor object there is no state to read, and the page offers Cancel alone.
        OnMenu(c, "create_color_editor_confirmation_menu");
        EXPECT_EQ(Labels(kConfirmPage), "Cancel") << "without an editor";
        Open(c);
        // States 0 to 2 choose save, discard and delete. State 3 matches none of them, so it too
        // leaves Cancel alone.
        const struct {
            int state;
            const char* labels;
            const char* action;
        } states[] = {{0, "Cancel,Save?", "save_and_close_editor"},
                      {1, "Cancel,Close?", "discard_and_close_editor"},
                      {2, "Cancel,Delete?", "delete_and_close_editor"},
                      {3, "Cancel", ""}};
        for (const auto& k : states) {
            SetEditor("confirm_state", k.state);
            OnMenu(c, "create_color_editor_confirmation_menu");
            EXPECT_EQ(Labels(kConfirmPage), k.labels) << k.state;
            // For Cancel, slot 2 of the entry is the page number to turn to; for an action entry
            // the same slot holds the script to run, compared here with the script of that name.
            const Value buttons = List(kConfirmPage, 2);
            EXPECT_EQ(Value(Value(buttons[0])[2]).i32(), kEditorPage);
            // State 3 has no second entry to look at.
            if (buttons.length() > 1) {
                EXPECT_TRUE(Value(Value(buttons[1])[2]) == Global(c, k.action)) << k.state;
            }
        }
    });
}

}  // namespace
}  // namespace palettetest
