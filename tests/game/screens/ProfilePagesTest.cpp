// The profile pages as built from the profile list (none, five and six profiles, names that look
// like markup), the confirm-delete page before and after a pick, the pick actions and the
// rebuilding order; and the pick pages' script: moves stopping at the ends, confirm and back with
// their priorities and sounds, and its drawing calls.
#include <string>
#include <vector>

#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

// Calls the menu's builder and pick scripts on the menu object and compares the page arrays they
// leave, printed as text, with literal strings. The first fixture gives the controller a made-up
// profile list, whose order is the button order. The rebuild test swaps the real builders for one
// recording script that shares g_built with the test body. The second fixture builds its own small
// page over the real delete_player_page_layout, with recorders in place of the sounds, drawers and
// entry script.
KSL_VAR(screenstest_name)

namespace {
// Written from inside the run and read after it ends; a test using it must clear it first.
std::vector<std::string> g_built;
}  // namespace

// A builder standing for a real one, bound to a struct holding its name.
KSL_SCRIPT(screenstest_builder)
{
    // The bound struct is self here, so a single script body can report which builder's global was
    // called.
    g_built.push_back(Value(c.self()[v::screenstest_name]).str());
    return {};
}
KSL_STRUCT(screenstest_named)

namespace screenstest {
namespace {

constexpr int kSelect = 3, kDelete = 5, kEditSelect = 6, kConfirmDelete = 8;

class ProfilePagesTest : public ScreensGame {
protected:
    // The controller's profile list holding these names.
    void Profiles(ksl::Frame& c, const std::vector<std::string>& names)
    {
        const Value list = ksl::ds_list_create(c);
        for (const std::string& name : names) ksl::ds_list_add(c, list, name);
        const Value map = ksl::ds_map_create(c);
        ksl::ds_map_add_list(c, map, "player_list", list);
        Set(Value(obj::game_obj), "profile_map", map);
    }
};

// A button prints as label, kind, then its data: kind 0 turns to the page that follows, kind 1
// carries a script and its argument. For "[x]" the label becomes "[[x]" while the argument stays
// "[x]", so the script still gets the stored name. With no profiles only the new-player entry is
// offered, with five it stands beside edit and delete, and with six it is gone.
TEST_F(ProfilePagesTest, ThePagesListTheProfilesAsStoredAndLabelThemEscaped)
{
    const struct {
        std::vector<std::string> names;
        const char* select;
        const char* del;
        const char* edit;
    } cases[] = {
        {{}, "[new_player_spr] New player,0,4", "", ""},
        {{"ann", "[x]", "c", "d", "e"},
         "ann,1,function select_player,ann|[[x],1,function select_player,[x]|c,1,function select_player,c|"
         "d,1,function select_player,d|e,1,function select_player,e|[new_player_spr] New player,0,4|"
         "[edit_spr] Edit name,0,6|[trash_spr],0,5",
         "[trash_spr] ann,1,function select_delete_player,ann|[trash_spr] [[x],1,function select_delete_player,[x]|"
         "[trash_spr] c,1,function select_delete_player,c|[trash_spr] d,1,function select_delete_player,d|"
         "[trash_spr] e,1,function select_delete_player,e",
         "[edit_spr] ann,1,function select_edit_player,ann|[edit_spr] [[x],1,function select_edit_player,[x]|"
         "[edit_spr] c,1,function select_edit_player,c|[edit_spr] d,1,function select_edit_player,d|"
         "[edit_spr] e,1,function select_edit_player,e"},
        {{"a", "b", "c", "d", "e", "f"},
         "a,1,function select_player,a|b,1,function select_player,b|c,1,function select_player,c|"
         "d,1,function select_player,d|e,1,function select_player,e|f,1,function select_player,f|"
         "[edit_spr] Edit name,0,6|[trash_spr],0,5",
         nullptr, nullptr},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.names.size());
            Profiles(c, k.names);
            Show(c, 12, 3, 4);
            OnMenu(c, "refresh_profile_menus");
            EXPECT_EQ(Buttons(kSelect), k.select);
            // A null del leaves out both comparisons; the empty strings of the first case are
            // still compared and demand pages with no buttons.
            if (k.del) {
                EXPECT_EQ(Buttons(kDelete), k.del);
                EXPECT_EQ(Buttons(kEditSelect), k.edit);
            }
            EXPECT_EQ(Menu("page").real(), 12) << "no builder turns the page";
            EXPECT_EQ(Menu("selected").str(), "[ 3,4 ]");
            // Repeated after each rebuild, so a builder that adds to the page instead of replacing
            // it would show as a length above 4.
            for (int page : {kSelect, kDelete, kEditSelect, kConfirmDelete})
                EXPECT_EQ(ksl::array_length(c, Page(page)).i32(), 4) << page;
        }
        // The second field is the parent page: 3 for page 4, 6 for page 7. The refresh doesn't
        // rebuild these two, so they are as built before it.
        EXPECT_EQ(Page(4).str(), "[ function new_player_page_layout,3,[  ] ]");
        EXPECT_EQ(Page(7).str(), "[ function edit_player_page_layout,6,[  ],[  ] ]");
        EXPECT_EQ(Value(Page(kSelect)[0]).str(), "function standard_list_page_layout");
        EXPECT_EQ(Value(Page(kSelect)[1]).real(), 9);
        EXPECT_EQ(Value(Page(kDelete)[0]).str(), "function delete_player_page_layout");
        EXPECT_EQ(Value(Page(kEditSelect)[0]).str(), "function delete_player_page_layout");
        Show(c, 0, 0, 0);
    });
}

// Page 8 has to be rebuilt by the pick, because its label and script argument carry the name:
// empty after creation, "[b]" afterwards. The pick is kept in the menu's picked_player, while
// current_player, which names the loaded profile, must still be "ann".
TEST_F(ProfilePagesTest, TheConfirmPageNamesThePickedProfileWhichStaysOutOfTheController)
{
    Run(1, [&](ksl::Frame& c, int) {
        EXPECT_EQ(Buttons(kConfirmDelete), "Cancel,0,5|Delete profile: ,1,function delete_player_data,")
            << "as the menu object's creation builds it";
        Set(Value(obj::game_obj), "current_player", "ann");
        Show(c, kDelete, 2, 1);
        OnMenu(c, "select_delete_player", "[b]");
        EXPECT_EQ(Buttons(kConfirmDelete), "Cancel,0,5|Delete profile: [[b],1,function delete_player_data,[b]");
        EXPECT_EQ(Menu("page").real(), kConfirmDelete);
        EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
        EXPECT_EQ(Menu("picked_player").str(), "[b]");
        EXPECT_EQ(Get(Value(obj::game_obj), "current_player").str(), "ann");

        // Picked on the edit page: one keyboard, made or kept, starting from the name.
        for (int visit = 0; visit < 2; ++visit) {
            // The second visit finds the first one's keyboard still there and must keep the count
            // at 1 while the text changes from "bo" to "cy".
            Show(c, kEditSelect, 0, 2);
            OnMenu(c, "select_edit_player", visit ? "cy" : "bo");
            EXPECT_EQ(Menu("page").real(), 7);
            EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
            EXPECT_EQ(ksl::instance_number(c, obj::onscreen_keyboard_obj).i32(), 1);
            EXPECT_EQ(Get(Value(obj::onscreen_keyboard_obj), "str").str(), visit ? "cy" : "bo");
            EXPECT_EQ(Menu("picked_player").str(), visit ? "cy" : "bo");
        }
        EXPECT_EQ(Get(Value(obj::game_obj), "current_player").str(), "ann");
        ksl::instance_destroy(c, obj::onscreen_keyboard_obj);
        Show(c, 0, 0, 0);
    });
}

// Six globals are swapped but four names expected: create_new_player_menu and
// create_edit_name_menu are bound so that an unwanted call to them would show. Comparing whole
// vectors checks order, omissions and repeats at once.
TEST_F(ProfilePagesTest, RefreshingRebuildsTheListingPagesInOrder)
{
    g_built.clear();
    Run(1, [&](ksl::Frame& c, int) {
        for (const char* name : {"create_player_select_menu", "create_new_player_menu", "create_player_delete_menu",
                                 "create_player_edit_select_menu", "create_edit_name_menu", "create_confirm_delete_menu"}) {
            // Each name needs its own struct, because the method stays bound to it; one shared
            // struct would make every call report the last name.
            const Value named = screenstest_named(c);
            ksl::variable_struct_set(c, named, "screenstest_name", name);
            ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) =
                c.method(ksl_Script_screenstest_builder, named.object());
        }
        OnMenu(c, "refresh_profile_menus");
    });
    EXPECT_EQ(g_built, (std::vector<std::string>{"create_player_select_menu", "create_player_delete_menu",
                                                 "create_player_edit_select_menu", "create_confirm_delete_menu"}));
}

class PickPageTest : public ScreensGame {
protected:
    void SetUp() override
    {
        ScreensGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        script = &Rebind("screenstest_pick");
        diamond = &Rebind("draw_menu_diamond");
        list = &Rebind("draw_menu_list");
        prompt = &Rebind("draw_menu_btn_prompt");
    }
    // Page 5 with the parent and entries ('s' a script button passing its row, 't' a page turn
    // to page 4), shown with the row.
    void Pick(ksl::Frame& c, const std::string& entries, int parent, int row)
    {
        Call(c, "create_menu_page", kDelete, Global(c, "delete_player_page_layout"), parent);
        // Entry i gets the label "e" plus i, and 's' also passes i: "st" gives e0 calling the
        // script with 0, then e1 turning to page 4.
        for (size_t i = 0; i < entries.size(); ++i) {
            const Value label = "e" + std::to_string(i);
            if (entries[i] == 's')
                Call(c, "add_button_script", kDelete, label, Global(c, "screenstest_pick"), int(i));
            else Call(c, "add_button_page_turn", kDelete, label, 4);
        }
        // Column 7 is a marker: a move within the page keeps it, while a page change resets it to
        // 0.
        Show(c, kDelete, 7, row);
    }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* script = nullptr;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* list = nullptr;
    gametest::Recorder* prompt = nullptr;
};

// The cases fix the order within one input pass: move, then confirm, then back. From row 0, down
// with confirm reaches row 1 and passes 1 to the script. Confirm with cancel plays only "select"
// and stays on page 5. Up outranks down, and a move stopped at an end still plays "move". Parent
// -4, GameMaker's noone, leaves cancel and esc without effect or sound.
TEST_F(PickPageTest, MovesStopAtTheEndsConfirmWinsAndBackNeedsAParent)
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
            {"up on the first", "sss", 3, 0, {kUp}, kDelete, "[ 7,0 ]", "move", ""},
            {"down on the last", "sss", 3, 2, {kDown}, kDelete, "[ 7,2 ]", "move", ""},
            {"up", "sss", 3, 2, {kUp}, kDelete, "[ 7,1 ]", "move", ""},
            {"up and down: up", "sss", 3, 1, {kUp, kDown}, kDelete, "[ 7,0 ]", "move", ""},
            {"down and confirm: the row below", "sss", 3, 0, {kDown, kConfirm}, kDelete, "[ 7,1 ]", "move|select", "1"},
            {"confirm and cancel: confirm", "sss", 3, 1, {kConfirm, kCancel}, kDelete, "[ 7,1 ]", "select", "1"},
            {"page turn", "st", 3, 1, {kConfirm}, 4, "[ 0,0 ]", "select", ""},
            {"cancel", "sss", 3, 2, {kCancel}, 3, "[ 0,0 ]", "back", ""},
            {"esc", "sss", 3, 2, {kEsc}, 3, "[ 0,0 ]", "back", ""},
            {"no parent", "sss", -4, 2, {kCancel, kEsc}, kDelete, "[ 7,2 ]", "", ""},
            {"nothing pressed", "sss", 3, 1, {}, kDelete, "[ 7,1 ]", "", ""},
        };
        for (const auto& k : cases) {
            Pick(c, k.entries, k.parent, k.row);
            Input(c, k.verbs);
            EXPECT_EQ(Menu("page").real(), k.page) << k.what;
            EXPECT_EQ(Menu("selected").str(), k.selected) << k.what;
            EXPECT_EQ(Calls(*sounds), k.sounds) << k.what;
            EXPECT_EQ(Calls(*script), k.scripts) << k.what;
        }
        Show(c, 0, 0, 0);
    });
}

// Confirm and cancel are set as pressed while input_step is false, so a layout acting on them here
// would play a sound or leave page 5.
TEST_F(PickPageTest, DrawingCallsTheMenuDrawers)
{
    Run(1, [&](ksl::Frame& c, int) {
        Pick(c, "st", 3, 1);
        Verbs(c, {kConfirm, kCancel});
        Pass(c, false);
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(Calls(*list), "[ [ \"e0\",1,function harness_stub_1,0 ],[ \"e1\",0,4 ] ] 160 90");
        EXPECT_EQ(Calls(*prompt), "1 1|0 1");
        EXPECT_EQ(Calls(*sounds), "") << "drawing reads no input";
        EXPECT_EQ(Menu("page").real(), kDelete);
        Show(c, 0, 0, 0);
    });
}

}  // namespace
}  // namespace screenstest
