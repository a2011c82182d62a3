// Pausing a game and resuming it: the pause check, what the pause holds and what the resume
// starts again, the music included.
#include <string>
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/FlowGame.h"

using ksl::Value;

namespace gametest {
namespace {

// Shared start for the pause and resume tests. PlayState has to run inside a frame, and before a
// test touches audioCheck.
class PauseTest : public FlowGame {
protected:
    // A game in the falling-tetrad state with its board, the music in its gameplay state, the
    // menu of the title gone.
    void PlayState(ksl::Frame& c)
    {
        Prepare(c);
        ksl::instance_create_layer(c, 0, 0, "Blocks", obj::board_obj);
        // With the menu gone, the one counted after a pause must have been made by the pause
        // itself.
        ksl::instance_destroy(c, obj::menu_obj);
        Set(game, "state", 7);
        Set(audio, "state", 2);
        audioCheck = &Rebind(c, "audio_check");
    }
    // Null until PlayState rebinds audio_check. Tests set its answer to say whether the loop sound
    // exists, and read its calls.
    Recorder* audioCheck = nullptr;
};

// The two counts reveal the order of the checks: verb, focus, system pause, gamepad. The gamepad
// is marked lost in rows 2 to 5, so an earlier look at it would have ended the check sooner and
// lowered a count.
TEST_F(PauseTest, CheckAsksUntilTheFirstReasonToPause)
{
    Run(1, [&](ksl::Frame& c, int) {
        const struct {
            bool pressed, focus, osPaused, gamepadLost;
            double answer;
            size_t focusAsked, osAsked;
        } cases[] = {
            {false, true, false, false, 0, 1, 1},
            {true, false, true, true, 1, 0, 0},   // the pause verb: nothing else asked
            {false, false, true, true, 1, 1, 0},  // no focus
            {false, true, true, true, 1, 1, 1},   // the system's pause
            {false, true, false, true, 1, 1, 1},  // a lost gamepad
        };
        for (const auto& k : cases) {
            SetVerb("pressed", 9, k.pressed);
            focus->answer = k.focus;
            osPaused->answer = k.osPaused;
            Set(input, "gamepad_lost", k.gamepadLost);
            // The recorders keep their calls from row to row, and the expected counts are for one
            // check only.
            focus->calls.clear();
            osPaused->calls.clear();
            EXPECT_EQ(Call(c, "check_for_pause_gameplay").real(), k.answer)
                << k.pressed << k.focus << k.osPaused << k.gamepadLost;
            EXPECT_EQ(focus->calls.size(), k.focusAsked) << k.pressed << k.focus;
            EXPECT_EQ(osPaused->calls.size(), k.osAsked) << k.pressed << k.focus << k.osPaused;
        }
    });
}

// Game and music each save their state in their own prev_state before changing it: 7 becomes 11 in
// the game, 2 becomes 0 in the audio object.
TEST_F(PauseTest, PauseHoldsTheGameAndFadesTheMusicAtItsPosition)
{
    Run(1, [&](ksl::Frame& c, int) {
        PlayState(c);
        audioCheck->answer = true;
        trackPosition->answer = 12.5;
        // An arbitrary sound handle. Finding 55 again in the arguments below proves that the
        // check, the position query and the fade all use the loop that is playing.
        Set(audio, "current_loop_playing", 55);
        Call(c, "pause_gameplay");
        EXPECT_EQ(ScreenState(Get(game, "screen_area")).real(), 0) << "the standard size";
        EXPECT_EQ(Get(game, "prev_state").real(), 7);
        EXPECT_EQ(Get(game, "state").real(), 11);
        EXPECT_TRUE(bool(Get(board, "paused")));
        // The same two ids must be switched off in both lists; the resume test expects them again
        // with 1.
        const Calls off = {{"31", "0"}, {"32", "0"}};
        EXPECT_EQ(Args(*update), off);
        EXPECT_EQ(Args(*draw), off);
        EXPECT_EQ(Get(audio, "prev_state").real(), 2);
        EXPECT_EQ(Get(audio, "state").real(), 0);
        EXPECT_EQ(Args(*audioCheck), Calls{{"55"}});
        EXPECT_EQ(Args(*trackPosition), Calls{{"55"}});
        EXPECT_EQ(Get(audio, "pause_position").real(), 12.5);
        EXPECT_EQ(Args(*soundGain), (Calls{{"55", "0", "100"}})) << "faded, not stopped";
        ASSERT_EQ(Count(c, obj::menu_obj), 1);
        EXPECT_EQ(LayerOf(c, obj::menu_obj), "UI");
        EXPECT_EQ(Get(menu, "page").real(), 2);

        // No loop sound, and a menu already open on another page.
        ClearCalls();
        // Second pause on top of the first, now without a sound. The position saved before was
        // 12.5, so the 0 expected below shows that it is overwritten and not merely left alone.
        audioCheck->answer = false;
        Set(audio, "current_loop_playing", Value());
        Set(menu, "page", 9);
        // A value other than the earlier 7 proves that prev_state is taken afresh at each pause.
        Set(game, "state", 8);
        Call(c, "pause_gameplay");
        EXPECT_EQ(Get(game, "prev_state").real(), 8);
        EXPECT_EQ(Get(audio, "pause_position").real(), 0);
        EXPECT_TRUE(trackPosition->calls.empty());
        EXPECT_TRUE(soundGain->calls.empty());
        EXPECT_EQ(Count(c, obj::menu_obj), 1);
        EXPECT_EQ(Get(menu, "page").real(), 9) << "its page stays";
    });
}

// Pauses and resumes twice in the second frame. The second pass needs no new PlayState: the first
// resume has already brought back game state 7, audio state 2 and a closed menu.
TEST_F(PauseTest, ResumeRestartsTheLoopWherePaused)
{
    frameMicros = 20000;
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame == 1) return;  // a frame of 20 ms behind delta_time
        PlayState(c);
        Song(c);
        const struct {
            double position;  // where the pause found the loop; 0 without a loop sound
            double loopLeft;  // the loop's length less the position, plus one frame's time
        } cases[] = {{12.5, 30 - 12.5 + 0.02}, {0, 30.02}};
        // For a pause at 12.5 in a loop of 30 seconds, the time left is 30 - 12.5 + 0.02 = 17.52;
        // with no sound the loop starts over, giving 30.02.
        for (const auto& k : cases) {
            audioCheck->answer = k.position > 0;
            trackPosition->answer = k.position;
            Set(audio, "current_loop_playing", 55);
            // An impossible time, so that the check below can only pass if the resume writes a new
            // one.
            Set(game, "last_time", -1);
            Call(c, "pause_gameplay");
            // The pause has made calls of its own; from here the recorders hold only those of the
            // resume.
            ClearCalls();
            // The pause verb is held down on purpose: left pressed, it would make
            // check_for_pause_gameplay answer 1 again at once.
            SetVerb("pressed", 9, true);
            Call(c, "unpause_gameplay");
            EXPECT_EQ(ScreenState(Get(game, "screen_area")).real(), 1) << "the play size";
            // The play timer counts from last_time, so moving it to now keeps the paused time out
            // of the totals.
            EXPECT_EQ(Get(game, "last_time").real(), CurrentTime(c).real());
            EXPECT_EQ(Get(game, "state").real(), 7);
            EXPECT_FALSE(bool(Get(board, "paused")));
            const Calls on = {{"31", "1"}, {"32", "1"}};
            EXPECT_EQ(Args(*update), on);
            EXPECT_EQ(Args(*draw), on);
            EXPECT_EQ(Get(audio, "state").real(), 2);
            EXPECT_EQ(Args(*play), (Calls{{"900", "1", "0"}})) << "the current loop, priority 1, once";
            EXPECT_EQ(Get(audio, "current_loop_playing").real(), kNewSound);
            EXPECT_DOUBLE_EQ(Get(audio, "loop_t").real(), k.loopLeft);
            const std::string position = Value(k.position).str();
            // The position goes to the new sound, 77, and not to 55, which the pause faded out.
            EXPECT_EQ(Args(*setTrackPosition), (Calls{{"77", position}}));
            // Silent at once, then up to 0.75 over 100: the first call gives the fade its starting
            // point.
            EXPECT_EQ(Args(*soundGain), (Calls{{"77", "0", "0"}, {"77", "0.75", "100"}}));
            EXPECT_FALSE(Verb("pressed", 9)) << "verbs cleared";
            EXPECT_EQ(Count(c, obj::menu_obj), 0) << "the pause page closed";
        }
    });
}

}  // namespace
}  // namespace gametest
