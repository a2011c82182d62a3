// The statistics page over rows of every kind (the statistics object standing in with a fixture):
// made at the first pass, rows placed and drawn by kind inside the screen, scrolling held at both
// ends at any frame rate, and leaving once with the settings saved.
#include <string>
#include <utility>
#include <vector>

#include "tests/game/screens/ScreensGame.h"

using ksl::Value;

KSL_VAR(stat)

namespace {
// Read by the Create event below and set only by the last test. SetUp and TearDown both put it
// back to false, so a refusal cannot reach another test.
bool g_refuse = false;
}  // namespace

// Thirteen rows: a heading, a section, two scores (the first the current profile's, its name
// looking like markup), a value, a blank, a kind of no name, then values v7 to v12. Refused: the
// instance goes at once.
KSL_OBJECT_EVENT(screenstest_stats_obj, Create, 0)
{
    if (g_refuse) {
        ksl::instance_destroy(c);
        return;
    }
    const std::vector<std::vector<Value>> rows = {
        {1, "Marathon"}, {0, "Scores"}, {4, "1,200", "[x]", true}, {4, "900", "bo", false}, {2, "42"}, {3, ""}, {7, "odd"}};
    Value stat = ksl::array_create(c, 0);
    int i = 0;
    for (const std::vector<Value>& row : rows) {
        Value r = ksl::array_create(c, 0);
        for (size_t k = 0; k < row.size(); ++k) r[int(k)] = row[k];
        stat[i++] = r;
    }
    // The table above fills indices 0 to 6, so i enters here at 7 and the loop adds "v7" to "v12",
    // all of kind 2.
    for (; i < 13; ++i) {
        Value r = ksl::array_create(c, 0);
        r[0] = 2;
        r[1] = "v" + std::to_string(i);
        stat[i] = r;
    }
    c.self()[v::stat] = stat;
}

namespace screenstest {
namespace {

constexpr int kStats = 13;
// Kept as decimal text because the recorders and the text log give their arguments as strings.
const std::string kColour[] = {"1118481", "2236962", "3355443", "4473924", "5592405"};

class StatisticsPageTest : public ScreensGame {
protected:
    void SetUp() override
    {
        ScreensGame::SetUp();
        g_refuse = false;
        Substitute(obj::stats_obj, "screenstest_stats_obj");
        sounds = &Rebind("play_menu_sfx");
        diamond = &Rebind("draw_menu_diamond");
        prompt = &Rebind("draw_menu_btn_prompt");
        saves = &Rebind("save_settings");
        halign = &ReplaceBuiltin("draw_set_halign");
        colour = &ReplaceBuiltin("draw_set_colour");
    }
    void TearDown() override
    {
        g_refuse = false;
        ScreensGame::TearDown();
    }
    // Puts the menu on the statistics page at the given scroll. BindText also empties the text
    // log, so texts drawn under an earlier scroll do not count in the next check.
    void Stats(ksl::Frame& c, double scroll)
    {
        BindText(c);
        Show(c, kStats, 0, 0);
        Set(Value(obj::menu_obj), "page_scroll", scroll);
    }
    gametest::Recorder *sounds = nullptr, *diamond = nullptr, *prompt = nullptr, *saves = nullptr, *halign = nullptr,
                       *colour = nullptr;
};

TEST_F(StatisticsPageTest, RowsAreDrawnByKindWhileTheyShow)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The 9 is the parent page, the one the leaving test ends on; both item lists are empty.
        EXPECT_EQ(Page(kStats).str(), "[ function stats_page_layout,9,[  ],[  ] ]");
        Stats(c, 40);
        EXPECT_FALSE(bool(ksl::instance_exists(c, obj::stats_obj)));
        Verbs(c, {});
        Pass(c, false);
        EXPECT_EQ(ksl::instance_number(c, obj::stats_obj).i32(), 1) << "made at the first pass";
        EXPECT_EQ(Calls(*diamond), "1");
        EXPECT_EQ(Calls(*halign), "1");
        EXPECT_EQ(Calls(*prompt), "0 1");
        EXPECT_EQ(Calls(*colour), "16777215");
        // Row i at 16 i + 28 − 40: the first partly above the top, the last at the bottom edge.
        const std::string c2 = kColour[2], c3 = kColour[3], c4 = kColour[4];
        // Row 0 falls at 0 + 28 - 40 = -12, row 11 at 176 + 28 - 40 = 164, and row 12 would be at
        // 180 and is not drawn. A score row makes two texts around x 160: the name from 162 and
        // the number ending at 158, brighter in palette index for the current profile (4 against
        // 2). The name "[x]" has its bracket doubled to stay text. The blank and the unknown kind
        // are drawn like a value.
        for (const auto& [text, calls] : std::vector<std::pair<std::string, std::string>>{
                 {"[superfont_small]Marathon", "align(1) blend(" + c3 + ", 1) draw(160, -12)"},
                 {"Scores", "align(1) blend(" + c2 + ", 1) draw(160, 4)"},
                 {"[[x]", "align(0) blend(" + c3 + ", 1) draw(162, 20)"},
                 {"[thin_numbers_spr]1,200", "align(2) blend(" + c4 + ", 1) draw(158, 20)"},
                 {"bo", "align(0) blend(" + c3 + ", 1) draw(162, 36)"},
                 {"[thin_numbers_spr]900", "align(2) blend(" + c2 + ", 1) draw(158, 36)"},
                 {"[thin_numbers_spr]42", "align(1) blend(" + c2 + ", 1) draw(160, 52)"},
                 {"[thin_numbers_spr]", "align(1) blend(" + c2 + ", 1) draw(160, 68)"},
                 {"[thin_numbers_spr]odd", "align(1) blend(" + c2 + ", 1) draw(160, 84)"},
                 {"[thin_numbers_spr]v11", "align(1) blend(" + c2 + ", 1) draw(160, 164)"},
                 {"[thin_numbers_spr]v12", ""},
             })
            EXPECT_EQ(TextCalls(text), calls) << text;

        // Four further down, row 0 would be at -16 and drops out, while row 12 comes to 192 + 28 -
        // 44 = 176 and is drawn.
        Stats(c, 44);
        Pass(c, false);
        EXPECT_EQ(TextCalls("[superfont_small]Marathon"), "") << "wholly above the top";
        EXPECT_EQ(TextCalls("[thin_numbers_spr]v12"), "align(1) blend(" + c2 + ", 1) draw(160, 176)");
        Show(c, 0, 0, 0);
    });
}

TEST_F(StatisticsPageTest, ScrollingStopsAtBothEndsAtAnyFrameRate)
{
    // A held verb moves the page by 120 a second: 2 at 1/60 s, 4 at 1/30 s. The range is 0 to 118,
    // so 117 + 2 stops at 118 and 1 - 2 stops at 0. With both verbs held, up wins: 10 becomes 8.
    const struct {
        double scroll;
        std::vector<int> held;
        double delta;
        double expected;
    } cases[] = {
        {0, {kDown}, 1 / 60.0, 2},   {0, {kDown}, 1 / 30.0, 4}, {117, {kDown}, 1 / 60.0, 118},
        {118, {kDown}, 1 / 60.0, 118}, {1, {kUp}, 1 / 60.0, 0}, {10, {kUp, kDown}, 1 / 60.0, 8},
        {10, {}, 1 / 60.0, 10},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            Stats(c, k.scroll);
            Set(Value(obj::game_obj), "delta_t", k.delta);
            Input(c, {}, k.held);
            EXPECT_DOUBLE_EQ(Menu("page_scroll").real(), k.expected) << k.scroll;
        }
        // Asked once after the whole table: neither moving nor stopping at an end plays a sound.
        EXPECT_EQ(Calls(*sounds), "");
        Show(c, 0, 0, 0);
    });
}

TEST_F(StatisticsPageTest, LeavingDropsTheRowsSavesAndTurnsToTheMainMenuOnce)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The third case presses both verbs in one step and must still give one save and one
        // sound.
        for (const std::vector<int>& verbs : {std::vector<int>{kCancel}, {kEsc}, {kCancel, kEsc}}) {
            Stats(c, 30);
            // Shown again with another selection, so that its return to [ 0,0 ] can be seen, as
            // the scroll's from 30 to 0.
            Show(c, kStats, 2, 3);
            Input(c, verbs);
            EXPECT_FALSE(bool(ksl::instance_exists(c, obj::stats_obj)));
            EXPECT_EQ(saves->calls.size(), 1u);
            // Emptied by hand because the check reads the number of calls directly; without this
            // the second case would count two saves.
            saves->calls.clear();
            EXPECT_EQ(Calls(*sounds), "back");
            EXPECT_EQ(Menu("page").real(), 9);
            EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
            EXPECT_EQ(Menu("page_scroll").real(), 0);
        }
        // Without a parent only the rows go and the settings are saved.
        Call(c, "create_menu_page", kStats, Global(c, "stats_page_layout"));
        Stats(c, 30);
        Input(c, {kEsc});
        EXPECT_FALSE(bool(ksl::instance_exists(c, obj::stats_obj)));
        EXPECT_EQ(saves->calls.size(), 1u);
        EXPECT_EQ(Calls(*sounds), "");
        // The page, the scroll of 30 and the silence all differ from the case with a parent, where
        // the page turns to 9, the scroll goes to 0 and "back" plays.
        EXPECT_EQ(Menu("page").real(), kStats);
        EXPECT_EQ(Menu("page_scroll").real(), 30);
        Show(c, 0, 0, 0);
    });
}

TEST_F(StatisticsPageTest, WithoutTheRowsThePageDoesNothing)
{
    // Set before the run, so the instance the page makes destroys itself in its Create event and
    // the page goes on without one.
    g_refuse = true;
    Run(1, [&](ksl::Frame& c, int) {
        Stats(c, 30);
        // Cancel pressed and down held together: without the rows neither may act, so the page and
        // the scroll stay.
        Input(c, {kCancel}, {kDown});
        Pass(c, false);
        EXPECT_EQ(Menu("page").real(), kStats);
        EXPECT_EQ(Menu("page_scroll").real(), 30);
        // The counts are unsigned, so a sum of zero means each of the four recorders is empty.
        EXPECT_EQ(saves->calls.size() + sounds->calls.size() + diamond->calls.size() + prompt->calls.size(), 0u);
        EXPECT_EQ(g_text.size(), 0u);
        Show(c, 0, 0, 0);
    });
}

}  // namespace
}  // namespace screenstest
