// The colour editor's menu entry: its function run once per press of confirm while selected,
// with no arguments and a method's own self, and its text drawn in its colour.
#include <string>
#include <vector>

#include "runner/Object/Instance.h"
#include "tests/game/board/TextStub.h"
#include "tests/game/palette/EditorGame.h"

using ksl::Value;

// Creates menu entries from a text and a function, then updates and draws them by hand. The
// function used here logs the instance it runs on and its argument count, which shows both how
// often it ran and how it was called. The drawing test counts marker sprites and reads the text
// calls from a stub, with the dirty flag checked around each draw.
KSL_DECLARE_CONSTRUCTOR(ColorEditorMenuItem)
KSL_VAR(Update)
KSL_VAR(Draw)
KSL_VAR(GetDirty)
KSL_VAR(SetSelected)
KSL_VAR(SetPosition)
KSL_SCRIPT(palettetest_new_item) { return ColorEditorMenuItem(c, c.arg(0), "", c.arg(1)); }

namespace {
// Each run of the entry's function: its self's id and its argument count.
std::vector<std::string> g_runs;
}  // namespace

KSL_SCRIPT(palettetest_item_action)
{
    // The id tells the editor instance apart from the menu entry, which is what a plain call from
    // the entry might have given as self.
    g_runs.push_back(std::to_string(c.selfInstance()->id) + " " + std::to_string(c.argc()));
    return {};
}

namespace savetest {
namespace {

using ColorEditorMenuItemTest = EditorTest;

TEST_F(ColorEditorMenuItemTest, ConfirmRunsTheFunctionOncePerPressWhileSelected)
{
    // The log is a global that outlives a test, so it is emptied first.
    g_runs.clear();
    int32_t editor = -1;
    std::vector<size_t> runs;
    RunOnce([&](ksl::Frame& c) {
        OpenEditor(c);
        Value action;
        // Inside the loop the editor is self, and the method is bound to it there. The entry must
        // later run the function on this instance.
        for (auto _ : ksl::With(c, obj::color_editor_obj)) {
            editor = c.selfInstance()->id;
            action = c.method(ksl_Script_palettetest_item_action, c.self().get());
        }
        const Value item = Call(c, "palettetest_new_item", "Save", action);
        // The entry is not selected yet, so a press of confirm must leave the count at 0.
        Verbs({kConfirm});
        ksl::callMember(c, item, v::Update);
        runs.push_back(g_runs.size());
        ksl::callMember(c, item, v::SetSelected);
        // After the press come two updates without one. The count goes to 1 and stays there, so
        // selection alone does not run the function.
        for (bool pressed : {true, false, false}) {
            Verbs(pressed ? std::vector<int>{kConfirm} : std::vector<int>{});
            ksl::callMember(c, item, v::Update);
            runs.push_back(g_runs.size());
        }
    });
    EXPECT_EQ(runs, (std::vector<size_t>{0, 1, 1, 1})) << "deselected nothing; then the press only";
    EXPECT_EQ(g_runs, std::vector<std::string>{std::to_string(editor) + " 0"}) << "the editor as self, no arguments";
}

TEST_F(ColorEditorMenuItemTest, DrawsItsTextInItsColourAfterTheMarker)
{
    Recorder& sprites = ReplaceBuiltin("draw_sprite_ext");
    std::vector<std::string> got;
    RunOnce([&](ksl::Frame& c) {
        // The text stub is bound before anything is drawn, as the text calls are read from it at
        // the end.
        texttest::Bind(c);
        const Value item = Call(c, "palettetest_new_item", "[trash_spr] Delete", Value());
        ksl::callMember(c, item, v::SetPosition, 52, 76);
        ksl::callMember(c, item, v::Draw);
        // Drawing lowers the dirty flag that a new element starts with, and an entry that is not
        // selected draws no marker. Selecting it below raises the flag again.
        got.push_back("dirty " + ksl::callMember(c, item, v::GetDirty).str() + " markers " + std::to_string(sprites.calls.size()));
        ksl::callMember(c, item, v::SetSelected);
        got.push_back("selected dirty " + ksl::callMember(c, item, v::GetDirty).str());
        // Drops the text of the first draw so that the selected draw alone is compared. Its text
        // lands at 52,70 for a position of 52,76, 6 higher.
        texttest::g_calls.clear();
        ksl::callMember(c, item, v::Draw);
        got.push_back("markers " + std::to_string(sprites.calls.size()));
    });
    EXPECT_EQ(got, (std::vector<std::string>{"dirty 0 markers 0", "selected dirty 1", "markers 1"}));
    EXPECT_EQ(texttest::Elements(), std::vector<std::string>{"[trash_spr] Delete undefined | blend 14339275 1 | draw 52 70"});
}

}  // namespace
}  // namespace savetest
