// The menus through the runner: keys pressed frame by frame, read by the input object, moving
// through a standard list page of the menu object made as the title state makes it; two runs
// see the same.
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/game/menu/MenuGame.h"

using ksl::Value;

KSL_VAR(menutest_script)
KSL_VAR(standard_list_page_layout)
KSL_VAR(create_menu_page)
KSL_VAR(add_button_script)
KSL_VAR(add_button_page_turn)
KSL_VAR(page)

// Makes the menu object as the title state does, then shows a page 3 of two script buttons and
// a page turn to the main menu.
KSL_OBJECT_EVENT(menutest_starter, Create, 0)
{
    if (!ksl::instance_exists(c, obj::menu_obj)) ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
    const Value script = c.global()[v::menutest_script];
    ksl::call(c, c.global()[v::create_menu_page], 3, Value(c.global()[v::standard_list_page_layout]), 9);
    ksl::call(c, c.global()[v::add_button_script], 3, "one", script, "first");
    ksl::call(c, c.global()[v::add_button_script], 3, "two", script, "second");
    ksl::call(c, c.global()[v::add_button_page_turn], 3, "main", 9);
    ksl::at(Value(obj::menu_obj), v::page) = 3;
}

namespace menutest {
namespace {

constexpr int kUpArrow = 38, kDownArrow = 40, kX = 88;


class MenuRunTest : public MenuGame {
protected:
    void SetUp() override
    {
        placeMenu = false;
        MenuGame::SetUp();
        Place(AddObject("menutest_starter"));
    }
    // Each frame's page, selection, scripts called and sounds played.
    std::vector<std::string> Play()
    {
        gametest::Recorder& script = Rebind("menutest_script");
        gametest::Recorder& sounds = Rebind("play_menu_sfx");
        // The backdrop, the list's markers and the prompts' boxes draw game sprites, which the small
        // data file lacks, and the list's font is not the light controller's.
        for (const char* drawer : {"draw_menu_diamond", "draw_menu_list", "draw_main_menu_list", "draw_text_bg"}) Rebind(drawer);
        // The key that goes down at the end of each frame, read in the next; 0 for none.
        const int keys[] = {kDownArrow, 0, kX, 0, kDownArrow, 0, kX, 0, kUpArrow, 0};
        std::vector<std::string> seen;
        int held = 0;
        Run(10, [&](ksl::Frame&, int frame) {
            std::string line = Get(Value(obj::menu_obj), "page").str() + " " + Get(Value(obj::menu_obj), "selected").str();
            for (const gametest::RecordedCall& call : script.calls) line += " script " + call.args[0];
            for (const gametest::RecordedCall& call : sounds.calls) line += " " + call.args[0];
            script.calls.clear();
            sounds.calls.clear();
            seen.push_back(line);
            if (held) IO_KeyUp(held);
            held = keys[frame - 1];
            if (held) IO_KeyDown(held, false);
        });
        if (held) IO_KeyUp(held);
        return seen;
    }
};

// Up on the main menu's page at the end: its own page script reads the input now, wrapping to its
// last entry.
const std::vector<std::string> kExpected = {
    "3 [ 0,0 ]",
    "3 [ 0,1 ] move",
    "3 [ 0,1 ]",
    "3 [ 0,1 ] script second select",
    "3 [ 0,1 ]",
    "3 [ 0,2 ] move",
    "3 [ 0,2 ]",
    "9 [ 0,0 ] select",
    "9 [ 0,0 ]",
    "9 [ 0,8 ] move",
};

// Two runs, each a test of its own, see the same frames.
TEST_F(MenuRunTest, KeysMoveThroughTheListFrameByFrame) { EXPECT_EQ(Play(), kExpected); }
TEST_F(MenuRunTest, ASecondRunSeesTheSameFrames) { EXPECT_EQ(Play(), kExpected); }

}  // namespace
}  // namespace menutest
