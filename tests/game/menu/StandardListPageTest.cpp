// The standard list page run directly on the menu object with the verbs of one frame set: the
// highlight moving round, confirm and the back verbs with their priorities and sounds, an empty
// page, and the drawing calls.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"

using ksl::Value;

// Show reads this global when it adds a script button, so SetUp must have bound the recorder to it
// before a page is built.
KSL_VAR(menutest_script)
KSL_VAR(standard_list_page_layout)

namespace menutest {
namespace {

// The verb arrays need a slot for the highest index used here, 13 for esc.
constexpr int kPage = 3, kVerbs = 14;
constexpr int kUp = 0, kDown = 1, kConfirm = 10, kCancel = 11, kEsc = 13;

// Works on the one menu object: Show builds the page and places the highlight, then a single
// layout pass runs, for input or for drawing, and the recorders tell what it called. Reading a
// recorder through Calls also empties it, so every check sees just the calls since the last
// reading.
class StandardListPageTest : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        script = &Rebind("menutest_script");
        diamond = &Rebind("draw_menu_diamond");
        list = &Rebind("draw_menu_list");
        prompt = &Rebind("draw_menu_btn_prompt");
    }
    // Page 3 with the parent and entries: 's' a script button passing its row, 't' a page turn
    // to page 5; shown with the row and the other index given.
    void Show(ksl::Frame& c, const std::string& entries, int parent, int row, int other = 0)
    {
        // The page is made anew for each case. The empty cases follow pages of three rows and
        // would otherwise still find those.
        Call(c, "create_menu_page", kPage, Value(c.global()[v::standard_list_page_layout]), parent);
        for (size_t i = 0; i < entries.size(); ++i) {
            const Value label = "e" + std::to_string(i);
            // The row is the script's argument, so the recorder names the button that ran: confirm
            // on row 1 logs "1".
            if (entries[i] == 's') Call(c, "add_button_script", kPage, label, Value(c.global()[v::menutest_script]), int(i));
            else Call(c, "add_button_page_turn", kPage, label, 5);
        }
        Set(Value(obj::menu_obj), "page", kPage);
        // Element 1 is the highlighted row and element 0 the other index, which moving the
        // highlight must leave alone.
        Value selected = ksl::array_create(c, 0);
        selected[0] = other;
        selected[1] = row;
        Set(Value(obj::menu_obj), "selected", selected);
    }
    // One input pass with these verbs pressed.
    void Input(ksl::Frame& c, const std::vector<int>& verbs)
    {
        // A fresh array per pass releases the verbs of the case before.
        Value pressed = ksl::array_create(c, kVerbs, 0);
        for (int verb : verbs) pressed[verb] = 1;
        Set(Value(obj::input_obj), "pressed", pressed);
        // Selects the layout's input half; with false the same call draws.
        Set(Value(obj::menu_obj), "input_step", true);
        OnMenu(c, "standard_list_page_layout");
    }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* script = nullptr;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* list = nullptr;
    gametest::Recorder* prompt = nullptr;
};

// Several verbs in one pass show their order: with down and confirm on row 0 the highlight moves
// first, so row 1 is the one run and the sounds are "move|select". Confirm beats cancel, and up
// beats down.
TEST_F(StandardListPageTest, InputMovesConfirmsAndGoesBack)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* what;
            const char* entries;
            int parent, row;
            std::vector<int> verbs;
            int page;
            const char* selected;
            const char* sounds;
            const char* scripts;
        } cases[] = {
            {"up wraps to the last", "sss", 9, 0, {kUp}, kPage, "[ 7,2 ]", "move", ""},
            {"down wraps to the first", "sss", 9, 2, {kDown}, kPage, "[ 7,0 ]", "move", ""},
            {"one entry, up", "s", 9, 0, {kUp}, kPage, "[ 7,0 ]", "move", ""},
            {"one entry, down", "s", 9, 0, {kDown}, kPage, "[ 7,0 ]", "move", ""},
            {"up and down: up", "sss", 9, 1, {kUp, kDown}, kPage, "[ 7,0 ]", "move", ""},
            {"down and confirm: the row below", "sss", 9, 0, {kDown, kConfirm}, kPage, "[ 7,1 ]", "move|select", "1"},
            {"confirm and cancel: confirm", "sss", 9, 0, {kConfirm, kCancel}, kPage, "[ 7,0 ]", "select", "0"},
            {"cancel", "sss", 9, 2, {kCancel}, 9, "[ 0,0 ]", "back", ""},
            {"esc", "sss", 9, 2, {kEsc}, 9, "[ 0,0 ]", "back", ""},
            {"no parent", "sss", -4, 2, {kCancel}, kPage, "[ 7,2 ]", "back", ""},
            {"page turn", "st", 9, 1, {kConfirm}, 5, "[ 0,0 ]", "select", ""},
            {"empty, up", "", 9, 0, {kUp}, kPage, "[ 7,0 ]", "move", ""},
            {"empty, down", "", 9, 0, {kDown}, kPage, "[ 7,0 ]", "move", ""},
            {"empty, confirm", "", 9, 0, {kConfirm}, kPage, "[ 7,0 ]", "select", ""},
            {"empty, esc", "", 9, 0, {kEsc}, 9, "[ 0,0 ]", "back", ""},
            {"nothing pressed", "sss", 9, 1, {}, kPage, "[ 7,1 ]", "", ""},
        };
        for (const auto& k : cases) {
            // 7 as the other index tells an untouched selection from a reset one: "[ 7,0 ]" stayed
            // on the page, "[ 0,0 ]" turned to another page.
            Show(c, k.entries, k.parent, k.row, 7);
            Input(c, k.verbs);
            EXPECT_EQ(Get(Value(obj::menu_obj), "page").real(), k.page) << k.what;
            EXPECT_EQ(Get(Value(obj::menu_obj), "selected").str(), k.selected) << k.what;
            EXPECT_EQ(Calls(*sounds), k.sounds) << k.what;
            EXPECT_EQ(Calls(*script), k.scripts) << k.what;
        }
    });
}

// The list drawer gets the entries as stored: a script button as label, 1, function and argument,
// a page turn as label, 0 and page. 160 90 is the middle of the 320 by 180 screen.
TEST_F(StandardListPageTest, DrawingCallsTheMenuDrawers)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, "st", 9, 1);
        Set(Value(obj::menu_obj), "input_step", false);
        OnMenu(c, "standard_list_page_layout");
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(Calls(*list), "[ [ \"e0\",1,function harness_stub_1,0 ],[ \"e1\",0,5 ] ] 160 90");
        EXPECT_EQ(Calls(*prompt), "1 1|0 1");
        EXPECT_EQ(Calls(*sounds), "") << "drawing reads no input";
    });
}

}  // namespace
}  // namespace menutest
