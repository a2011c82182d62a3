// The main menu run directly on the menu object: each entry confirmed (its page, its script, the
// community page's address), the movement round the list and the verbs' priorities, going back
// to the title, the profile entry's name escaped, and the drawing calls.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"

using ksl::Value;

namespace menutest {
namespace {

// Runs the main menu's layout on the menu object and checks where each entry and verb leads. Show
// builds the list for a profile and places the highlight, then a pass either reads verbs or draws.
// The scripts and the built-in that entries start are replaced by recorders, so confirming an
// entry has no outside effect; Ran turns their records into one string. Together with the page,
// the selection and the sounds, that string tells an entry that opens a page from one that runs a
// script.
constexpr int kUp = 0, kDown = 1, kConfirm = 10, kCancel = 11, kEsc = 13;

class MainMenuPageTest : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        // Ran pairs these recorders with its own list of names by index, so the two lists must
        // keep the same order.
        for (const char* name : {"go_to_settings", "start_color_editor", "quit_game"}) scripts.push_back(&Rebind(name));
        url = &ReplaceBuiltin("url_open_ext");
        diamond = &Rebind("draw_menu_diamond");
        list = &Rebind("draw_main_menu_list");
        prompt = &Rebind("draw_menu_btn_prompt");
    }
    // Page 9 built for the profile with the labels' keys as their texts, shown on the row.
    void Show(ksl::Frame& c, int row, const char* player = "P1")
    {
        const Value texts = Get(Value(obj::game_obj), "localized");
        for (const char* key : {"mainmenu_start", "menu_settings", "menu_color_editor", "mainmenu_scores_stats",
                                "mainmenu_leaderboards", "menu_credits", "menu_discord", "menu_quit_game"})
            Set(texts, key, key);
        // Must be set before the menu is built, because the last entry's label is made from the
        // player's name.
        Set(Value(obj::game_obj), "current_player", player);
        OnMenu(c, "create_main_menu");
        Set(Value(obj::menu_obj), "page", 9);
        Value selected = ksl::array_create(c, 0);
        // A marker beside the row: it survives while the menu stays on the page, and a change of
        // page resets the selection to "[ 0,0 ]".
        selected[0] = 7;
        selected[1] = row;
        Set(Value(obj::menu_obj), "selected", selected);
    }
    void Input(ksl::Frame& c, const std::vector<int>& verbs)
    {
        Verbs(c, {}, verbs);
        // The final true asks for the input pass; the drawing test passes false.
        Pass(c, "mainmenu_page_layout", true);
    }
    // Which scripts ran: the stubs' names with their arguments, then the built-in's.
    std::string Ran()
    {
        const char* names[] = {"go_to_settings", "start_color_editor", "quit_game"};
        std::string out;
        for (size_t k = 0; k < scripts.size(); ++k)
            if (!scripts[k]->calls.empty()) out += names[k] + std::string("(") + Calls(*scripts[k]) + ")";
        if (!url->calls.empty()) out += "url_open_ext(" + Calls(*url) + ")";
        return out;
    }
    // These point at recorders handed out by reference from Rebind and ReplaceBuiltin, so the
    // fixture does not own them.
    gametest::Recorder* sounds = nullptr;
    std::vector<gametest::Recorder*> scripts;
    gametest::Recorder* url = nullptr;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* list = nullptr;
    gametest::Recorder* prompt = nullptr;
};

// An entry either opens another page, which resets the selection, or stays on page 9 with its row
// kept and runs one script. The select sound is expected in both cases.
TEST_F(MainMenuPageTest, EveryEntryConfirmed)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* label;
            int page;
            const char* selected;
            const char* ran;
        } rows[] = {
            {"mainmenu_start", 10, "[ 0,0 ]", ""},
            {"menu_settings", 9, "[ 7,1 ]", "go_to_settings()"},
            {"menu_color_editor", 9, "[ 7,2 ]", "start_color_editor()"},
            {"mainmenu_scores_stats", 13, "[ 0,0 ]", ""},
            {"mainmenu_leaderboards", 14, "[ 0,0 ]", ""},
            {"menu_credits", 12, "[ 0,0 ]", ""},
            {"menu_discord", 9, "[ 7,6 ]", "url_open_ext(https://prismvale.example/community _blank)"},
            {"menu_quit_game", 9, "[ 7,7 ]", "quit_game()"},
            {"P1", 3, "[ 0,0 ]", ""},
        };
        Show(c, 0);
        // The loop indexes the real list by the table's rows, so a differing length has to stop
        // the test first.
        ASSERT_EQ(ksl::array_length(c, List(9, 2)).real(), double(std::size(rows)));
        EXPECT_EQ(Page(9)[1].str(), "1") << "back to the title";
        for (int row = 0; row < int(std::size(rows)); ++row) {
            // The previous confirm may have left page 9, so the menu is built and highlighted
            // again for this row.
            Show(c, row);
            EXPECT_EQ(Value(List(9, 2)[row])[0].str(), rows[row].label) << row;
            Input(c, {kConfirm});
            EXPECT_EQ(Menu("page").real(), rows[row].page) << row;
            EXPECT_EQ(Menu("selected").str(), rows[row].selected) << row;
            EXPECT_EQ(Ran(), rows[row].ran) << row;
            EXPECT_EQ(Calls(*sounds), "select") << row;
        }
    });
}

// The nine entries wrap at both ends: up from row 0 gives 8, and down from 8 gives 0. A move is
// applied before confirm, so down and confirm from row 0 run the settings entry in row 1. Up wins
// over down, and confirm over cancel.
TEST_F(MainMenuPageTest, MovesRoundTheListAndGoesBack)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* what;
            int row;
            std::vector<int> verbs;
            int page;
            const char* selected;
            const char* sounds;
            const char* ran;
        } cases[] = {
            {"up from the first", 0, {kUp}, 9, "[ 7,8 ]", "move", ""},
            {"down from the last", 8, {kDown}, 9, "[ 7,0 ]", "move", ""},
            {"up and down: up", 3, {kUp, kDown}, 9, "[ 7,2 ]", "move", ""},
            {"down and confirm: the next entry", 0, {kDown, kConfirm}, 9, "[ 7,1 ]", "move|select", "go_to_settings()"},
            {"confirm and cancel: confirm", 7, {kConfirm, kCancel}, 9, "[ 7,7 ]", "select", "quit_game()"},
            {"cancel", 4, {kCancel}, 1, "[ 0,0 ]", "back", ""},
            {"esc", 4, {kEsc}, 1, "[ 0,0 ]", "back", ""},
        };
        for (const auto& k : cases) {
            Show(c, k.row);
            Input(c, k.verbs);
            EXPECT_EQ(Menu("page").real(), k.page) << k.what;
            EXPECT_EQ(Menu("selected").str(), k.selected) << k.what;
            EXPECT_EQ(Calls(*sounds), k.sounds) << k.what;
            EXPECT_EQ(Ran(), k.ran) << k.what;
        }
    });
}

TEST_F(MainMenuPageTest, TheProfileEntryShowsTheNameAsTyped)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 0, "[red]bo");
        // The opening bracket is doubled so that the name is shown as typed and not read as a
        // formatting tag. The 3 at the end is the page this entry opens.
        EXPECT_EQ(Value(List(9, 2)[8]).str(), "[ \"[[red]bo\",0,3 ]");
    });
}

TEST_F(MainMenuPageTest, DrawingCallsTheMenuDrawers)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 2);
        Pass(c, "mainmenu_page_layout", false);
        EXPECT_EQ(Calls(*diamond), "1");
        ASSERT_EQ(list->calls.size(), 1u);
        // Compared argument by argument, because the list's own text may contain the spaces that
        // Calls uses to join arguments.
        EXPECT_EQ(list->calls[0].args, (std::vector<std::string>{List(9, 2).str(), "160", "90", "undefined"}));
        EXPECT_EQ(Calls(*prompt), "1 1|0 1");
        EXPECT_EQ(Calls(*sounds), "") << "drawing reads no input";
    });
}

}  // namespace
}  // namespace menutest
