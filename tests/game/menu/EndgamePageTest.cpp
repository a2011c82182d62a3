// The end-of-game page run on the menu object: its four entries, the leaderboard object it makes
// and asks once, the row stopping at both ends, confirm destroying the leaderboard objects before
// the entry runs, and the drawing of the results, the player's board entry and the divider
// (recording stubs for the texts, sprites, font sizes and drawers).
#include <string>
#include <vector>

#include "runner/Function/Function_Registry.h"
#include "tests/game/menu/MenuGame.h"
#include "tests/game/menu/TextLog.h"

using ksl::Value;
using Lines = std::vector<std::string>;

namespace {
// The entries' scripts: each notes its name, its arguments and how many leaderboard objects
// were left when it ran.
Lines g_entries;
// The boards are counted while the entry runs, so the note proves the order: "quit 1 (0 boards)"
// is the quit script called with 1 after the leaderboard objects were destroyed.
void NoteEntry(ksl::Frame& c, const char* name)
{
    std::string note = name;
    for (int i = 0; i < c.argc(); ++i) note += " " + c.arg(i).str();
    g_entries.push_back(note + " (" + ksl::instance_number(c, obj::steam_leaderboards_obj).str() + " boards)");
}

// Font 102 is 8 pixels high, every other 12.
constexpr int kSmallFont = 102, kLargeFont = 100;
// Has the signature of a built-in, so ReplacedBuiltin can put it in place of font_get_size. A call
// without arguments reads as font -1 and gets 12.
void FontSizes(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double font = argc > 0 ? ksl::Value::Copy(args[0]).real() : -1;
    // The slot's old value is freed before it is overwritten, and Release hands the new one over
    // so that the temporary does not free it as well.
    RValue_Free(result);
    *result = ksl::Value(font == kSmallFont ? 8 : 12).Release();
}
// A built-in's routine replaced for a scope.
class ReplacedBuiltin {
public:
    // Function_Replace returns the routine it displaced, which the destructor puts back. Two
    // replacements of one name must therefore end in reverse order. The name is kept as a pointer
    // and has to outlive the object, as a literal does.
    ReplacedBuiltin(const char* name, BuiltinRoutine routine) : m_name(name), m_saved(Function_Replace(name, routine)) {}
    ~ReplacedBuiltin() { Function_Replace(m_name, m_saved); }
    // A copy would put the saved routine back a second time, perhaps over a later replacement.
    ReplacedBuiltin(const ReplacedBuiltin&) = delete;
    ReplacedBuiltin& operator=(const ReplacedBuiltin&) = delete;

private:
    const char* m_name;
    BuiltinRoutine m_saved;
};
}  // namespace

// Show puts this script and the two below under the global names that the page's entries call, so
// confirming an entry leaves a note and neither restarts nor leaves anything.
KSL_SCRIPT(endtest_restart)
{
    NoteEntry(c, "restart");
    return {};
}
KSL_SCRIPT(endtest_settings)
{
    NoteEntry(c, "settings");
    return {};
}
KSL_SCRIPT(endtest_quit)
{
    NoteEntry(c, "quit");
    return {};
}

namespace menutest {
namespace {

constexpr int kPage = 22;
constexpr int kUp = 0, kDown = 1, kConfirm = 10, kCancel = 11, kEsc = 13;
// The light controller's palette again, 0x111111 times k + 1: 2236962 is 0x222222.
const std::string kColour1 = "2236962", kColour2 = "3355443", kColour3 = "4473924";

// Each test calls Show for a fresh page without leaderboard objects, then runs Input with verbs or
// Pass for the drawing. Every recorder is set up before the page is built.
class EndgamePage : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        // Input and Pass are called without a layout name in these tests, so the layout is given
        // once here.
        layout = "endgame_page_layout";
        sounds = &Rebind("play_menu_sfx");
        request = &Rebind("steam_get_my_score");
        diamond = &Rebind("draw_menu_diamond");
        list = &Rebind("draw_menu_list");
        prompts = &Rebind("draw_menu_btn_prompt");
        steam = &ReplaceBuiltin("steam_initialised");
        sprites = &ReplaceBuiltin("draw_sprite_ext");
    }
    // The texts the page and the leaderboard object read; page 22 built again with the entries'
    // scripts noting their runs, row given.
    void Show(ksl::Frame& c, int row)
    {
        const Value texts = Get(Value(obj::game_obj), "localized");
        for (const auto& [key, text] :
             {std::pair{"pausemenu_restart", "Restart"}, {"menu_settings", "Settings"},
              {"endmenu_change_track", "Change track"}, {"endmenu_back_to_menu", "Back to menu"},
              {"endgame_score", "Score"}, {"endgame_high_score", "Best"}, {"steam_loading", "Loading"},
              {"steam_connection_failed", "No connection"}, {"mode_marathon", "Marathon"}, {"mode_endless", "Endless"},
              {"mode_intense", "Intense"}, {"mode_rush", "Rush"}, {"leaderboard_name_marathon_speedrun", "Speed"}})
            Set(texts, key, text);
        // Replaced before the page is built, because an entry keeps the script value it was given
        // when it was added.
        SetScript(c, "restart_gameplay", ksl_Script_endtest_restart);
        SetScript(c, "go_to_settings", ksl_Script_endtest_settings);
        SetScript(c, "quit_to_menu", ksl_Script_endtest_quit);
        Call(c, "create_endgame_menu");
        // Objects left by an earlier case would hide whether the page makes its own, and would
        // spoil the counts.
        ksl::instance_destroy(c, obj::steam_leaderboards_obj);
        Set(Value(obj::menu_obj), "page", kPage);
        Value selected = ksl::array_create(c, 2, 0);
        // Element 1 is the row the page reads and moves.
        selected[1] = row;
        Set(Value(obj::menu_obj), "selected", selected);
        g_entries.clear();
    }
    static void SetScript(ksl::Frame& c, const char* global, ScriptRoutine routine)
    {
        ksl::variable_global_set(c, global, c.method(routine));
    }
    int Boards(ksl::Frame& c) const { return ksl::instance_number(c, obj::steam_leaderboards_obj).i32(); }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* request = nullptr;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* list = nullptr;
    gametest::Recorder* prompts = nullptr;
    gametest::Recorder* steam = nullptr;
    gametest::Recorder* sprites = nullptr;
};

TEST_F(EndgamePage, FourEntriesWithTheirLabelsAndNoWayBack)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 0);
        const Value page = Page(kPage);
        // Element 1 of a page is where back leads, 9 for the credits; -4 means no page.
        EXPECT_EQ(Value(page[1]).real(), -4);
        const Value buttons = page[2];
        // The loop reads four entries, so a different count ends the test here.
        ASSERT_EQ(ksl::array_length(c, buttons).real(), 4);
        const char* labels[] = {"Restart", "Settings", "Change track", "Back to menu"};
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(Value(Value(buttons[row])[0]).str(), labels[row]);
            EXPECT_EQ(Value(Value(buttons[row])[1]).real(), 1) << "a script entry";
        }
    });
}

TEST_F(EndgamePage, RowsStopAtTheEndsAndConfirmRunsTheEntryAfterTheBoardsAreGone)
{
    // A move plays its sound even where the row cannot change, and up wins over down. With down
    // and confirm in one pass the move comes first, so settings on row 1 runs and not restart on
    // row 0. Change track and back to menu share the quit script and differ only in the argument
    // 1.
    const struct {
        const char* what;
        int row;
        std::vector<int> verbs;
        int rowAfter;
        const char* sounds;
        Lines entries;
    } cases[] = {
        {"up on the first row", 0, {kUp}, 0, "move", {}},
        {"down on the last row", 3, {kDown}, 3, "move", {}},
        {"up and down: up", 2, {kUp, kDown}, 1, "move", {}},
        {"down and confirm: settings", 0, {kDown, kConfirm}, 1, "move|select", {"settings (0 boards)"}},
        {"restart", 0, {kConfirm}, 0, "select", {"restart (0 boards)"}},
        {"change track", 2, {kConfirm}, 2, "select", {"quit 1 (0 boards)"}},
        {"back to menu", 3, {kConfirm}, 3, "select", {"quit (0 boards)"}},
        {"cancel does nothing", 1, {kCancel}, 1, "", {}},
        {"esc does nothing", 1, {kEsc}, 1, "", {}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Show(c, k.row);
            // A second board object: confirm destroys every one.
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_leaderboards_obj);
            ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_leaderboards_obj);
            // One input pass handles both the move and the confirm.
            Input(c, k.verbs);
            EXPECT_EQ(Value(Value(Menu("selected"))[1]).real(), k.rowAfter);
            EXPECT_EQ(Calls(*sounds), k.sounds);
            EXPECT_EQ(g_entries, k.entries);
            // Two objects left also shows that the page adds none of its own while one exists.
            EXPECT_EQ(Boards(c), k.entries.empty() ? 2 : 0);
        }
    });
}

TEST_F(EndgamePage, ABoardObjectIsMadeAndAskedOnceWhileSteamRuns)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const bool running : {true, false}) {
            SCOPED_TRACE(running ? "Steam running" : "no Steam");
            // Set before the page first runs, because the object it makes takes its status from
            // whether Steam is running.
            steam->answer = running;
            Show(c, 0);
            ASSERT_EQ(Boards(c), 0);
            // No verb is needed: the input pass makes the missing object by itself.
            Input(c, {});
            ASSERT_EQ(Boards(c), 1) << "made by the page";
            const Value board = obj::steam_leaderboards_obj;
            EXPECT_EQ(ksl::layer_get_name(c, Get(board, "layer")).str(), "Instances");
            // Status 0 is a request under way and 2 is unavailable; 1 is an answer that has
            // arrived and 3 is not asked yet.
            EXPECT_EQ(Get(board, "status").real(), running ? 0 : 2);
            EXPECT_EQ(request->calls.size(), running ? 1u : 0u);
            // A created object already at 2 without Steam; set back to 3 it is asked again.
            Set(board, "status", Value::Int64(3));
            Input(c, {});
            // The pass before this one asks and puts the status back to 0, so this one must not
            // ask again: two requests in all, one from the creation and one from the reset.
            Input(c, {});
            EXPECT_EQ(Get(board, "status").real(), running ? 0 : 2);
            EXPECT_EQ(request->calls.size(), running ? 2u : 0u) << "one request per not-asked state";
            // The second round, without Steam, has to count from zero.
            request->calls.clear();
        }
    });
}

TEST_F(EndgamePage, DrawsTheResultsTheBoardEntryAndTheDivider)
{
    // The best score is 1234, so a score of 1234 counts as a new best and turns all four result
    // lines to colour 3, while 999 leaves them at colour 2. An answer without an entry and a board
    // not asked yet both draw an empty line. A "[" in a name or score is doubled, so "[x]" is
    // shown as written and not taken for markup.
    const struct {
        const char* what;
        int score, status, boardIndex;
        Lines entry;
        std::string colour, line, board;
    } cases[] = {
        {"a new best, pending", 1234, 0, 0, {}, kColour3, "Loading", "marathon"},
        {"below the best, arrived", 999, 1, 3, {"1", "ann", "1,234"}, kColour2, "1. ann    1,234", "rush"},
        {"arrived empty", 1234, 1, 0, {}, kColour3, "", "marathon"},
        {"unavailable", 1234, 2, 0, {}, kColour3, "No connection", "marathon"},
        {"not asked", 1234, 3, 0, {}, kColour3, "", "marathon"},
        {"a name holding markup", 1234, 1, 0, {"1", "[x]", "[9]"}, kColour3, "1. [[x]    [[9]", "marathon"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        // Lasts until the end of this lambda. With the sizes fixed, the expected y positions do
        // not depend on the fonts loaded.
        const ReplacedBuiltin sizes("font_get_size", FontSizes);
        Value fonts = ksl::array_create(c, 3, 0);
        fonts[0] = kLargeFont;
        fonts[2] = kSmallFont;
        const Value game = obj::game_obj;
        Set(game, "font", fonts);
        const Value bests = ksl::ds_list_create(c);
        // The first value of the list is the one drawn as the best, "1,234" in every case.
        ksl::ds_list_add(c, bests, 1234, 800);
        const Value scores = ksl::ds_map_create(c);
        // Adding the list and the map this way marks them as nested, so they are destroyed
        // together with the map that holds them.
        ksl::ds_map_add_list(c, scores, "marathon", bests);
        ksl::ds_map_add_map(c, Get(game, "player_data"), "high_scores", scores);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            // Element 2 of the game's stats is the score the page shows.
            Value stats = Get(game, "game_stats");
            stats[2] = k.score;
            Set(game, "game_stats", stats);
            Show(c, 0);
            // Made after Show, which destroys every leaderboard object, and before the pass, so
            // that the page uses this one.
            const Value board = ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_leaderboards_obj);
            // Set after the creation, which chooses a status of its own.
            Set(board, "status", Value::Int64(k.status));
            Set(board, "selected_board", k.boardIndex);
            // Without an entry the new object's list stays empty, which is the "arrived empty"
            // case when the status is 1.
            if (!k.entry.empty()) {
                Value entry = ksl::array_create(c, 3, 0);
                entry[0] = std::stoi(k.entry[0]);
                entry[1] = k.entry[1];
                entry[2] = k.entry[2];
                ksl::ds_list_add(c, Get(board, "leaderboard_list"), entry);
            }
            TextLog().clear();
            // Read only to empty the recorder, so that the divider is the one sprite call left to
            // compare.
            Calls(*sprites);
            Pass(c, false);
            const std::string score = k.score == 1234 ? "1,234" : "999";
            // Each result text is blended and then drawn. The board's name and its line are also
            // aligned first, and keep colour 2 whether or not the score is a new best.
            EXPECT_EQ(TextLog(), (Lines{
                                     "[superfont_small]Score.blend(" + k.colour + ", 1)",
                                     "[superfont_small]Score.draw(192, 50)",
                                     "[thin_numbers_spr]" + score + ".blend(" + k.colour + ", 1)",
                                     "[thin_numbers_spr]" + score + ".draw(192, 64)",
                                     "[superfont_small]Best.blend(" + k.colour + ", 1)",
                                     "[superfont_small]Best.draw(192, 79)",
                                     "[thin_numbers_spr]1,234.blend(" + k.colour + ", 1)",
                                     "[thin_numbers_spr]1,234.draw(192, 93)",
                                     "[superfont_small]" + k.board + ".align(1)",
                                     "[superfont_small]" + k.board + ".blend(" + kColour2 + ")",
                                     "[superfont_small]" + k.board + ".draw(160, 119)",
                                     "[superfont_small]" + k.line + ".align(1)",
                                     "[superfont_small]" + k.line + ".blend(" + kColour2 + ")",
                                     "[superfont_small]" + k.line + ".draw(160, 129)",
                                 }));
            // The divider starts at x 80 and is stretched to 160, so its middle is x 160, where
            // the board's lines are centred. Its y of 113 lies between the best score at 93 and
            // the board's name at 119.
            EXPECT_EQ(Calls(*sprites), "27 0 80 113 160 1 0 " + kColour1 + " 1");
            EXPECT_EQ(Calls(*diamond), "1");
            const std::string listCall = Calls(*list);
            // The first argument prints as the whole array of entries, so the comparison starts at
            // its last closing bracket: x 128, y 76 and an undefined third value.
            EXPECT_EQ(listCall.substr(listCall.rfind("] ")), "] 128 76 undefined");
            // Kind 1 is the OK prompt. It is the only one, as the page has no way back.
            EXPECT_EQ(Calls(*prompts), "1 1");
        }
    });
}

TEST_F(EndgamePage, WhenNoBoardObjectCanBeMadeThePageDoesNothingMore)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 0);
        // The recorder creates nothing, and Show has left no leaderboard object, so the page finds
        // none and cannot make one.
        ReplaceBuiltin("instance_create_layer");
        Input(c, {kDown, kConfirm});
        Pass(c, false);
        // Down and confirm were both given, yet the row has not moved and no entry has run: the
        // page stops before it looks at the verbs. The drawing pass stops as early, before the
        // diamond.
        EXPECT_EQ(Value(Value(Menu("selected"))[1]).real(), 0);
        EXPECT_EQ(Calls(*sounds), "");
        EXPECT_TRUE(g_entries.empty());
        EXPECT_EQ(Calls(*diamond), "");
        EXPECT_EQ(Calls(*prompts), "");
    });
}

}  // namespace
}  // namespace menutest
