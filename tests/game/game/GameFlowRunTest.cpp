// A game's flow played frame by frame on the fake clock: from the main menu through the
// opening fade into play, a focus loss that pauses it, and the resume.
#include <vector>

#include "game/scripts/game/game.h"
#include "tests/game/game/FlowGame.h"

using ksl::Value;

KSL_VAR(check_for_pause_gameplay)
KSL_VAR(pause_gameplay)
KSL_VAR(update_timer)

// A play state as every play state begins and ends its step: the pause check first (a pause
// ends the step), the play timer last.
KSL_SCRIPT(flowrun_play_state)
{
    if (game::CallGlobal(c, v::check_for_pause_gameplay)) {
        game::CallGlobal(c, v::pause_gameplay);
        return {};
    }
    game::CallGlobal(c, v::update_timer);
    return {};
}

namespace gametest {
namespace {

using GameFlowRunTest = FlowGame;

TEST_F(GameFlowRunTest, FromTheMenuIntoPlayThroughAPauseAndBack)
{
    // 25 ms a frame: the fade's clock moves 1.5 sixtieths a frame.
    frameMicros = 25000;
    const double kFrameMs = 25;
    int fadeGone = 0, playFrom = 0, pausedAt = 0, resumedAt = 0;
    double playedBeforePause = 0;
    Run(110, [&](ksl::Frame& c, int frame) {
        const double state = Get(game, "state").real();
        const double played = Value(Get(game, "game_stats")[0]).real();
        if (frame == 1) {
            Prepare(c);
            Song(c);
            Value states = Get(game, "states");
            states[6] = ksl_code_flowrun_play_state.functionId();
            Set(game, "states", states);
            ASSERT_EQ(state, 1);
            Call(c, "start_gameplay");
            EXPECT_EQ(Get(game, "state").real(), 2);
            return;
        }
        if (frame == 2) {
            EXPECT_EQ(state, 3);
        }
        if (!playFrom) {
            if (Count(c, obj::fade_obj) > 0) {
                ASSERT_EQ(state, 3) << "frame " << frame << ": the intro waits while the fade clears";
                return;
            }
            if (!fadeGone) fadeGone = frame;
            if (state != 6) return;
            playFrom = frame;
            return;
        }
        if (!pausedAt) {
            if (state == 11) {
                pausedAt = frame;
                playedBeforePause = played;
                EXPECT_EQ(Get(game, "prev_state").real(), 6);
                EXPECT_EQ(Get(menu, "page").real(), 2) << "the pause page";
                focus->answer = true;
                return;
            }
            EXPECT_EQ(played, (frame - playFrom) * kFrameMs) << "frame " << frame;
            if (frame == playFrom + 4) focus->answer = false;
            return;
        }
        if (!resumedAt) {
            EXPECT_EQ(state, 11) << "frame " << frame << ": the focus back resumes nothing";
            EXPECT_EQ(played, playedBeforePause);
            if (frame == pausedAt + 5) {
                Call(c, "unpause_gameplay");
                resumedAt = frame;
            }
            return;
        }
        EXPECT_EQ(state, 6);
        EXPECT_EQ(played, playedBeforePause + (frame - resumedAt) * kFrameMs) << "frame " << frame;
    });
    // The fade clears from frame 2: 80 frames reach its 120, the next destroys it.
    EXPECT_EQ(fadeGone, 83);
    EXPECT_EQ(playFrom, 84) << "the first step without a fade starts play";
    EXPECT_EQ(pausedAt, playFrom + 5) << "paused in the frame the focus was lost";
    EXPECT_EQ(playedBeforePause, 4 * kFrameMs);
    EXPECT_GT(resumedAt, 0);
    EXPECT_EQ(gameplayMusic->calls.size(), 1u);
}

}  // namespace
}  // namespace gametest
