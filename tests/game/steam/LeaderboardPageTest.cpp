// The leaderboard page run on the menu object: its state object's defaults, the download
// requests, the pagination test, the input step over its edge cases and the drawing (recording
// stubs for the downloads, sounds, texts, sprites and drawing state).
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"
#include "tests/game/menu/TextLog.h"

using ksl::Value;
using Lines = std::vector<std::string>;

namespace menutest {
namespace {

constexpr int kPage = 14;
constexpr int kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kCancel = 11, kEsc = 13;
const std::string kColour0 = "1118481", kColour1 = "2236962", kColour2 = "3355443", kColour3 = "4473924";

// Runs the page with Steam replaced by recorders: a recorder's answer is what the page gets back
// from the call, so a test chooses whether Steam runs and which request id a download returns.
class LeaderboardPage : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        layout = "steam_leaderboards_layout";
        // A Steam object with no events of its own: the requests only keep their id in it.
        Substitute(obj::steam_obj, "leaderboardtest_plain_steam_obj");
        Place(obj::steam_obj);
        steam = &ReplaceBuiltin("steam_initialised");
        steam->answer = true;
        top = &ReplaceBuiltin("steam_download_scores");
        around = &ReplaceBuiltin("steam_download_scores_around_user");
        friends = &ReplaceBuiltin("steam_download_friends_scores");
        sounds = &Rebind("play_menu_sfx");
    }
    // Gives the object rather than one instance, so it still serves after Fresh has destroyed the
    // old instance and made a new one.
    Value State() const { return obj::steam_leaderboards_obj; }
    // A fresh state object on page 14.
    void Fresh(ksl::Frame& c)
    {
        // The old instance goes first, so that one state object at most is there and reads through
        // State() cannot meet a leftover.
        ksl::instance_destroy(c, obj::steam_leaderboards_obj);
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::steam_leaderboards_obj);
        Set(Value(obj::menu_obj), "page", kPage);
        Value selected = ksl::array_create(c, 2, 0);
        // A selection other than [ 0,0 ], so that the reset on leaving the page shows.
        selected[0] = 7;
        selected[1] = 8;
        Set(Value(obj::menu_obj), "selected", selected);
    }
    // The list as arrived: n entries ranked from first, the first one's name given or "p<rank>".
    void Arrived(ksl::Frame& c, int n, int first, const std::string& firstName = "")
    {
        // Needs a state object, as the list belongs to it. With n 3 and first 11 the entries are
        // ranked 11, 12 and 13 and score "100", "99" and "98".
        const Value list = Get(State(), "leaderboard_list");
        ksl::ds_list_clear(c, list);
        for (int i = 0; i < n; ++i) {
            Value entry = ksl::array_create(c, 3, 0);
            entry[0] = first + i;
            entry[1] = i == 0 && !firstName.empty() ? firstName : "p" + std::to_string(first + i);
            entry[2] = std::to_string(100 - i);
            ksl::ds_list_add(c, list, entry);
        }
        // Status 1 means arrived; the tables below also use 0 for pending, 2 for unavailable and 3
        // for wanted. A test that needs another status must set it after this call.
        Set(State(), "status", Value::Int64(1));
    }
    // Every download asked for, as "top|around|friends args".
    std::string Requests()
    {
        // Calls empties a recorder as it reads it, so each use tells only of the downloads since
        // the one before. The names come in this fixed order, not in the order of the requests.
        std::string out;
        for (const auto& [name, r] : {std::pair{"top", top}, {"around", around}, {"friends", friends}}) {
            const std::string calls = Calls(*r);
            if (!calls.empty()) out += (out.empty() ? "" : " ") + std::string(name) + " " + calls;
        }
        return out;
    }
    gametest::Recorder* steam = nullptr;
    gametest::Recorder* top = nullptr;
    gametest::Recorder* around = nullptr;
    gametest::Recorder* friends = nullptr;
    gametest::Recorder* sounds = nullptr;
};

TEST_F(LeaderboardPage, TheStateObjectStartsOnTheFirstBoardAndThePageReturnsToTheMainMenu)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const bool impossible : {false, true}) {
            for (const bool running : {true, false}) {
                SCOPED_TRACE(std::string(impossible ? "impossible" : "no impossible") + (running ? ", Steam" : ""));
                // The flag and the Steam answer are set before Fresh, because the new object takes
                // its boards and its first status from them.
                Set(Value(obj::game_obj), "impossible", impossible);
                steam->answer = running;
                Fresh(c);
                const Value s = State();
                // With Steam running the first page is wanted (3); without it the board is
                // unavailable (2) from the start.
                EXPECT_EQ(Get(s, "status").real(), running ? 3 : 2);
                // The two impossible boards come last, so indices 0 to 4 mean the same board in
                // both lists.
                const int boards = impossible ? 7 : 5;
                EXPECT_EQ(Get(s, "board_names").str(),
                          impossible ? "[ \"Marathon\",\"Endless\",\"Intense\",\"Rush\",\"Marathon Speedrun\",\"Impossible\","
                                       "\"Impossible Speedrun\" ]"
                                     : "[ \"Marathon\",\"Endless\",\"Intense\",\"Rush\",\"Marathon Speedrun\" ]");
                EXPECT_EQ(Get(s, "board_display_names").length(), boards);
                EXPECT_EQ(Get(s, "board_names_len").real(), boards);
                EXPECT_EQ(Get(s, "filter_names").str(), "[ \"Top scores\",\"Around me\",\"Friends\" ]");
                EXPECT_EQ(Get(s, "filter_names_len").real(), 3);
                // The bar holds three items, filter 0, board 1 and list 2, and the focus starts on
                // the board.
                for (const auto& [name, value] : {std::pair{"selected", 1}, {"selected_board", 0}, {"selected_filter", 0},
                                                  {"scroll", 0}, {"menu_len", 3}})
                    EXPECT_EQ(Get(s, name).real(), value) << name;
                EXPECT_EQ(ksl::ds_list_size(c, Get(s, "leaderboard_list")).real(), 0);
            }
        }
        // The list's handle is read while the object still lives; after the destroy it could no
        // longer be asked for.
        const Value list = Get(State(), "leaderboard_list");
        ksl::instance_destroy(c, obj::steam_leaderboards_obj);
        EXPECT_FALSE(bool(ksl::ds_exists(c, list, 2))) << "the list goes with the object";
        Call(c, "create_steam_leaderboard_menu");
        const Value page = Page(kPage);
        // Compares the functions behind the two methods rather than the method values themselves.
        EXPECT_EQ(ksl::method_get_index(c, Value(page[0])).real(),
                  ksl::method_get_index(c, ksl::variable_global_get(c, "steam_leaderboards_layout")).real());
        EXPECT_EQ(Value(page[1]).real(), 9);
        // Lengths cannot be negative, so a sum of zero means both item arrays are empty.
        EXPECT_EQ(ksl::array_length(c, Value(page[2])).real() + ksl::array_length(c, Value(page[3])).real(), 0);
    });
}

TEST_F(LeaderboardPage, WithoutTheInstancesLayerBothPassesStopWithTheRunnersError)
{
    std::vector<std::string> errors;
    Run(1, [&](ksl::Frame& c, int) {
        // The menu object on a layer of its own, so that it outlives "Instances".
        ksl::layer_add_instance(c, ksl::layer_create(c, 50, "Menus"), ksl::instance_find(c, obj::menu_obj, 0));
        ksl::layer_destroy(c, "Instances");
        Set(Value(obj::menu_obj), "page", kPage);
        // Each pass has a Try of its own, so the error of the input pass does not keep the drawing
        // pass from running. Both need the state object and try to make it on the missing layer,
        // which gives the same message twice.
        for (const bool input : {true, false})
            ksl::Try(
                c, [&] { Pass(c, input); }, [&](const Value& e) { errors.push_back(Get(e, "message").str()); });
    });
    const std::string error = "instance_create_layer :: specified layer \"Instances\" does not exist";
    EXPECT_EQ(errors, (std::vector<std::string>{error, error}));
}

TEST_F(LeaderboardPage, RequestsAskForThePageOfTheChosenBoardAndFilter)
{
    // Top scores count from 1 in tens: page 3 asks for 3 * 10 + 1 = 31 to 40, and a page below 0
    // asks for the first. Around the player the range is relative and may go below 0: page -1 asks
    // for -10 to -1. Friends take no range. An unknown filter asks for nothing, so score_get keeps
    // the 5 set before the call.
    const struct {
        const char* what;
        int filter, scroll, board;
        double answer;
        const char* requests;
        double scoreGet;
    } cases[] = {
        {"top scores, first page", 0, 0, 0, 11, "top Marathon 1 10", 11},
        {"top scores, page 3", 0, 3, 3, 12, "top Rush 31 40", 12},
        {"top scores, before the first", 0, -2, 0, 13, "top Marathon 1 10", 13},
        {"around me", 1, 0, 1, 14, "around Endless 0 9", 14},
        {"around me, before", 1, -1, 4, 15, "around Marathon Speedrun -10 -1", 15},
        {"friends, whatever the page", 2, 5, 2, 16, "friends Intense", 16},
        {"refused", 0, 0, 0, -1, "top Marathon 1 10", -1},
        {"no such filter", 7, 0, 0, 17, "", 5},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Fresh(c);
            // The same answer for all three, as the request column already tells which one was
            // called; the id returned must end up in score_get, even the -1 of a refusal.
            for (auto* r : {top, around, friends}) r->answer = k.answer;
            Set(Value(obj::steam_obj), "score_get", 5);
            Set(State(), "selected_filter", k.filter);
            Set(State(), "scroll", k.scroll);
            Set(State(), "selected_board", k.board);
            Call(c, "steam_get_scores");
            EXPECT_EQ(Requests(), k.requests);
            EXPECT_EQ(Get(Value(obj::steam_obj), "score_get").real(), k.scoreGet);
            // The status is pending after the call in each case, the refused request and the
            // unknown filter included.
            EXPECT_EQ(Get(State(), "status").real(), 0);
        }
        // The player's own entry: the mode's board, the relaxed mode keeping the one chosen.
        const struct {
            // The range 0 0 is the player's entry alone. It is asked around the player although
            // the filter of a fresh object is top scores. The board before differs from the one
            // expected for modes 4 and 0, so the change shows; mode 3 keeps board 2.
            int mode, boardBefore;
            const char* requests;
            int board;
        } mine[] = {{4, 0, "around Rush 0 0", 3}, {3, 2, "around Intense 0 0", 2}, {0, 4, "around Marathon 0 0", 0}};
        for (const auto& k : mine) {
            SCOPED_TRACE("mode " + std::to_string(k.mode));
            Fresh(c);
            Set(Value(obj::game_obj), "game_mode", k.mode);
            Set(State(), "selected_board", k.boardBefore);
            Call(c, "steam_get_my_score");
            EXPECT_EQ(Requests(), k.requests);
            EXPECT_EQ(Get(State(), "selected_board").real(), k.board);
            EXPECT_EQ(Get(State(), "status").real(), 0);
        }
    });
}

TEST_F(LeaderboardPage, PaginationFollowsWhatArrived)
{
    // The answer is a pair: a page before, a page after. Both are 0 unless the status is 1. Ten
    // entries mean there may be a page after, fewer mean there is none. An empty page at scroll 1
    // still has one before it, so the player can get back, while an empty first page has neither.
    const struct {
        const char* what;
        int status, entries, first, scroll;
        const char* more;
    } cases[] = {
        {"pending", 0, 10, 1, 0, "[ 0,0 ]"},
        {"unavailable", 2, 10, 11, 1, "[ 0,0 ]"},
        {"wanted", 3, 10, 11, 1, "[ 0,0 ]"},
        {"an empty board", 1, 0, 1, 0, "[ 0,0 ]"},
        {"past the end", 1, 0, 1, 1, "[ 1,0 ]"},
        {"the first full page", 1, 10, 1, 0, "[ 0,1 ]"},
        {"a short later page", 1, 3, 11, 1, "[ 1,0 ]"},
        {"a full later page", 1, 10, 11, 1, "[ 1,1 ]"},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Fresh(c);
            Arrived(c, k.entries, k.first);
            // Written after Arrived, which sets 1. The ten entries stay in the list, so the first
            // three cases show that the status alone rules paging out.
            Set(State(), "status", Value::Int64(k.status));
            Set(State(), "scroll", k.scroll);
            const Value more = Call(c, "check_leaderboard_pagination");
            EXPECT_EQ(more.str(), k.more);
        }
    });
}

TEST_F(LeaderboardPage, InputChangesTheChoiceOrPageAndAsksAgainInTheSameStep)
{
    // Choices wrap round: filter 0 goes up to 2, the last board goes down to 0, and the focus goes
    // from 0 left to 2. A new filter or board starts at scroll 0 and is asked for at once, which
    // leaves status 0. Moving the focus asks for nothing and keeps status 1. On the list, up and
    // down turn pages and stay silent where there is none. Of several verbs one acts, in the order
    // up, down, left, right.
    const struct {
        const char* what;
        // The last board depends on the first flag: down from 6 wraps with the impossible boards,
        // down from 4 without them.
        bool impossible, running;
        int focus, filter, board, scroll, entries, first;
        std::vector<int> verbs;
        // Afterwards: focus, filter, board, scroll, status; sounds; downloads asked for.
        int focusAfter, filterAfter, boardAfter, scrollAfter, status;
        const char* sounds;
        const char* requests;
    } cases[] = {
        {"up on the filter from the first", false, true, 0, 0, 2, 1, 10, 1, {kUp}, 0, 2, 2, 0, 0, "move", "friends Intense"},
        {"down on the board from the last", true, true, 1, 1, 6, 1, 10, 1, {kDown}, 1, 1, 0, 0, 0, "move",
         "around Marathon 0 9"},
        {"down on the last lasting board", false, true, 1, 0, 4, 0, 10, 1, {kDown}, 1, 0, 0, 0, 0, "move",
         "top Marathon 1 10"},
        {"left from the filter", false, true, 0, 0, 0, 0, 10, 1, {kLeft}, 2, 0, 0, 0, 1, "move", ""},
        {"right from the list", false, true, 2, 0, 0, 0, 10, 1, {kRight}, 0, 0, 0, 0, 1, "move", ""},
        {"up on the list at rank 1", false, true, 2, 0, 0, 0, 10, 1, {kUp}, 2, 0, 0, 0, 1, "", ""},
        {"down on a full page", false, true, 2, 0, 0, 0, 10, 1, {kDown}, 2, 0, 0, 1, 0, "move", "top Marathon 11 20"},
        {"down on a short page", false, true, 2, 0, 0, 1, 3, 11, {kDown}, 2, 0, 0, 1, 1, "", ""},
        {"up on a later page", false, true, 2, 0, 0, 1, 3, 11, {kUp}, 2, 0, 0, 0, 0, "move", "top Marathon 1 10"},
        {"up before down", false, true, 1, 0, 2, 0, 10, 1, {kDown, kUp}, 1, 0, 1, 0, 0, "move", "top Endless 1 10"},
        {"down before left", false, true, 1, 0, 2, 0, 10, 1, {kLeft, kDown}, 1, 0, 3, 0, 0, "move", "top Rush 1 10"},
        {"left before right", false, true, 1, 0, 2, 0, 10, 1, {kRight, kLeft}, 0, 0, 2, 0, 1, "move", ""},
        {"Steam off", false, false, 1, 0, 0, 0, 10, 1, {kDown}, 1, 0, 1, 0, 2, "move", ""},
        {"nothing pressed", false, true, 1, 0, 0, 0, 10, 1, {}, 1, 0, 0, 0, 1, "", ""},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Set(Value(obj::game_obj), "impossible", k.impossible);
            steam->answer = k.running;
            // Comes after the flag and the answer, which the new object reads, and before Arrived,
            // which needs its list. With Steam off, Arrived still sets status 1, so the 2 expected
            // there comes from the input step.
            Fresh(c);
            Arrived(c, k.entries, k.first);
            for (const auto& [name, value] : {std::pair{"selected", k.focus}, {"selected_filter", k.filter},
                                              {"selected_board", k.board}, {"scroll", k.scroll}})
                Set(State(), name, value);
            Input(c, k.verbs);
            const Value s = State();
            EXPECT_EQ(Get(s, "selected").real(), k.focusAfter);
            EXPECT_EQ(Get(s, "selected_filter").real(), k.filterAfter);
            EXPECT_EQ(Get(s, "selected_board").real(), k.boardAfter);
            EXPECT_EQ(Get(s, "scroll").real(), k.scrollAfter);
            EXPECT_EQ(Get(s, "status").real(), k.status);
            EXPECT_EQ(Calls(*sounds), k.sounds);
            EXPECT_EQ(Requests(), k.requests);
            // None of these verbs may leave the page, whatever they change in it.
            EXPECT_EQ(Menu("page").real(), kPage);
        }
    });
}

TEST_F(LeaderboardPage, TheBackVerbsLeaveAndTheNextVisitStartsAfresh)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (const int verb : {kCancel, kEsc}) {
            SCOPED_TRACE(verb);
            Fresh(c);
            // A board other than the first, so that the next visit can be seen to start at 0
            // again.
            Set(State(), "selected_board", 3);
            Input(c, {verb});
            EXPECT_EQ(ksl::instance_number(c, obj::steam_leaderboards_obj).real(), 0);
            EXPECT_EQ(Calls(*sounds), "back");
            EXPECT_EQ(Menu("page").real(), 9);
            EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
            // Thrown away, so that a request from this loop cannot be taken for the one the next
            // visit makes.
            Requests();
        }
        // The next visit makes a new object and asks for its first page at once.
        Set(Value(obj::menu_obj), "page", kPage);
        top->answer = 3;
        // No verb is pressed: one input step makes the object, finds its page wanted and sends the
        // request, so the status is already 0 below.
        Input(c, {});
        EXPECT_EQ(Get(State(), "selected_board").real(), 0);
        EXPECT_EQ(Get(State(), "status").real(), 0);
        EXPECT_EQ(Requests(), "top Marathon 1 10");
    });
}

// Adds recorders for the drawing calls to the page's fixture. Sprites, colours and texts are
// compared as the exact calls made, so a change in drawing order fails these tests as well as a
// change in position.
class LeaderboardDrawing : public LeaderboardPage {
protected:
    void SetUp() override
    {
        LeaderboardPage::SetUp();
        sprites = &ReplaceBuiltin("draw_sprite_ext");
        colours = &ReplaceBuiltin("draw_set_colour");
        halign = &ReplaceBuiltin("draw_set_halign");
        fonts = &ReplaceBuiltin("draw_set_font");
        viewX = &ReplaceBuiltin("camera_get_view_x");
        viewWidth = &ReplaceBuiltin("camera_get_view_width");
        prompts = &Rebind("draw_menu_btn_prompt");
        // A view that starts at 4 and is 300 wide: the bar's two strips must show these numbers as
        // their x and width.
        viewX->answer = 4;
        viewWidth->answer = 300;
    }
    // The drawing pass with the state given, the bar's font 42.
    void Draw(ksl::Frame& c)
    {
        Value fontList = ksl::array_create(c, 3, 0);
        // The bar takes its font from index 2 of this list; the bar test looks for the 42.
        fontList[2] = 42;
        Set(Value(obj::game_obj), "font", fontList);
        // Emptied just before the pass, so that what the tests read afterwards comes from this one
        // drawing. The tests read the sprite calls in place, which does not empty them.
        TextLog().clear();
        Calls(*sprites);
        Calls(*colours);
        Pass(c, false);
    }
    gametest::Recorder* sprites = nullptr;
    gametest::Recorder* colours = nullptr;
    gametest::Recorder* halign = nullptr;
    gametest::Recorder* fonts = nullptr;
    gametest::Recorder* viewX = nullptr;
    gametest::Recorder* viewWidth = nullptr;
    gametest::Recorder* prompts = nullptr;
};

// The title is drawn whatever the status. Pending and unavailable add one centred message, and
// only status 1 draws rows.
TEST_F(LeaderboardDrawing, TheStatusChoosesTheTextOrTheRows)
{
    const std::string title = "Top scores - Marathon";
    const struct {
        const char* what;
        int status, entries;
        // Compared as a whole list, so the order of the calls counts. Rows are 10 apart (56, 66,
        // 76), each with rank and name from x 16 and the score aligned to end at 304. The failure
        // text's blend has a colour and no alpha.
        Lines texts;
        int bands;
    } cases[] = {
        {"wanted: the title only", 3, 0,
         {title + ".blend(" + kColour3 + ", 1)", title + ".align(1)", title + ".draw(160, 43)"}, 0},
        {"pending", 0, 0,
         {title + ".blend(" + kColour3 + ", 1)", title + ".align(1)", title + ".draw(160, 43)",
          "[superfont_small]Loading.blend(" + kColour2 + ", 1)", "[superfont_small]Loading.align(1)",
          "[superfont_small]Loading.draw(160, 96)"},
         0},
        {"unavailable: no alpha given", 2, 0,
         {title + ".blend(" + kColour3 + ", 1)", title + ".align(1)", title + ".draw(160, 43)",
          "[superfont_small]Failed.blend(" + kColour2 + ")", "[superfont_small]Failed.align(1)",
          "[superfont_small]Failed.draw(160, 96)"},
         0},
        {"three rows", 1, 3,
         {title + ".blend(" + kColour3 + ", 1)", title + ".align(1)", title + ".draw(160, 43)",
          "[superfont_small]1. p1.blend(" + kColour2 + ", 1)", "[superfont_small]1. p1.draw(16, 56)",
          "[superfont_small]100.align(2)", "[superfont_small]100.blend(" + kColour2 + ", 1)",
          "[superfont_small]100.draw(304, 56)", "[superfont_small]2. p2.blend(" + kColour2 + ", 1)",
          "[superfont_small]2. p2.draw(16, 66)", "[superfont_small]99.align(2)",
          "[superfont_small]99.blend(" + kColour2 + ", 1)", "[superfont_small]99.draw(304, 66)",
          "[superfont_small]3. p3.blend(" + kColour2 + ", 1)", "[superfont_small]3. p3.draw(16, 76)",
          "[superfont_small]98.align(2)", "[superfont_small]98.blend(" + kColour2 + ", 1)",
          "[superfont_small]98.draw(304, 76)"},
         1},
    };
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        // The two messages are given here, so the expected lines do not hang on the game's own
        // wording.
        const Value texts = Get(Value(obj::game_obj), "localized");
        Set(texts, "steam_loading", "Loading");
        Set(texts, "steam_connection_failed", "Failed");
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Fresh(c);
            Arrived(c, k.entries, 1);
            // After Arrived, which would otherwise leave status 1 in all cases.
            Set(State(), "status", Value::Int64(k.status));
            Draw(c);
            EXPECT_EQ(TextLog(), k.texts);
            int bands = 0;
            // A band is known by its sixth argument, a height of 10; the bar's strips, drawn with
            // the same sprite, have 42 and 40. Three rows give one band, behind the second.
            for (const gametest::RecordedCall& call : sprites->calls) bands += call.args.at(5) == "10";
            EXPECT_EQ(bands, k.bands);
            EXPECT_EQ(Calls(*prompts), "0 1") << "the back prompt whatever the status";
        }
    });
}

TEST_F(LeaderboardDrawing, TwelveRowsShowTenWithBandsOnEverySecondAndNamesAsText)
{
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        Fresh(c);
        // Two entries more than a page shows, the first with brackets in its name.
        Arrived(c, 12, 1, "[c_red]Eve[");
        Draw(c);
        int rows = 0;
        // Only the rank and name texts are drawn at x 16, one for each row, so counting them
        // counts the rows.
        for (const std::string& note : TextLog()) rows += note.find(".draw(16, ") != std::string::npos;
        EXPECT_EQ(rows, 10);
        // Notes 0 to 2 are the title's three calls, so 3 is the first row's. Each "[" of the name
        // is doubled to be drawn as a character, while the font tag in front stays markup.
        EXPECT_EQ(TextLog().at(3), "[superfont_small]1. [[c_red]Eve[[.blend(" + kColour2 + ", 1)");
        Lines bands;
        for (const gametest::RecordedCall& call : sprites->calls)
            if (call.args.at(5) == "10") bands.push_back(call.args.at(3));
        // The second row's text is at 56 + 10 = 66 and its band at 69; the next bands follow 20
        // apart.
        EXPECT_EQ(bands, (Lines{"69", "89", "109", "129", "149"})) << "y + 3 of the 2nd, 4th, ... rows";
        // The first sprite of the pass is a band, so the bands are drawn before the bar.
        EXPECT_EQ(sprites->calls.at(0).args,
                  (std::vector<std::string>{"27", "0", "14", "69", "292", "10", "0", kColour1, "0.50"}));
    });
}

TEST_F(LeaderboardDrawing, TheBarShowsTheFocusedItemBetweenItsArrows)
{
    const std::string icons = std::to_string(spr::leaderboard_icons_spr);
    // The items sit at x 112, 160 and 208. The filter's frame is 2 + filter and the board's 5 +
    // board, so filter 2 gives 4 and board 6 gives 11; the list has frame 1. Frame 0 is the arrow,
    // drawn upright and then flipped by a height of -1, before the focused item's icon, which
    // takes colour 3. On the list an arrow has colour 2 when there is a page that way and colour 0
    // when there is none.
    const struct {
        const char* what;
        int focus, filter, board, entries;
        Lines calls;
    } cases[] = {
        {"the board focused", 1, 2, 6, 0,
         {icons + " 4 112 20 1 1 0 " + kColour2 + " 1", icons + " 0 160 20 1 1 0 " + kColour2 + " 1",
          icons + " 0 160 20 1 -1 0 " + kColour2 + " 1", icons + " 11 160 20 1 1 0 " + kColour3 + " 1",
          icons + " 1 208 20 1 1 0 " + kColour2 + " 1"}},
        {"the list focused on a first full page", 2, 0, 0, 10,
         {icons + " 2 112 20 1 1 0 " + kColour2 + " 1", icons + " 5 160 20 1 1 0 " + kColour2 + " 1",
          icons + " 0 208 20 1 1 0 " + kColour0 + " 1", icons + " 0 208 20 1 -1 0 " + kColour2 + " 1",
          icons + " 1 208 20 1 1 0 " + kColour3 + " 1"}},
        {"the list focused, a short page", 2, 1, 0, 3,
         {icons + " 3 112 20 1 1 0 " + kColour2 + " 1", icons + " 5 160 20 1 1 0 " + kColour2 + " 1",
          icons + " 0 208 20 1 1 0 " + kColour0 + " 1", icons + " 0 208 20 1 -1 0 " + kColour0 + " 1",
          icons + " 1 208 20 1 1 0 " + kColour3 + " 1"}},
    };
    Run(1, [&](ksl::Frame& c, int) {
        RecordTexts(c);
        // Needed for the first case, as board 6 exists only with the impossible boards.
        Set(Value(obj::game_obj), "impossible", true);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            Fresh(c);
            Arrived(c, k.entries, 1);
            for (const auto& [name, value] :
                 {std::pair{"selected", k.focus}, {"selected_filter", k.filter}, {"selected_board", k.board}})
                Set(State(), name, value);
            // Without entries the page is only wanted, so no rows are drawn and the board case
            // shows the bar alone.
            Set(State(), "status", Value::Int64(k.entries > 0 ? 1 : 3));
            Draw(c);
            Lines calls;
            for (const gametest::RecordedCall& call : sprites->calls) {
                std::string line;
                for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
                // Sprite 27 serves both the row bands and the bar, so the bands are left out by
                // their height of 10 and the strips kept.
                if (call.args.at(0) == "27") {
                    if (call.args.at(5) != "10") calls.push_back(line);
                    continue;
                }
                calls.push_back(line);
            }
            // The strip 42 high is drawn first at half alpha, then the one 40 high over it at full
            // alpha, which leaves 2 of the first showing below.
            const Lines bar = {"27 0 4 0 300 42 0 " + kColour0 + " 0.50", "27 0 4 0 300 40 0 " + kColour1 + " 1"};
            Lines want = bar;
            want.insert(want.end(), k.calls.begin(), k.calls.end());
            EXPECT_EQ(calls, want);
            EXPECT_EQ(Calls(*fonts), "42");
            EXPECT_EQ(Calls(*halign), "1|1") << "the page's, then the bar's";
            // Calls joins the recorded calls with "|", so the text after the last one is the final
            // colour. With a single call rfind gives npos, and npos + 1 is 0, which takes the
            // whole string.
            const std::string set = Calls(*colours);
            EXPECT_EQ(set.substr(set.rfind('|') + 1), "16777215") << "white at the end";
        }
    });
}

}  // namespace
}  // namespace menutest
