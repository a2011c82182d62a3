// The menu object: what its creation sets and builds, the page script run for input and for
// drawing, a page changed during input drawn in the same frame, and its list released with it.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"
#include "tests/game/save/ProfileGame.h"

using ksl::Value;

KSL_VAR(menutest_name)
KSL_VAR(input_step)
KSL_VAR(page)

namespace {
std::vector<std::string> g_log;

constexpr const char* kBuilders[] = {
    "create_warning_menu", "create_title_menu", "create_pause_menu", "create_player_select_menu",
    "create_new_player_menu", "create_player_delete_menu", "create_player_edit_select_menu",
    "create_edit_name_menu", "create_confirm_delete_menu", "create_main_menu", "create_game_mode_menu",
    "create_music_select_menu", "create_stats_menu", "create_steam_leaderboard_menu", "create_credits_menu",
    "create_endgame_menu", "create_settings_menu", "create_color_editor_select_menu",
    "create_color_editor_template_menu", "create_color_editor_menu", "create_color_editor_confirmation_menu"};

// The menu object's variables as they stand.
std::string MenuState()
{
    std::string out;
    for (const char* name : {"t", "state", "input_step", "pages", "page", "selected", "remapping", "remap_backup",
                             "picked_player"})
        out += std::string(out.empty() ? "" : " ") + name + "=" +
               Value(ksl::MemberRef(int32_t(obj::menu_obj), Variable_GetSlotForName(name))).str();
    return out;
}

// The page scripts a frame runs, with the pass: the first turns to page 1 during input.
void LogPage(ksl::Frame& c, const char* name)
{
    g_log.push_back(std::string(name) + (bool(Value(c.self()[v::input_step])) ? " input" : " draw"));
}
}  // namespace

// A builder standing for the real one, bound to a struct holding its name; the first logs the
// menu object's variables as the builders find them.
KSL_SCRIPT(menutest_builder)
{
    if (g_log.empty()) g_log.push_back(MenuState());
    g_log.push_back(Value(c.self()[v::menutest_name]).str());
    return {};
}
KSL_STRUCT(menutest_named)

KSL_SCRIPT(menutest_page_a)
{
    LogPage(c, "a");
    if (bool(Value(c.self()[v::input_step]))) c.self()[v::page] = 1;
    return {};
}
KSL_SCRIPT(menutest_page_b)
{
    LogPage(c, "b");
    return {};
}

namespace menutest {
namespace {

class MenuObjectTest : public MenuGame {
protected:
    void SetUp() override
    {
        placeMenu = false;
        MenuGame::SetUp();
    }
};

TEST_F(MenuObjectTest, CreateSetsTheMenuStateThenRunsEveryBuilderInOrder)
{
    g_log.clear();
    Run(1, [&](ksl::Frame& c, int) {
        for (const char* name : kBuilders) {
            const Value named = menutest_named(c);
            ksl::variable_struct_set(c, named, "menutest_name", name);
            ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) =
                c.method(ksl_Script_menutest_builder, named.object());
        }
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
        std::vector<std::string> expected = {
            "t=0 state=1 input_step=1 pages=[  ] page=0 selected=[ 0,0 ] remapping=0 remap_backup=[  ] "
            "picked_player=undefined"};
        expected.insert(expected.end(), std::begin(kBuilders), std::end(kBuilders));
        EXPECT_EQ(g_log, expected);
        const Value list = Get(Value(obj::menu_obj), "remap_conflicts");
        EXPECT_TRUE(bool(ksl::ds_exists(c, list, 2))) << "a list";
        EXPECT_EQ(ksl::ds_list_size(c, list).i32(), 0);
    });
}

TEST_F(MenuObjectTest, TheBuildersThatExistFillEveryPage)
{
    Run(1, [&](ksl::Frame& c, int) {
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
        const Value pages = Menu("pages");
        ASSERT_EQ(ksl::array_length(c, pages).i32(), 27);
        for (int page = 0; page < 27; ++page) {
            const Value record = pages[page];
            ASSERT_TRUE(record.isArray()) << page;
            EXPECT_GE(ksl::array_length(c, record).i32(), 3) << page;
        }
        EXPECT_EQ(Value(Page(15)[1]).real(), 9) << "the settings page returns to the main menu";
        EXPECT_EQ(Menu("page_scroll").real(), 0);
    });
}

TEST_F(MenuObjectTest, InputThenDrawingEachFrameAPageChangeDrawnInTheSameFrame)
{
    g_log.clear();
    Run(3, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
            Call(c, "create_menu_page", 0, c.method(ksl_Script_menutest_page_a));
            Call(c, "create_menu_page", 1, c.method(ksl_Script_menutest_page_b));
            return;
        }
        g_log.push_back("end of frame " + std::to_string(frame));
    });
    // The hook runs in the End Step, between a frame's input and its drawing.
    ASSERT_GE(g_log.size(), 6u);
    g_log.resize(6);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a draw", "a input", "end of frame 2", "b draw", "b input",
                                               "end of frame 3"}));
}

TEST_F(MenuObjectTest, TheListGoesWithTheObject)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value before = ksl::ds_list_create(c);
        ksl::ds_list_destroy(c, before);
        Value list;
        for (int i = 0; i < 100; ++i) {
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::menu_obj);
            list = Get(Value(obj::menu_obj), "remap_conflicts");
            ksl::instance_destroy(c, obj::menu_obj);
            ASSERT_FALSE(bool(ksl::ds_exists(c, list, 2))) << i;
        }
        const Value after = ksl::ds_list_create(c);
        EXPECT_EQ(after.real(), before.real()) << "no list is left behind";
        ksl::ds_list_destroy(c, after);
    });
}

// The profile scripts that rebuild the profile pages and turn the page run on the menu object
// the stand-in builders made.
class MenuProfileTest : public savetest::ProfileTest {};

TEST_F(MenuProfileTest, ProfileScriptsRunOnTheBuiltMenu)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const char* name : {"swap_palette", "apply_palette", "check_impossible", "enable_impossible",
                                 "create_notification"})
            ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) = c.method(ksl_Script_profiletest_nothing);
        Set(Value(obj::game_obj), "profile_map", Call(c, "load_players"));
        Call(c, "load_settings");
        for (auto _ : ksl::With(c, obj::game_obj)) Call(c, "add_unlock_entries");

        OnMenu(c, "load_last_profile");
        const Value player = Get(Value(obj::game_obj), "current_player");
        OnMenu(c, "delete_player_data", player);
        EXPECT_EQ(Get(Value(obj::menu_obj), "page").real(), 3);
        EXPECT_EQ(ksl::array_length(c, Get(Value(obj::menu_obj), "pages")).i32(), 27);
    });
}

}  // namespace
}  // namespace menutest
