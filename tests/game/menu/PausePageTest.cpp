// The pause page run directly on the menu object: its four entries confirmed, the list stopping
// at both ends, the verbs' priorities, the pause verb resuming unless a control is being
// remapped or an entry has left the page in the same step, and the drawing calls.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"

using ksl::Value;

KSL_VAR(page)
KSL_VAR(go_to_settings)
KSL_VAR(quit_to_menu)

// An entry leaving the page for the game modes.
KSL_SCRIPT(pausetest_leave)
{
    ksl::at(Value(obj::menu_obj), v::page) = 10;
    return {};
}

namespace menutest {
namespace {

constexpr int kUp = 0, kDown = 1, kPause = 9, kConfirm = 10, kCancel = 11;
const char* const kScripts[] = {"unpause_gameplay", "go_to_settings", "restart_gameplay", "quit_to_menu"};

class PausePageTest : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        for (const char* name : kScripts) scripts.push_back(&Rebind(name));
        diamond = &Rebind("draw_menu_diamond");
        list = &Rebind("draw_menu_list");
        prompt = &Rebind("draw_menu_btn_prompt");
    }
    // Page 2 built with the labels' keys as their texts, shown on the row; `remapping` as given.
    void Show(ksl::Frame& c, int row, bool remapping = false)
    {
        const Value texts = Get(Value(obj::game_obj), "localized");
        for (const char* key : {"pausemenu_resume", "menu_settings", "pausemenu_restart", "pausemenu_end"}) Set(texts, key, key);
        OnMenu(c, "create_pause_menu");
        Set(Value(obj::menu_obj), "page", 2);
        Set(Value(obj::menu_obj), "remapping", remapping);
        Value selected = ksl::array_create(c, 0);
        selected[0] = 7;
        selected[1] = row;
        Set(Value(obj::menu_obj), "selected", selected);
    }
    void Input(ksl::Frame& c, const std::vector<int>& verbs)
    {
        Verbs(c, {}, verbs);
        Pass(c, "pause_page_layout", true);
    }
    // The scripts that ran, by name, in the order of the table.
    std::string Ran()
    {
        std::string out;
        for (size_t k = 0; k < scripts.size(); ++k)
            for (size_t n = scripts[k]->calls.size(); n > 0; --n) out += (out.empty() ? "" : ",") + std::string(kScripts[k]);
        for (gametest::Recorder* r : scripts) r->calls.clear();
        return out;
    }
    gametest::Recorder* sounds = nullptr;
    std::vector<gametest::Recorder*> scripts;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* list = nullptr;
    gametest::Recorder* prompt = nullptr;
};

TEST_F(PausePageTest, EntriesMovesAndThePauseVerb)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* what;
            int row;
            std::vector<int> verbs;
            bool remapping;
            const char* selected;
            const char* sounds;
            const char* ran;
        } cases[] = {
            {"resume", 0, {kConfirm}, false, "[ 7,0 ]", "select", "unpause_gameplay"},
            {"settings", 1, {kConfirm}, false, "[ 7,1 ]", "select", "go_to_settings"},
            {"restart", 2, {kConfirm}, false, "[ 7,2 ]", "select", "restart_gameplay"},
            {"end", 3, {kConfirm}, false, "[ 7,3 ]", "select", "quit_to_menu"},
            {"up on the first row stays", 0, {kUp}, false, "[ 7,0 ]", "move", ""},
            {"down on the last row stays", 3, {kDown}, false, "[ 7,3 ]", "move", ""},
            {"up", 2, {kUp}, false, "[ 7,1 ]", "move", ""},
            {"up and down: up", 2, {kUp, kDown}, false, "[ 7,1 ]", "move", ""},
            {"down and confirm: settings", 0, {kDown, kConfirm}, false, "[ 7,1 ]", "move|select", "go_to_settings"},
            {"cancel does nothing", 1, {kCancel}, false, "[ 7,1 ]", "", ""},
            {"pause resumes from any row", 2, {kPause}, false, "[ 7,2 ]", "", "unpause_gameplay"},
            {"not while remapping", 2, {kPause}, true, "[ 7,2 ]", "", ""},
        };
        for (const auto& k : cases) {
            Show(c, k.row, k.remapping);
            Input(c, k.verbs);
            EXPECT_EQ(Menu("selected").str(), k.selected) << k.what;
            EXPECT_EQ(Calls(*sounds), k.sounds) << k.what;
            EXPECT_EQ(Ran(), k.ran) << k.what;
        }
    });
}

// An entry that leaves the page (as the real ones do: end shows the game modes, settings the
// settings page) keeps the pause verb of the same step from resuming.
TEST_F(PausePageTest, AnEntryThatLeftThePageIsNotFollowedByAResume)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const ksl::Var* entry;
            int row;
        } entries[] = {{&v::go_to_settings, 1}, {&v::quit_to_menu, 3}};
        for (const auto& k : entries) {
            c.global()[*k.entry] = c.method(ksl_Script_pausetest_leave);
            Show(c, k.row);
            Input(c, {kConfirm, kPause});
            EXPECT_EQ(Menu("page").str(), "10") << k.row;
            EXPECT_EQ(Ran(), "") << k.row;
        }
    });
}

TEST_F(PausePageTest, DrawingCallsTheMenuDrawers)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 1);
        Pass(c, "pause_page_layout", false);
        EXPECT_EQ(Calls(*diamond), "1");
        ASSERT_EQ(list->calls.size(), 1u);
        EXPECT_EQ(list->calls[0].args, (std::vector<std::string>{List(2, 2).str(), "160", "90", "undefined"}));
        EXPECT_EQ(Calls(*prompt), "1 1");
        EXPECT_EQ(Calls(*sounds), "") << "drawing reads no input";
    });
}

TEST_F(PausePageTest, TheStartMenuBuilderBuildsNothing)
{
    Run(1, [&](ksl::Frame& c, int) {
        const std::string pages = Menu("pages").str();
        EXPECT_TRUE(OnMenu(c, "create_start_menu").isUndefined());
        EXPECT_EQ(Menu("pages").str(), pages);
    });
}

}  // namespace
}  // namespace menutest
