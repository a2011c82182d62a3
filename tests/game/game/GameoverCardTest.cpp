// The end-of-game title card: what its creation sets from the controller, its phases at a
// steady and a long frame, the colours of a lost and a finished game, and what it draws
// through the menu's and the text library's functions (recording stubs).
#include <string>
#include <vector>

#include "runner/Variable/Variable_Names.h"
#include "tests/game/GameHarness.h"

using ksl::Value;
using Lines = std::vector<std::string>;

KSL_VAR(endgame_finish)
KSL_VAR(endgame_gameover)
KSL_VAR(center_h)
KSL_VAR(center_v)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(text)
KSL_STRUCT(cardtest_texts, v::endgame_finish, v::endgame_gameover)
KSL_STRUCT(cardtest_area, v::center_h, v::center_v, v::left, v::top)

namespace {
// Every drawing call of the card in order, as "name(arguments)".
Lines g_drawn;

std::string Joined(ksl::Frame& c, const char* name, int from = 0)
{
    std::string out = std::string(name) + "(";
    for (int i = from; i < c.argc(); ++i) out += (i > from ? ", " : "") + c.arg(i).str();
    return out + ")";
}
}  // namespace

// A text element that logs what is done to it under its text.
KSL_CONSTRUCTOR(cardtest_Element)
{
    c.self()[v::text] = c.arg(0);
    return {};
}
KSL_METHOD(cardtest_Element, blend)
{
    g_drawn.push_back(Value(c.self()[v::text]).str() + "." + Joined(c, "blend"));
    return Value(c.self());
}
KSL_METHOD(cardtest_Element, align)
{
    g_drawn.push_back(Value(c.self()[v::text]).str() + "." + Joined(c, "align"));
    return Value(c.self());
}
KSL_METHOD(cardtest_Element, draw)
{
    g_drawn.push_back(Value(c.self()[v::text]).str() + "." + Joined(c, "draw"));
    return {};
}
KSL_SCRIPT(cardtest_lettering) { return cardtest_Element(c, c.arg(0)); }
KSL_SCRIPT(cardtest_draw_menu_btn_prompt)
{
    g_drawn.push_back(Joined(c, "draw_menu_btn_prompt"));
    return {};
}
KSL_SCRIPT(cardtest_draw_text_bg)
{
    g_drawn.push_back(Joined(c, "draw_text_bg"));
    return {};
}

namespace gametest {
namespace {

// Palette entries told apart at a glance.
constexpr int kColours[] = {16, 32, 48, 64};

class GameoverCard : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
    }
    // The controller's values the card reads; the score and the previous best as given.
    void Prepare(ksl::Frame& c, double score, double turn, double best)
    {
        const Value game(obj::game_obj);
        Value colours = ksl::CallNamed<"@@NewKSLArray@@">(c);
        for (int i = 0; i < int(std::size(kColours)); ++i) colours[i] = kColours[i];
        Set(game, "color", colours);
        Set(game, "screen_area", cardtest_area(c, 160, 90, 10, 20));
        Set(game, "localized", cardtest_texts(c, "Finished", "Game over"));
        Set(game, "game_version", "1.4.0.0s");
        Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
        names[0] = "Marathon";
        names[1] = "Endless";
        Set(game, "game_mode_names", names);
        Set(game, "game_mode", 1.3);
        Value stats = ksl::array_create(c, 8, 0);
        stats[2] = score;
        Set(game, "game_stats", stats);
        Set(game, "turn_scored", turn);
        Set(game, "previous_highscore", best);
        Set(game, "delta_t", 1 / 60.0);
        // The prompt and the title's box draw the game's pixel sprite, which the small data file
        // lacks; the drawing test records them instead.
        for (const char* drawer : {"draw_menu_btn_prompt", "draw_text_bg"}) Rebind(c, drawer);
    }
    // The card as the game's end makes it, its success set right after.
    Value MakeCard(ksl::Frame& c, bool success)
    {
        const Value card = ksl::instance_create_layer(c, 0, 0, "UI", obj::gameover_obj);
        if (success) Set(card, "success", true);
        return card;
    }
    double Number(const Value& card, const char* name) { return Get(card, name).real(); }
};

TEST_F(GameoverCard, CreateTakesItsValuesFromTheController)
{
    Run(1, [&](ksl::Frame& c, int) {
        Prepare(c, 1000, 0, 500);
        const Value card = MakeCard(c, false);
        EXPECT_FALSE(bool(Get(card, "success")));
        for (const char* zero : {"t", "state", "title_alpha", "prompt_alpha", "version_alpha"})
            EXPECT_EQ(Number(card, zero), 0) << zero;
        EXPECT_EQ(Number(card, "title_y_origin"), 83);
        EXPECT_EQ(Number(card, "title_y"), 83);
        const char* lengths[] = {"title_time", "title_out_time", "pause_time", "pause_time_2", "prompt_time"};
        const double expected[] = {20, 120, 60, 120, 60};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Number(card, lengths[i]), expected[i]) << lengths[i];
        EXPECT_EQ(Number(card, "title_color_text"), kColours[2]);
        EXPECT_EQ(Number(card, "title_color_bg"), kColours[1]);
        EXPECT_EQ(Get(card, "version_str").str(), "1.4.0.0s Endless") << "the mode truncated to its index";
    });
}

TEST_F(GameoverCard, AHighScoreBeatsThePreviousBestByMoreThanTheTolerance)
{
    const struct {
        double score, turn, best;
        int high;
    } cases[] = {
        {500, 0, 500, 0},          // equal
        {500, 0, 499.999995, 0},   // within the tolerance
        {500, 0, 499.9999, 1},
        {450, 100, 500, 1},        // the last tetrad's score counts
        {100, 0, -1, 1},           // no previous best
        {400, 0, 500, 0},
    };
    Run(1, [&](ksl::Frame& c, int) {
        for (const auto& k : cases) {
            Prepare(c, k.score, k.turn, k.best);
            const Value card = MakeCard(c, false);
            EXPECT_EQ(Number(card, "is_high_score"), k.high) << k.score << " + " << k.turn << " against " << k.best;
            ksl::instance_destroy(c, card);
        }
    });
}

TEST_F(GameoverCard, PhasesRunAtSixtyStepsASecondAndTheLastStays)
{
    // After that many steps: the phase and the values its eased curves give (title_y from its
    // resting place).
    const struct {
        int steps;
        int state;
        double titleAlpha, titleRise, promptAlpha;
    } cases[] = {
        {1, 0, 0, 8, 0},
        {11, 0, 0.875, 1, 0},  // t 10 of 20: ease 5 of 0.5, 8 x ease 4 of 0.5
        {20, 0, 1 - 1 / 8000.0, 8 / 8000.0, 0},
        {21, 1, 1, 8 * 0.0, 0},  // ends, still drawn from phase 0's work at t 20
        {80, 1, 1, 0, 0},
        {81, 2, 1, 0, 0},
        {96, 2, 1, 0, 16 * 0.25 * 0.25 * 0.25 * 0.25 * 0.25},  // t 15 of 60: 16 p^5
        {111, 2, 1, 0, 0.5},                                   // t 30: the middle
        {141, 3, 1, 0, 1},
        {261, 4, 1, 0, 1},
        {321, 4, 0.125, 0, 1},  // t 60 of 120: the cube of the half left
        {380, 4, 1 / 1728000.0, 0, 1},
        {381, 5, 0, 0, 1},
        {400, 5, 0, 0, 1},
    };
    std::vector<std::string> seen, wanted;
    double tAtEnd = -1, tAfter = -1;
    const int frames = 401;
    Value card;
    Run(frames, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c, 0, 0, 0);
            card = MakeCard(c, false);
            return;
        }
        const int steps = frame - 1;
        if (steps == 381) tAtEnd = Number(card, "t");
        if (steps == 400) tAfter = Number(card, "t");
        for (const auto& k : cases) {
            if (k.steps != steps) continue;
            char line[160];
            const double origin = Number(card, "title_y_origin");
            snprintf(line, sizeof line, "%d: state %g alpha %.6f rise %.6f prompt %.6f version %.6f", steps,
                     Number(card, "state"), Number(card, "title_alpha"), Number(card, "title_y") - origin,
                     Number(card, "prompt_alpha"), Number(card, "version_alpha"));
            seen.push_back(line);
            snprintf(line, sizeof line, "%d: state %d alpha %.6f rise %.6f prompt %.6f version %.6f", steps, k.state,
                     k.titleAlpha, k.titleRise, k.promptAlpha, k.promptAlpha);
            wanted.push_back(line);
        }
    });
    EXPECT_EQ(seen, wanted);
    EXPECT_NEAR(tAtEnd, 1, 1e-9) << "the new phase starts with one step's worth";
    EXPECT_EQ(tAfter, tAtEnd) << "the last phase stops the clock";
}

TEST_F(GameoverCard, ALongFrameEndsOnePhasePerStep)
{
    // 150 sixtieths, longer than any phase; the controller takes delta_t from the frame time.
    frameMicros = 2500000;
    std::vector<double> states;
    Value card;
    Run(4, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c, 0, 0, 0);
            card = MakeCard(c, false);
            return;
        }
        states.push_back(Number(card, "state"));
    });
    EXPECT_EQ(states, (std::vector<double>{0, 1, 2}));
}

TEST_F(GameoverCard, TheTitleColoursFollowHowTheGameEnded)
{
    const struct {
        bool success;
        double best;  // against a score of 500
        int text, band;
    } cases[] = {
        {false, 100, kColours[2], kColours[1]},  // lost, even with a high score
        {true, 1000, kColours[0], kColours[2]},
        {true, 100, kColours[0], kColours[3]},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.success) + " best " + std::to_string(k.best));
        Value card;
        Run(2, [&](ksl::Frame& c, int frame) {
            if (frame == 1) {
                Prepare(c, 500, 0, k.best);
                card = MakeCard(c, k.success);
                return;
            }
            EXPECT_EQ(Number(card, "title_color_text"), k.text);
            EXPECT_EQ(Number(card, "title_color_bg"), k.band);
        });
    }
}

TEST_F(GameoverCard, DrawsThePromptTheBandedTitleAndTheVersionLine)
{
    // Frame 1 draws the card made in its End Step before any Step; frame 61 one in phase 1.
    Lines first, later;
    Run(62, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            Prepare(c, 500, 0, 100);
            for (const auto& [global, stub] :
                 {std::pair<const char*, ScriptRoutine>{"lettering", ksl_Script_cardtest_lettering},
                  {"draw_menu_btn_prompt", ksl_Script_cardtest_draw_menu_btn_prompt},
                  {"draw_text_bg", ksl_Script_cardtest_draw_text_bg}})
                ksl::MemberRef(c.global().get(), Variable_GetSlotForName(global)) = c.method(stub);
            MakeCard(c, true);
        }
        if (frame == 2) first = g_drawn;
        if (frame == 62) later = g_drawn;
        g_drawn.clear();
    });
    EXPECT_EQ(first, (Lines{"draw_menu_btn_prompt(2, 0)", "Finished.blend(48, 0)", "Finished.align(1)",
                            "draw_text_bg(160, 83, Finished, 32, 0, 1, 1, 16)", "Finished.draw(160, 83)",
                            "[superfont_small]1.4.0.0s Endless.blend(32, 0)", "[superfont_small]1.4.0.0s Endless.align(0)",
                            "[superfont_small]1.4.0.0s Endless.draw(14, 20)"}));
    // 60 steps: phase 0's 21 at 1/60 s, then 39 into phase 1.
    EXPECT_EQ(later, (Lines{"draw_menu_btn_prompt(2, 0)", "Finished.blend(16, 1)", "Finished.align(1)",
                            "draw_text_bg(160, 83, Finished, 64, 1, 1, 1, 16)", "Finished.draw(160, 83)",
                            "[superfont_small]1.4.0.0s Endless.blend(32, 0)", "[superfont_small]1.4.0.0s Endless.align(0)",
                            "[superfont_small]1.4.0.0s Endless.draw(14, 20)"}));
}

}  // namespace
}  // namespace gametest
