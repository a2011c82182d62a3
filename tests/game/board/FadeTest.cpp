// The screen fade at 60 frames a second: one at a time, the cover's rise, hold and clearing by
// the clock, a hold longer than the fade-out, an unknown phase, and a room without its layer.
#include <cmath>
#include <map>
#include <string>

#include "tests/game/GameHarness.h"

using ksl::Value;

namespace gametest {
namespace {

// Sets a clock of 16667 microseconds a frame, so a duration of 120 lasts about 120 frames. The
// tests act as the game does: create_fade starts a fade, state 2 means covered, and writing state
// 3 starts the clearing.
class FadeTest : public GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        frameMicros = 16667;
        PlaceLightController();
    }
    // The object index stands for the single instance, which works because a second fade is
    // refused while one runs.
    static Value Fade() { return Value(obj::fade_obj); }
    int Fades(ksl::Frame& c) const { return ksl::instance_number(c, obj::fade_obj).i32(); }
};

// One whole fade: 120 frames up, no hold, 120 frames down and one more step until it is destroyed.
// That ends near frame 242, inside the 260 run.
TEST_F(FadeTest, CoversHoldsAndClearsByTheClock)
{
    std::string first, second;
    std::map<int, double> alpha;
    int coveredAt = -1, clearAt = -1, goneAt = -1;
    Run(260, [&](ksl::Frame& c, int frame) {
        if (frame == 1) {
            first = Call(c, "create_fade", 120, 2, 120, 1, 0x336699).str();
            second = Call(c, "create_fade", 120, 2, 120, 1, 0).str();
            EXPECT_EQ(Get(Fade(), "color").real(), 0x336699) << "the second call left the first alone";
            return;
        }
        // Checked before the reads below, which need a living fade.
        if (Fades(c) == 0) {
            if (goneAt < 0) goneAt = frame;
            return;
        }
        alpha[frame] = Get(Fade(), "alpha").real();
        const double state = Get(Fade(), "state").real();
        // Asking for the fade-out in the first covered frame keeps the hold at nothing, so the
        // frames after coveredAt measure the fade-out alone.
        if (state == 2 && coveredAt < 0) {
            coveredAt = frame;
            Set(Fade(), "state", 3);
        }
        if (state == 0 && clearAt < 0) clearAt = frame;
    });
    EXPECT_NE(first, "undefined");
    EXPECT_EQ(second, "undefined");
    EXPECT_NEAR(coveredAt - 1, 120, 1) << "made in frame 1";
    EXPECT_EQ(alpha[coveredAt], 1);
    // Half the duration gives 0.75 and not 0.5: the rise is quicker at first, and the fall below
    // is slower at first.
    EXPECT_NEAR(alpha[62], 0.75, 0.01) << "one second in";
    EXPECT_NEAR(alpha[coveredAt + 60], 0.75, 0.01) << "one second out";
    EXPECT_NEAR(clearAt - coveredAt, 120, 1);
    EXPECT_EQ(alpha[clearAt], 0);
    EXPECT_EQ(goneAt, clearAt + 1) << "destroyed one step after it cleared";
}

// Three fades share one run, each made only after the one before is gone: frames 1 to 43, 45 to 49
// and 51 to 53.
TEST_F(FadeTest, LongHoldUnknownPhaseAndZeroDurations)
{
    std::map<int, double> alpha, t;
    std::map<int, int> count;
    Run(61, [&](ksl::Frame& c, int frame) {
        if (frame == 1) Call(c, "create_fade", 10, 2, 10, 1, 0);
        // Covered from frame 12; held 30 frames, more than the fade-out's 10.
        if (frame == 42) Set(Fade(), "state", 3);
        // Counted before this frame's create or destroy, so a change made here shows from the next
        // frame on.
        count[frame] = Fades(c);
        if (Fades(c) == 0) {
            // An unknown phase keeps its opacity while the clock runs.
            if (frame == 45) {
                Call(c, "create_fade", 120, 2, 120, 1, 0);
                Set(Fade(), "alpha", 0.3);
                Set(Fade(), "state", 7);
            }
            // Durations of 0 end each phase at the first step.
            if (frame == 51) Call(c, "create_fade", 0, 2, 0, 1, 0);
            return;
        }
        alpha[frame] = Get(Fade(), "alpha").real();
        t[frame] = Get(Fade(), "t").real();
        // Phase 7 does not end by itself in these frames, so the fade is removed by hand to make
        // room for the one of frame 51.
        if (frame == 49) ksl::instance_destroy(c, obj::fade_obj);
        if (frame == 52) Set(Fade(), "state", 3);
    });
    EXPECT_EQ(alpha[42], 1);
    EXPECT_EQ(alpha[43], 0) << "the hold counts toward the fade-out";
    EXPECT_EQ(count[44], 0);
    EXPECT_EQ(alpha[48], 0.3);
    EXPECT_GT(t[48], t[46]);
    EXPECT_EQ(alpha[52], 1) << "covered at the first step";
    EXPECT_EQ(alpha[53], 0);
    EXPECT_EQ(count[54], 0);
}

TEST_F(FadeTest, ARoomWithoutItsLayerMakesNoFade)
{
    std::string error;
    // Starts at -1, so a 0 at the end can only come from the count taken after the failed call.
    int fades = -1;
    Run(2, [&](ksl::Frame& c, int frame) {
        if (frame != 1) return;
        ksl::layer_destroy(c, "Transitions");
        ksl::Try(c, [&] { Call(c, "create_fade", 120, 2, 120, 1, 0); }, [&](const Value& e) { error = e.str(); });
        fades = Fades(c);
    });
    EXPECT_NE(error.find("Transitions"), std::string::npos) << error;
    EXPECT_EQ(fades, 0);
}

}  // namespace
}  // namespace gametest
