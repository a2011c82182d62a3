// Verb states from the keyboard, frame by frame at 1/60 s with keys injected between frames: the
// press of a second key, hold times, the release, zero_input, Ctrl+Enter and a broken table.
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/game/input/InputGame.h"

namespace inputtest {
namespace {

constexpr int kLeftArrow = 37, kDownArrow = 40, kA = 65, kB = 66, kCtrl = 17, kEnter = 13;
constexpr int kLeft = 2, kHardDrop = 6;

class KeyboardVerbsTest : public InputGame {
protected:
    void SetUp() override
    {
        InputGame::SetUp();
        // A fixed frame time makes the hold times exact enough to compare: one step adds 16.667
        // thousandths, shown as 17, and two add 33.334, shown as 33.
        frameMicros = 16667;
        Place(obj::input_obj);
    }
    // check, pressed and released of the verb, and its hold time in thousandths.
    std::string State(int verb) const
    {
        const ksl::Value hold = ksl::Value(Get(ksl::Value(obj::input_obj), "hold"))[verb];
        return Verb("check", verb) + Verb("pressed", verb) + Verb("released", verb) + " " +
               std::to_string(int(hold.real() * 1000 + 0.5));
    }
};

TEST_F(KeyboardVerbsTest, PressHoldAndReleaseFrameByFrame)
{
    std::vector<std::string> seen;
    // A key sent in one frame shows in the verbs in the next, so the first entry comes from frame
    // 2 and the eight frames give seven entries.
    Run(8, [&](ksl::Frame&, int frame) {
        if (frame >= 2) seen.push_back(State(kLeft));
        if (frame == 1) IO_KeyDown(kLeftArrow, false);
        // A is the second key bound to left, so check is already 1 when it goes down; the new
        // press must still raise pressed and restart the time.
        if (frame == 3) IO_KeyDown(kA, false);
        if (frame == 6) {
            IO_KeyUp(kLeftArrow);
            IO_KeyUp(kA);
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "110 0",   // Left arrow down
                        "100 17",  //
                        "110 0",   // A down while the arrow is held: pressed again, the time from 0
                        "100 17",  //
                        "100 33",  //
                        "001 0",   // both up
                        "000 0",
                    }));
}

TEST_F(KeyboardVerbsTest, ZeroInputCancelsEveryStateUntilTheNextStep)
{
    std::string after, next;
    Run(4, [&](ksl::Frame& c, int frame) {
        if (frame == 1) IO_KeyDown(kDownArrow, false);
        if (frame == 2) {
            // Makes sure there is something to cancel. A failure leaves only this lambda, and the
            // comparison with allUp then fails as well, because after stays empty.
            ASSERT_EQ(State(kHardDrop), "110 0");
            Call(c, "zero_input");
            for (const char* state : {"check", "pressed", "released", "hold", "gp_check", "gp_pressed", "gp_released"})
                after += Text(state) + " ";
        }
        if (frame == 3) next = State(kHardDrop);
    });
    std::string allUp;
    for (int i = 0; i < 7; ++i) allUp += "[ 0,0,0,0,0,0,0,0,0,0,0,0,0,0 ] ";
    EXPECT_EQ(after, allUp);
    EXPECT_EQ(next, "100 17") << "held again without a new press, its time counted from 0";
}

TEST_F(KeyboardVerbsTest, CtrlHeldThenEnterTogglesFullScreenAloneOfTheSetting)
{
    // The first keys go down in frame 1, the second in frame 2, and the result is read in frame 3.
    // What counts is that Enter's press comes while Ctrl is down: in the last row that press is
    // already over when Ctrl arrives.
    const struct {
        const char* what;
        std::vector<int> first, second;  // keys going down in two frames
        bool toggled;
    } cases[] = {
        {"Ctrl held, then Enter", {kCtrl}, {kEnter}, true},
        {"Ctrl and Enter in one frame", {}, {kCtrl, kEnter}, true},
        {"Enter alone", {}, {kEnter}, false},
        {"Enter held, then Ctrl", {kEnter}, {kCtrl}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        bool before = false, after = false;
        std::string setting;
        Run(4, [&](ksl::Frame& c, int frame) {
            if (frame == 1) {
                for (int k : row.first) IO_KeyDown(k, false);
                // Read afresh in each row, and the outcome is compared with it, so no row relies
                // on the window state an earlier one left.
                before = bool(ksl::window_get_fullscreen(c));
            }
            if (frame == 2)
                for (int k : row.second) IO_KeyDown(k, false);
            if (frame == 3) {
                after = bool(ksl::window_get_fullscreen(c));
                setting = ksl::Value(Get(ksl::Value(obj::game_obj), "user_settings"))[3].str();
            }
        });
        EXPECT_EQ(after, row.toggled ? !before : before);
        EXPECT_EQ(setting, "0") << "the saved setting untouched";
        // Releases both keys whichever the row used; an Enter still down would give the next row
        // no new press.
        for (int k : {kCtrl, kEnter}) IO_KeyUp(k);
    }
}

TEST_F(KeyboardVerbsTest, ATableThatIsNoArrayBecomesEmptyAndRefreshesNothing)
{
    std::string table, held;
    Run(4, [&](ksl::Frame& c, int frame) {
        if (frame == 1) IO_KeyDown(kLeftArrow, false);
        if (frame == 2) {
            SetInput("key", 0);
            // With a working table this release would bring key_check for left back to 0 in frame
            // 3, so the 1 expected below shows that the refresh was skipped.
            IO_KeyUp(kLeftArrow);
            // B is in no row of the factory table, so it keeps a key down in the next step without
            // standing for a verb.
            IO_KeyDown(kB, false);
        }
        if (frame == 3) {
            table = Text("key");
            held = Verb("key_check", kLeft);
        }
        (void)c;
    });
    EXPECT_EQ(table, "[  ]");
    EXPECT_EQ(held, "1") << "the verb keeps its last refresh";
}

}  // namespace
}  // namespace inputtest
