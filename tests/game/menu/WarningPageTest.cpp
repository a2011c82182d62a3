// The photosensitivity warning run directly on the menu object, a pass at a time with the verbs
// and the frame time set: the fade-in, confirm held, the fade-out and the hand-over to the
// title with the menu music started on the audio object (and without one), the verbs it
// ignores, the texts' placing and a frozen clock.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"
#include "tests/game/menu/ScreenText.h"

using ksl::Value;

namespace menutest {
namespace {

constexpr int kVerbs = 14, kConfirm = 10, kCancel = 11, kEsc = 13;
// The light controller's palette: colour k is 0x111111 times k + 1.
const std::string kColour2 = "3355443", kColour3 = "4473924";

class WarningPageTest : public MenuGame {
protected:
    void SetUp() override
    {
        MenuGame::SetUp();
        if (withAudio) {
            Substitute(obj::audio_obj, "menutest_no_events");
            audio = Place(obj::audio_obj);
        }
        sounds = &Rebind("play_menu_sfx");
        zero = &Rebind("zero_input");
        music = &Rebind("start_menu_music");
        prompt = &Rebind("draw_menu_btn_prompt");
    }
    // The warning's texts, the verbs at rest with both spin verbs on hold, the screen fading in.
    void Start(ksl::Frame& c, const char* heading = "Warning")
    {
        BindScreenText(c);
        const Value texts = Get(Value(obj::game_obj), "localized");
        Set(texts, "photosensitivity_warning_title", heading);
        Set(texts, "photosensitivity_warning_text", "Lights flash.");
        Value hold = ksl::array_create(c, kVerbs, 0);
        hold[7] = 5;
        hold[8] = 5;
        Set(Value(obj::input_obj), "hold", hold);
        Verbs(c, {}, {});
        Set(Value(obj::menu_obj), "page", 0);
        Set(Value(obj::menu_obj), "state", 1);
        Set(Value(obj::menu_obj), "t", 0);
        Value selected = ksl::array_create(c, 2, 3);
        Set(Value(obj::menu_obj), "selected", selected);
    }
    void Pass(ksl::Frame& c, bool input) { MenuGame::Pass(c, "warning_page_layout", input); }
    std::string State() const { return Menu("state").str() + " " + Menu("t").str(); }
    // The drawing passes until the state changes (at most 60); answers how many ran, each
    // checked to show the prompt at the opacity of the curve over the timer, counted by sixtieths.
    int FadeUntilChange(ksl::Frame& c, bool out)
    {
        const std::string state = Menu("state").str();
        for (int pass = 1; pass <= 60; ++pass) {
            const double t = Menu("t").real();
            const Value alpha = Call(c, "ease", out ? 1 - t / 30 : t / 30, 12);
            Pass(c, false);
            EXPECT_EQ(Calls(*prompt), "1 " + alpha.str()) << "pass " << pass;
            if (Menu("state").str() != state) return pass;
        }
        return 0;
    }
    bool withAudio = true;
    int32_t audio = -1;
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* zero = nullptr;
    gametest::Recorder* music = nullptr;
    gametest::Recorder* prompt = nullptr;
};

TEST_F(WarningPageTest, FadesInWaitsForConfirmFadesOutAndHandsOverToTheTitle)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c);
        Set(Value(obj::game_obj), "delta_t", 1 / 60.0);
        Verbs(c, {kConfirm}, {kConfirm});
        Pass(c, true);
        EXPECT_EQ(State(), "1 0") << "confirm during the fade-in does nothing";
        EXPECT_EQ(Calls(*sounds), "");

        EXPECT_EQ(FadeUntilChange(c, false), 31) << "the first frame with t above 30";
        EXPECT_EQ(State(), "2 0");
        Pass(c, true);
        EXPECT_EQ(State(), "3 0") << "confirm still held starts the fade-out";
        EXPECT_EQ(Calls(*sounds), "select");
        Pass(c, true);
        EXPECT_EQ(Calls(*sounds), "") << "held on, no second sound";

        Verbs(c, {}, {});
        EXPECT_EQ(FadeUntilChange(c, true), 31);
        EXPECT_EQ(State(), "0 0");
        EXPECT_EQ(Menu("page").str(), "0") << "the hand-over waits for the input pass";
        EXPECT_EQ(Calls(*zero), "");

        Pass(c, true);
        EXPECT_EQ(zero->calls.size(), 1u);
        EXPECT_EQ(Menu("page").str(), "1");
        EXPECT_EQ(State(), "1 0");
        EXPECT_EQ(Menu("selected").str(), "[ 0,0 ]");
        EXPECT_EQ(Get(Value(obj::input_obj), "hold").str(), "[ 0,0,0,0,0,0,0,0,0,0,0,0,0,0 ]");
        ASSERT_EQ(music->calls.size(), 1u);
        EXPECT_EQ(music->calls[0].self, audio) << "the music starts on the audio object";
        EXPECT_EQ(Calls(*sounds), "");
    });
}

class WarningPageWithoutAudio : public WarningPageTest {
protected:
    WarningPageWithoutAudio() { withAudio = false; }
};

TEST_F(WarningPageWithoutAudio, HandsOverWithoutMusic)
{
    Run(1, [&](ksl::Frame& c, int) {
        Start(c);
        Set(Value(obj::menu_obj), "state", 0);
        Pass(c, true);
        EXPECT_EQ(Menu("page").str(), "1");
        EXPECT_EQ(State(), "1 0");
        EXPECT_EQ(music->calls.size(), 0u);
    });
}

TEST_F(WarningPageTest, IgnoresTheBackVerbsAndAStoppedClock)
{
    Run(1, [&](ksl::Frame& c, int) {
        for (int verb : {kCancel, kEsc}) {
            Start(c);
            Set(Value(obj::menu_obj), "state", 2);
            Verbs(c, {verb}, {verb});
            Pass(c, true);
            EXPECT_EQ(State(), "2 0") << verb;
            EXPECT_EQ(Menu("page").str(), "0") << verb;
            EXPECT_EQ(Calls(*sounds), "") << verb;
        }
        for (int state : {1, 3}) {
            Start(c);
            Set(Value(obj::menu_obj), "state", state);
            Set(Value(obj::menu_obj), "t", 10);
            Set(Value(obj::game_obj), "delta_t", 0);
            Pass(c, false);
            EXPECT_EQ(State(), std::to_string(state) + " 10") << "a frame time of 0 freezes the fade";
        }
    });
}

TEST_F(WarningPageTest, DrawsTheHeadingAboveTheWrappedText)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            const char* heading;
            const char* headingY;
        } cases[] = {{"Warning", "57"}, {"Warning\nPlease read", "48"}};
        for (const auto& k : cases) {
            Start(c, k.heading);
            Set(Value(obj::menu_obj), "state", 2);
            Pass(c, false);
            const std::string h = k.heading;
            EXPECT_EQ(TakeScreenText(), h + ".blend(" + kColour3 + ", 1)|" + h + ".align(1)|" + h + ".draw(160, " + k.headingY +
                                            ")|Lights flash..blend(" + kColour2 +
                                            ", 1)|Lights flash..align(1)|Lights flash..wrap(304)|Lights flash..draw(160, 66)")
                << h;
            EXPECT_EQ(Calls(*prompt), "1 1");
        }
    });
}

}  // namespace
}  // namespace menutest
