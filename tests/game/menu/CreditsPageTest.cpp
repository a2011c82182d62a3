// The credits run directly on the menu object: the list and its headings as built, scrolling by
// hand and faster on confirm, the offset clamped at the start, the rows' placing and fading, the
// last entry stopping, the return to the main menu by itself and by the back verbs.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"
#include "tests/game/menu/ScreenText.h"

using ksl::Value;

namespace menutest {
namespace {

constexpr int kUp = 0, kDown = 1, kConfirm = 10, kCancel = 11, kEsc = 13;
// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour2 = "3355443", kColour3 = "4473924";
// In the order of their places in the list. Show stores each key as its own text, so a heading
// built into the list reads as its key.
const char* const kHeadings[] = {"credits_developed_by",        "credits_music_by", "credits_special_thanks",
                                 "credits_patreon_1",           "credits_patreon_2", "credits_secret_beta_testers",
                                 "credits_fonts",               "credits_cool_scripts", "credits_cls2",
                                 "credits_thank_you"};

// A test calls Show to build the page in a known state, then sets verbs if it needs them, then
// runs Pass: true for the input half, false for the drawing half. The recorders keep what either
// half played or drew.
class CreditsPageTest : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        diamond = &Rebind("draw_menu_diamond");
        prompt = &Rebind("draw_menu_btn_prompt");
        colour = &ReplaceBuiltin("draw_set_colour");
    }
    // Page 12 built with the headings' keys as their texts and shown at the offset.
    void Show(ksl::Frame& c, double scroll)
    {
        BindScreenText(c);
        const Value texts = Get(Value(obj::game_obj), "localized");
        // The texts have to be in place before the list is built, since its headings are filled
        // from them.
        for (const char* key : kHeadings) Set(texts, key, key);
        OnMenu(c, "create_credits_menu");
        Set(Value(obj::menu_obj), "page", 12);
        Value selected = ksl::array_create(c, 0);
        // Both elements start away from zero so that a return to the main menu can show which one
        // it resets: "[ 7,0 ]" means the second only.
        selected[0] = 7;
        selected[1] = 4;
        Set(Value(obj::menu_obj), "selected", selected);
        // Set after the build, so the offset the build leaves behind does not matter.
        Set(Value(obj::menu_obj), "page_scroll", scroll);
        // With a sixtieth of a second per pass, a speed of 8 moves the list by 8 / 60.
        Set(Value(obj::game_obj), "delta_t", 1 / 60.0);
        // No verb is held or pressed after this, so a test has to set its own verbs after Show,
        // not before.
        Verbs(c, {}, {});
    }
    void Pass(ksl::Frame& c, bool input) { MenuGame::Pass(c, "credits_page_layout", input); }
    double Scroll() const { return Menu("page_scroll").real(); }
    // The drawn rows: "text@y:colour,alpha" joined by "|".
    static std::string Rows(const std::string& log)
    {
        std::string out;
        size_t at = 0;
        // Each blend marks one row: the text lies between it and the preceding "|", and the y is
        // the second argument of the draw that follows. "a.blend(5, 1)|a.draw(160, 82)" gives
        // "a@82:5, 1".
        while ((at = log.find(".blend(", at)) != std::string::npos) {
            // The first record in the log has no "|" before it and starts at 0.
            const size_t start = log.rfind('|', at) == std::string::npos ? 0 : log.rfind('|', at) + 1;
            const size_t blendEnd = log.find(')', at);
            const size_t draw = log.find(".draw(", blendEnd);
            // Searched from the draw on, since the blend's own arguments hold a ", " as well.
            const size_t comma = log.find(", ", draw);
            out += (out.empty() ? "" : "|") + log.substr(start, at - start) + "@" + log.substr(comma + 2, log.find(')', comma) - comma - 2) +
                   ":" + log.substr(at + 7, blendEnd - at - 7);
            // Going on from the blend's closing bracket keeps the search from finding the same row
            // again.
            at = blendEnd;
        }
        return out;
    }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* prompt = nullptr;
    gametest::Recorder* colour = nullptr;
};

TEST_F(CreditsPageTest, TheListAsBuilt)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 0);
        const Value credits = Menu("game_credits");
        // The loop below reads 95 entries, so a list of another length ends the test here.
        ASSERT_EQ(ksl::array_length(c, credits).real(), 95);
        std::string headings, texts;
        for (int i = 0; i < 95; ++i) {
            const Value entry = credits[i];
            EXPECT_EQ(ksl::typeof_(c, entry[0]).str(), "int64") << i;
            const std::string text = Value(entry[1]).str();
            // Kind 0 marks a heading. The indices are collected with the texts, so a moved heading
            // fails as well as a changed one.
            if (Value(entry[0]).real() == 0) headings += std::to_string(i) + " " + text + ",";
            EXPECT_EQ(text.find('['), std::string::npos) << "no markup: " << text;
        }
        EXPECT_EQ(headings,
                  "0 credits_developed_by,3 credits_music_by,8 credits_special_thanks,21 credits_patreon_1,22 credits_patreon_2,"
                  "78 credits_secret_beta_testers,85 credits_fonts,88 credits_cool_scripts,92 credits_cls2,94 credits_thank_you,");
        EXPECT_EQ(Value(credits[4])[1].str(), Value(credits[1])[1].str()) << "the first music line repeats the developer's";
        for (int empty : {2, 7, 20, 77, 84, 87, 91, 93}) EXPECT_EQ(Value(credits[empty])[1].str(), "") << empty;
        // Element 1 is the page that leaving leads to, here 9, the main menu.
        EXPECT_EQ(Page(12)[1].str(), "9");
        EXPECT_EQ(Menu("page_scroll").str(), "0");
        EXPECT_EQ(Menu("credits_speed").str(), "8");
    });
}

TEST_F(CreditsPageTest, ScrollsByItselfByHandAndFasterOnConfirm)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The input pass moves by hand at 128 a second and the drawing pass adds the list's own 8,
        // or 32 with confirm held. Up from 10 gives 10 - 128 / 60, then 10 - 120 / 60. At the
        // start the offset goes negative first, and the drawing pass clamps it to 0 before adding
        // 8 / 60; clamping afterwards would leave 0.
        const struct {
            const char* what;
            double start;
            std::vector<int> held;
            double afterInput, afterDraw;
        } cases[] = {
            {"by itself", 10, {}, 10, 10 + 8 / 60.0},
            {"up held at the start", 0, {kUp}, -128 / 60.0, 8 / 60.0},
            {"up held", 10, {kUp}, 10 - 128 / 60.0, 10 - 120 / 60.0},
            {"down held", 10, {kDown}, 10 + 128 / 60.0, 10 + 136 / 60.0},
            {"up and down: up", 10, {kUp, kDown}, 10 - 128 / 60.0, 10 - 120 / 60.0},
            {"confirm held", 10, {kConfirm}, 10, 10 + 32 / 60.0},
        };
        for (const auto& k : cases) {
            Show(c, k.start);
            Verbs(c, k.held, {});
            Pass(c, true);
            EXPECT_NEAR(Scroll(), k.afterInput, 1e-9) << k.what;
            // The verbs are still held here, and confirm takes effect only in this pass: the
            // offset is still 10 after the input pass.
            Pass(c, false);
            EXPECT_NEAR(Scroll(), k.afterDraw, 1e-9) << k.what;
            EXPECT_EQ(Menu("page").str(), "12") << k.what;
        }
    });
}

TEST_F(CreditsPageTest, RowsFadeTowardsTheEdgesAndTheLastStops)
{
    Run(1, [&](ksl::Frame& c, int) {
        // A row lies at 180 minus the offset plus 10 for each row above it. For entry 94 at offset
        // 1120 that would be 180 + 940 - 1120 = 0, but the last entry stays at 82 at full opacity
        // while the others move off the top.
        const struct {
            const char* what;
            double scroll;
            const char* rows;
        } cases[] = {
            {"nothing on screen at the start", 0, ""},
            {"the first row at the bottom edge, below the faded line", 1, "credits_developed_by@179:4473924, -0.08"},
            {"the last entry stops at 82", 1120, "credits_thank_you@82:4473924, 1"},
            {"and stays there", 1200, "credits_thank_you@82:4473924, 1"},
        };
        for (const auto& k : cases) {
            Show(c, k.scroll);
            Pass(c, false);
            EXPECT_EQ(Rows(TakeScreenText()), k.rows) << k.what;
        }
        // Row 0 at 82, row 9 at 172 and, ten further down, at -8.
        Show(c, 98);
        Pass(c, false);
        std::string rows = Rows(TakeScreenText());
        // Headings take colour 3 and other entries colour 2. The opacity is 1 at 82 and falls to 0
        // at both 172 and -8.
        EXPECT_EQ(rows.substr(0, rows.find('|')), "credits_developed_by@82:" + kColour3 + ", 1");
        // Cutting at the last "@" compares place, colour and opacity but leaves out the entry's
        // text, which the message shows.
        EXPECT_EQ(rows.substr(rows.rfind('@')), "@172:" + kColour2 + ", 0") << "the last row drawn: " << rows;
        Show(c, 188);
        Pass(c, false);
        rows = Rows(TakeScreenText());
        // A row just above the screen is still drawn, though at opacity 0.
        EXPECT_EQ(rows.substr(0, rows.find('|')), "credits_developed_by@-8:" + kColour3 + ", 0");
    });
}

TEST_F(CreditsPageTest, ReturnsToTheMainMenuWhenRunThroughOrLeft)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The first two rows place the end of the run between 1130 and 1130.5, and only the
        // drawing pass is run for them. The other three leave, or stay, by a pressed verb in the
        // input pass.
        const struct {
            const char* what;
            double scroll;
            bool input;
            std::vector<int> pressed;
            const char* page;
        } cases[] = {
            {"at 1130 the list is still on", 1130, false, {}, "12"},
            {"past 1130 it has run through", 1130.5, false, {}, "9"},
            {"cancel", 300, true, {kCancel}, "9"},
            {"esc", 300, true, {kEsc}, "9"},
            {"confirm pressed does not leave", 300, true, {kConfirm}, "12"},
        };
        for (const auto& k : cases) {
            Show(c, k.scroll);
            Verbs(c, {}, k.pressed);
            Pass(c, k.input);
            EXPECT_EQ(Menu("page").str(), k.page) << k.what;
            const bool left = std::string(k.page) == "9";
            // The back sound is expected for the return by itself too, not only for the verbs.
            EXPECT_EQ(Calls(*sounds), left ? "back" : "") << k.what;
            if (left) {
                // The 4 that Show put in the second element is reset, while the 7 in the first is
                // kept.
                EXPECT_EQ(Menu("selected").str(), "[ 7,0 ]") << k.what;
                EXPECT_EQ(Menu("page_scroll").str(), "0") << k.what;
            }
        }
    });
}

TEST_F(CreditsPageTest, DrawsOverTheDiamondWithTheBackPromptAndLeavesWhite)
{
    Run(1, [&](ksl::Frame& c, int) {
        Show(c, 500);
        Pass(c, false);
        EXPECT_EQ(Calls(*diamond), "1");
        // Kind 0 is the back prompt, drawn at opacity 1.
        EXPECT_EQ(Calls(*prompt), "0 1");
        // Without this check, back() on an empty list of calls would be undefined behaviour.
        ASSERT_FALSE(colour->calls.empty());
        // 16777215 is 0xFFFFFF. Only the last call counts, as it is the colour left for whatever
        // draws next.
        EXPECT_EQ(colour->calls.back().args, std::vector<std::string>{"16777215"});
        const std::string log = TakeScreenText();
        EXPECT_NE(log.find(".align(1)|"), std::string::npos) << log;
        // Equal positions mean that the first draw in the log is the one at x 160.
        EXPECT_EQ(log.find(".draw(160, "), log.find(".draw(")) << "centred on 160";
    });
}

}  // namespace
}  // namespace menutest
