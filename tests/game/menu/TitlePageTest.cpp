// The title run directly on the menu object, a pass at a time with the verbs set: the fade-in of
// the logo and then of the prompt and version, both spin verbs (and one) held, the fade-out
// started part-way, the hand-over to the main menu with the profile loaded, esc in every state,
// and what is drawn where.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"
#include "tests/game/menu/ScreenText.h"

using ksl::Value;

namespace menutest {
namespace {

// Both spin verbs must be held together to leave the title, while esc counts as pressed; Verbs
// takes the held list first and the pressed list second.
constexpr int kVerbs = 14, kSpinRight = 7, kSpinLeft = 8, kEsc = 13;
// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour1 = "2236962", kColour2 = "3355443";

// An input pass reacts to the verbs and does the hand-over but leaves the timer alone; a drawing
// pass draws and moves the timer on. The tests therefore step the fades with drawing passes and
// look at State between them.
class TitlePageTest : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        zero = &Rebind("zero_input");
        profile = &Rebind("load_last_profile");
        quit = &Rebind("quit_game");
        diamond = &Rebind("draw_menu_diamond");
        prompt = &Rebind("draw_menu_btn_prompt");
        sprite = &ReplaceBuiltin("draw_sprite_ext");
        colour = &ReplaceBuiltin("draw_set_colour");
    }
    // Puts the menu on the title in the given state and timer. The holds of 5 and the selection of
    // 3s are there to be seen cleared by the hand-over, which zeros would hide.
    void Start(ksl::Frame& c, int state, double t)
    {
        BindScreenText(c);
        Value hold = ksl::array_create(c, kVerbs, 0);
        hold[kSpinRight] = 5;
        hold[kSpinLeft] = 5;
        Set(Value(obj::input_obj), "hold", hold);
        Verbs(c, {}, {});
        Set(Value(obj::menu_obj), "page", 1);
        Set(Value(obj::menu_obj), "state", state);
        Set(Value(obj::menu_obj), "t", t);
        Set(Value(obj::menu_obj), "selected", ksl::array_create(c, 2, 3));
        // At this frame time a drawing pass adds 1 to the timer, so t counts passes.
        Set(Value(obj::game_obj), "delta_t", 1 / 60.0);
    }
    void Pass(ksl::Frame& c, bool input) { MenuGame::Pass(c, "title_page_layout", input); }
    std::string State() const { return Menu("state").str() + " " + Menu("t").str(); }
    // One drawing pass's opacities: diamond, logo, prompt, version.
    std::string Opacities(ksl::Frame& c)
    {
        // Draws with the timer as it stands and then advances it, so a caller must read t before
        // this call to know which opacities to expect.
        Pass(c, false);
        // Argument 8 of draw_sprite_ext is the alpha; "?" marks a logo that was not drawn.
        const std::string logo = sprite->calls.empty() ? "?" : sprite->calls.back().args.at(8);
        std::string version = TakeScreenText();
        const size_t at = version.find(".blend(" + kColour1 + ", ");
        // The 9 is the length of ".blend(" plus ", ", so the cut starts right behind the colour:
        // ".blend(2236962, 0.5)" gives "0.5".
        version = at == std::string::npos ? "?" : version.substr(at + 9 + kColour1.size(), version.find(')', at) - at - 9 - kColour1.size());
        std::string out = Calls(*diamond) + " " + logo + " " + Calls(*prompt).substr(2) + " " + version;
        // These two are read directly or not at all here, so they are emptied by hand to keep the
        // next pass apart.
        sprite->calls.clear();
        colour->calls.clear();
        return out;
    }
    // Uses the game's own curve and compares as text, so the expected opacity is formatted just
    // like the recorded one.
    std::string Ease(ksl::Frame& c, double x) { return Call(c, "ease", x, 12).str(); }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* zero = nullptr;
    gametest::Recorder* profile = nullptr;
    gametest::Recorder* quit = nullptr;
    gametest::Recorder* diamond = nullptr;
    gametest::Recorder* prompt = nullptr;
    gametest::Recorder* sprite = nullptr;
    gametest::Recorder* colour = nullptr;
};

// The logo rises over t 0 to 100, the prompt and version over 140 to 200; at t 170 the latter are
// halfway along their curve. Pass 201 draws with t 200, moves past it and so switches to state 2
// with the timer at 0.
TEST_F(TitlePageTest, FadesInTheLogoThenThePromptAndTheVersion)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 1, 0);
        for (int pass = 1; pass <= 201; ++pass) {
            const double t = Menu("t").real();
            const std::string logo = Ease(c, t / 100), late = Ease(c, (t - 140) / 60);
            ASSERT_EQ(Opacities(c), logo + " " + logo + " " + late + " " + late) << "pass " << pass;
            ASSERT_EQ(State(), pass < 201 ? "1 " + Value(t + 1).str() : "2 0") << "pass " << pass;
        }
        EXPECT_EQ(Opacities(c), "1 1 1 1");
        EXPECT_EQ(State(), "2 0") << "shown, the timer standing";
    });
}

// Starting at t 40 puts the fade-out past its 30 steps of visible fading, leaving just the wait
// until t exceeds 60.
TEST_F(TitlePageTest, BothSpinVerbsHeldFadeOutAndHandOverToTheMainMenu)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 1, 40);
        for (const std::vector<int>& held : std::vector<std::vector<int>>{{kSpinRight}, {kSpinLeft}}) {
            Verbs(c, held, held);
            Pass(c, true);
            EXPECT_EQ(State(), "1 40") << "one spin verb does nothing";
        }
        EXPECT_EQ(Calls(*sounds), "");
        Verbs(c, {kSpinRight, kSpinLeft}, {});
        Pass(c, true);
        EXPECT_EQ(State(), "3 40") << "the fade-out keeps the timer";
        EXPECT_EQ(Calls(*sounds), "select");
        Pass(c, true);
        EXPECT_EQ(Calls(*sounds), "") << "held on during the fade-out";
        EXPECT_EQ(Opacities(c), "1 0 0 0") << "past 30 the logo, prompt and version are gone; the diamond stays";
        // Counts the drawing pass just made: from t 40, pass 21 reaches 61, the first value above
        // 60. The limit of 100 keeps a fade that never ends from hanging the test.
        int passes = 1;
        while (Menu("state").real() == 3 && passes < 100) Opacities(c), ++passes;
        EXPECT_EQ(passes, 21) << "ends in the first frame with t above 60";
        EXPECT_EQ(State(), "0 0");
        EXPECT_EQ(Opacities(c), "1 1 1 1");
        // State 0 still draws everything fully; the page changes in this input pass, not in a
        // drawing one.
        Pass(c, true);
        EXPECT_EQ(Calls(*sounds), "") << "nor while handing over";
        EXPECT_EQ(zero->calls.size(), 1u);
        EXPECT_EQ(Get(Value(obj::input_obj), "hold").str(), "[ 0,0,0,0,0,0,0,0,0,0,0,0,0,0 ]");
        EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
        EXPECT_EQ(State(), "1 0");
        EXPECT_EQ(Menu("page").str(), "9");
        EXPECT_EQ(profile->calls.size(), 1u);
        EXPECT_EQ(quit->calls.size(), 0u);
    });
}

// The fade-out reuses the timer of the fade-in: at t 12 it stands at 1 - 12/30 = 0.6 of the curve,
// for logo, prompt and version alike.
TEST_F(TitlePageTest, FadeOutStartedEarlyInTheFadeInRampsFromWhereItIs)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 1, 12);
        Verbs(c, {kSpinRight, kSpinLeft}, {});
        Pass(c, true);
        const std::string alpha = Ease(c, 1 - 12.0 / 30);
        EXPECT_EQ(Opacities(c), "1 " + alpha + " " + alpha + " " + alpha);
    });
}

// Includes state 0, whose input pass would otherwise just hand over to the main menu.
TEST_F(TitlePageTest, EscQuitsInEveryState)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (int state : {1, 2, 3, 0}) {
            Start(c, state, 0);
            Verbs(c, {}, {kEsc});
            Pass(c, true);
            EXPECT_EQ(quit->calls.size(), 1u) << "state " << state;
            quit->calls.clear();
        }
    });
}

// State 2 draws at full opacity, so the calls are compared whole. Positions come from the screen
// area: the logo at its centre, the version 4 right of its top left corner.
TEST_F(TitlePageTest, DrawsTheLogoAndTheVersionOnTheScreenArea)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c, 2, 0);
        Pass(c, false);
        const Value area = Get(Value(obj::game_obj), "screen_area");
        const std::string h = Get(area, "center_h").str(), v = Get(area, "center_v").str();
        EXPECT_EQ(Calls(*colour), kColour2);
        EXPECT_EQ(Calls(*sprite), std::to_string(spr::title_logo_spr) + " 0 " + h + " " + v + " 1 1 0 " + kColour2 + " 1");
        EXPECT_EQ(Calls(*prompt), "2 1");
        const std::string version = "[superfont_small]1.4.0.0s";
        EXPECT_EQ(TakeScreenText(), version + ".blend(" + kColour1 + ", 1)|" + version + ".align(0, 0)|" + version + ".draw(" +
                                        Value(Get(area, "left") + 4).str() + ", " + Get(area, "top").str() + ")");
    });
}

}  // namespace
}  // namespace menutest
