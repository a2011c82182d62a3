// The colour editor page: the two panels' navigation with the controls bound to the chosen
// colour, the focus and the elements' selection, and the page drawn into its surface only in
// frames in which something changed (and again whole after its surface was lost), with alpha
// writes off while it is drawn.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Graphics/Graphics_Device.h"
#include "tests/game/palette/EditorPagesGame.h"

KSL_VAR(GetColorNum)
KSL_VAR(GetSelected)

namespace palettetest {
namespace {

using screenstest::kCancel;
using screenstest::kConfirm;
using screenstest::kDown;
using screenstest::kUp;

class EditorPageTest : public EditorPages {
protected:
    // Palette 4 loaded, the page on show, the left panel at `left` with the focus on `panel`.
    void Edit(ksl::Frame& c, int left = 0, int panel = 0)
    {
        Store(c);
        Open(c);
        OnMenu(c, "color_editor_edit_palette", 4);
        SetEditor("panel_selected_left", left);
        SetEditor("current_panel", panel);
    }
    int ColourOfControls(ksl::Frame& c)
    {
        const Value controls = Editor("controls");
        const int first = ksl::callMember(c, Value(controls[0]), v::GetColorNum).i32();
        for (int i = 1; i < controls.length(); ++i)
            EXPECT_EQ(ksl::callMember(c, Value(controls[i]), v::GetColorNum).i32(), first) << "control " << i;
        return first;
    }
    // The indices of the shown list's selected elements, as "i,j".
    std::string SelectedElements(ksl::Frame& c, const char* list)
    {
        const Value elements = Editor(list);
        std::string out;
        for (int i = 0; i < elements.length(); ++i)
            if (bool(ksl::callMember(c, Value(elements[i]), v::GetSelected))) out += (out.empty() ? "" : ",") + std::to_string(i);
        return out;
    }
};

TEST_F(EditorPageTest, TheLeftPanelWrapsOverSevenEntriesAndBindsTheControlsToTheSlotsColour)
{
    const struct {
        int from, verb, wantLeft, wantColour;
        const char* sound;
    } moves[] = {
        {0, kUp, 6, 5, "move"}, {6, kDown, 0, 0, "move"}, {2, kDown, 3, 2, "move"},
        {3, kCancel, 0, 1, "back"},  // the palette entry, the controls left as they were
    };
    Run(1, [&](ksl::Frame& c, int) {
        Edit(c);
        for (const auto& k : moves) {
            SetEditor("panel_selected_left", k.from);
            Call(c, "color_editor_update_selected_palette", 1);
            SetEditor("gui_dirty", false);
            Input(c, {k.verb});
            EXPECT_EQ(Editor("panel_selected_left").i32(), k.wantLeft) << k.from << " " << k.verb;
            EXPECT_EQ(ColourOfControls(c), k.wantColour) << k.from << " " << k.verb;
            EXPECT_TRUE(bool(Editor("gui_dirty")));
            EXPECT_EQ(Calls(*sounds), k.sound);
            EXPECT_EQ(SelectedElements(c, "controls") + SelectedElements(c, "palette_menu"), "") << "focus on the left";
        }
        EXPECT_EQ(Menu("page").i32(), kEditorPage) << "cancel never leaves the page";
    });
}

TEST_F(EditorPageTest, ConfirmMovesTheFocusWithoutThePressReachingTheElement)
{
    Run(1, [&](ksl::Frame& c, int) {
        Edit(c);
        Input(c, {kConfirm});
        EXPECT_EQ(Editor("current_panel").i32(), 1);
        EXPECT_EQ(Menu("page").i32(), kEditorPage) << "the save item saw no confirm";
        EXPECT_EQ(SelectedElements(c, "palette_menu"), "0");
        Input(c, {kConfirm});
        EXPECT_EQ(Menu("page").i32(), kConfirmPage) << "the save item acts on the same press";
        EXPECT_EQ(Editor("confirm_state").i32(), 0);
        EXPECT_EQ(Calls(*sounds), "select|select");
    });
}

TEST_F(EditorPageTest, TheRightPanelWrapsOverItsListAndCancelDeselectsAtOnce)
{
    const struct {
        int left;
        const char* list;
        const char* index;
        int from, verb, want;
    } moves[] = {
        {2, "controls", "panel_selected_right", 0, kUp, 6},
        {2, "controls", "panel_selected_right", 6, kDown, 0},
        {0, "palette_menu", "palette_menu_selected", 0, kUp, 3},
        {0, "palette_menu", "palette_menu_selected", 3, kDown, 0},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : moves) {
            Edit(c, k.left, 1);
            SetEditor(k.index, k.from);
            Input(c, {k.verb});
            EXPECT_EQ(Editor(k.index).i32(), k.want) << k.list << " from " << k.from;
            EXPECT_EQ(SelectedElements(c, k.list), std::to_string(k.want));
            Input(c, {kCancel});
            EXPECT_EQ(Editor("current_panel").i32(), 0);
            EXPECT_EQ(SelectedElements(c, k.list), "") << "deselected in the cancelling step";
            EXPECT_EQ(Calls(*sounds), "move|back");
        }
    });
}

// The page's drawing, counted: the surface drawn into (a miniature for the palette card), the
// clears, the surface shown, the channel masks.
class EditorDrawTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        previews = &Rebind("draw_palette_preview");
        clears = &ReplaceBuiltin("draw_clear");
        shown = &ReplaceBuiltin("draw_surface");
        masks = &ReplaceBuiltin("gpu_set_colorwriteenable");
    }
    gametest::Recorder* previews = nullptr;
    gametest::Recorder* clears = nullptr;
    gametest::Recorder* shown = nullptr;
    gametest::Recorder* masks = nullptr;
};

TEST_F(EditorDrawTest, TheSurfaceIsDrawnOnlyInFramesWithAChangeAndComesBackWhenLost)
{
    Run(1, [&](ksl::Frame& c, int) {
        Edit(c);
        screenstest::BindText(c);
        const std::string surface = Editor("gui_surf").str();
        // A dirty frame: screen and surface cleared, the page drawn with alpha writes off.
        Pass(c, false);
        EXPECT_EQ(previews->calls.size(), 1u);
        EXPECT_EQ(Calls(*clears), "985610|985610");
        EXPECT_EQ(Calls(*masks), "1 1 1 0|1 1 1 1");
        EXPECT_EQ(Calls(*shown), surface + " 0 0");
        // Clean frames: one clear and one surface draw each.
        previews->calls.clear();
        for (int frame = 0; frame < 3; ++frame) {
            Input(c, {});
            Pass(c, false);
        }
        EXPECT_EQ(previews->calls.size(), 0u);
        EXPECT_EQ(Calls(*clears), "985610|985610|985610");
        EXPECT_EQ(Calls(*shown), surface + " 0 0|" + surface + " 0 0|" + surface + " 0 0");
        EXPECT_EQ(Calls(*masks), "1 1 1 1|1 1 1 1|1 1 1 1");
        // A move marks the page; so does a lost surface, which comes back whole.
        Input(c, {kDown});
        Pass(c, false);
        EXPECT_EQ(previews->calls.size(), 1u);
        ksl::surface_free(c, Editor("gui_surf"));
        Pass(c, false);
        EXPECT_EQ(previews->calls.size(), 2u);
        EXPECT_TRUE(bool(ksl::surface_exists(c, Editor("gui_surf"))));
    });
}

TEST_F(EditorDrawTest, ASurfaceLostWithTheDeviceComesBackWholeInTheNextFrame)
{
    size_t drawn = 0;
    bool exists = false;
    Run(4, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Edit(c);
            // The menu object's own passes draw the page from here on.
            GR_D3D_Device->MarkRemoved(GFX_ERROR_DEVICE_REMOVED);
        } else if (frame == 4) {
            drawn = previews->calls.size();
            exists = bool(ksl::surface_exists(c, Editor("gui_surf")));
        }
    });
    EXPECT_EQ(drawn, 2u) << "drawn when made and once more after the device came back";
    EXPECT_TRUE(exists);
}

TEST_F(EditorDrawTest, TheColumnsAndThePreviewStandAtTheirPlaces)
{
    using Lines = std::vector<std::string>;
    // Whether every line of want appears in got, in order.
    auto inOrder = [](const Lines& got, const Lines& want) {
        auto at = got.begin();
        for (const std::string& line : want) {
            at = std::find(at, got.end(), line);
            if (at == got.end()) return false;
            ++at;
        }
        return true;
    };
    Run(1, [&](ksl::Frame& c, int) {
        // Palette 4 (colour k is 262144 + k), slot 2 chosen, the focus on the right.
        Edit(c, 2, 1);
        screenstest::BindText(c);
        Pass(c, false);
        Lines got;
        for (const gametest::RecordedCall& call : sprites->calls) {
            std::string line;
            for (const std::string& a : call.args) line += (line.empty() ? "" : " ") + a;
            got.push_back(line);
        }
        const Lines left{"27 0 48 4 1 172 0 5193277 1",         "28 0 16 46 1 1 0 262144 1",
                         "28 0 16 62 1 1 0 262145 1",           "29 0 16 62 1 1 0 5193277 1",
                         "30 0 42 63 1 1 0 985610 1",           "31 0 42 63 1 1 0 5193277 1",
                         "28 0 16 78 1 1 0 262146 1",           "28 0 16 126 1 1 0 262149 1",
                         "27 0 64 24 80 1 0 5193277 1",         "27 0 160 0 160 180 0 262144 1",
                         "32 0 206 28 1 1 0 262145 1",          "32 4 206 28 1 1 0 262149 1"};
        EXPECT_TRUE(inOrder(got, left)) << ::testing::PrintToString(got);
        EXPECT_EQ(Calls(*previews), "4 4 262144 262145 262146 262147 262148 262149 undefined 1") << "no frame";
        EXPECT_TRUE(inOrder(screenstest::g_text, {"[superfont_small]#010004.blend(5193277, 1)",
                                                  "[superfont_small]#010004.draw(114, 0)", "H: 0.blend(14339275)",
                                                  "H: 0.draw(64, 10)"}))
            << ::testing::PrintToString(screenstest::g_text);

        // The palette entry with the focus on the left: the card framed in the light accent, the
        // colour codes in two columns.
        sprites->calls.clear();
        screenstest::g_text.clear();
        SetEditor("panel_selected_left", 0);
        SetEditor("current_panel", 0);
        SetEditor("gui_dirty", true);
        Pass(c, false);
        EXPECT_EQ(Calls(*previews), "4 4 262144 262145 262146 262147 262148 262149 14339275 1");
        EXPECT_TRUE(inOrder(screenstest::g_text,
                            {"[superfont_small]0=.blend(5193277, 1)", "[superfont_small]0=.draw(64, 0)",
                             "[superfont_small]000004.draw(72, 0)", "[superfont_small]2=.draw(64, 20)",
                             "[superfont_small]3=.draw(112, 0)", "[superfont_small]050004.blend(14339275, 1)",
                             "[superfont_small]050004.draw(120, 20)"}))
            << ::testing::PrintToString(screenstest::g_text);
    });
}

}  // namespace
}  // namespace palettetest
