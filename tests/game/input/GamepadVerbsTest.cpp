// Verb states and the input family from headless controllers and joysticks: the stick standing
// for the d-pad, the family a pad's description gives, the keyboard taking over, a lost pad, and
// the any-key scan over the slots.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runner/IO/IO_Input.h"
#include "tests/game/input/InputGame.h"

using ksl::Value;

namespace inputtest {
namespace {

constexpr int kUp = 0, kConfirm = 10;
constexpr int kKeyB = 66;

using GamepadVerbsTest = InputGame;

TEST_F(GamepadVerbsTest, StickStandsForTheDpadPastThreeQuarters)
{
    Place(obj::input_obj);
    std::vector<std::string> seen;
    RunWithPads(6, {{0, Pad()}}, {}, [&](ksl::Frame&, int step) {
        if (step >= 2) seen.push_back(Verb("gp_check", kUp) + Verb("gp_pressed", kUp));
        if (step == 0) SetPad(0, Pad(input::kPadA));  // takes the pad into use
        if (step == 1) SetPad(0, Pad(0, 0, -0.7));
        if (step == 2) SetPad(0, Pad(0, 0, -0.75));
        if (step == 3) SetPad(0, Pad(0, 0, -0.8));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"00", "00", "11", "10"})) << "at -0.7, -0.75, then twice -0.8";
}

TEST_F(GamepadVerbsTest, TheFamilyComesFromTheDescriptionInAnyCase)
{
    const struct {
        const char* name;
        double family;
    } cases[] = {{"Wireless Controller by SONY", 2}, {"Generic USB Pad", 1}};
    Place(obj::input_obj);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        double mode = -1, type = -1, pad = -2;
        RunWithPads(2, {}, {Joystick(row.name)}, [&](ksl::Frame&, int step) {
            if (step == 0) Press(0, true);
            if (step == 1) {
                mode = Number("mode");
                type = Number("gamepad_type");
                pad = Number("gamepad_num");
            }
        });
        EXPECT_EQ(mode, row.family);
        EXPECT_EQ(type, row.family);
        EXPECT_EQ(pad, 4) << "the first slot of other joysticks";
    }
}

// Mode, active pad and the pad's half of the confirm verb, frame by frame.
TEST_F(GamepadVerbsTest, AKeyTakesTheGameBackToTheKeyboardAndReleasesThePadsVerbs)
{
    Place(obj::input_obj);
    std::vector<std::string> seen;
    RunWithPads(6, {}, {Joystick("SONY pad")}, [&](ksl::Frame&, int step) {
        seen.push_back(Text("mode") + " " + Text("gamepad_num") + " " + Verb("gp_check", kConfirm) +
                       Verb("check", kConfirm));
        if (step == 0) Press(0, true);
        if (step == 2) IO_KeyDown(kKeyB, false);
        if (step == 3) Press(0, false);
        if (step == 4) Press(0, true);
    });
    IO_KeyUp(kKeyB);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0 -1 00",
                        "2 4 11",   // the button held
                        "2 4 11",
                        "0 -1 01",  // a key: keyboard mode in that step, the pad's half cleared
                        "0 -1 00",  // the button still held, but no longer read
                        "2 4 11",   // pressed again: found again
                    }));
}

TEST_F(GamepadVerbsTest, AKeyAndAFirstPadPressInOneStepLeaveTheKeyboard)
{
    Place(obj::input_obj);
    std::string seen;
    RunWithPads(2, {{0, Pad()}}, {}, [&](ksl::Frame&, int step) {
        if (step == 0) {
            SetPad(0, Pad(input::kPadA));
            IO_KeyDown(kKeyB, false);
        }
        if (step == 1) seen = Text("mode") + " " + Text("gamepad_num");
    });
    IO_KeyUp(kKeyB);
    EXPECT_EQ(seen, "0 -1");
}

TEST_F(GamepadVerbsTest, ALostPadRaisesTheFlagForTwoStepsAndASecondLossRearmsIt)
{
    const struct {
        const char* what;
        std::vector<int> lostAt;  // step after which a pad is unplugged
        int stepsRaised;
    } cases[] = {{"one pad lost", {1}, 2}, {"a second one lost a step later", {1, 2}, 3}};
    Place(obj::input_obj);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::string flags;
        RunWithPads(8, {{0, Pad()}, {1, Pad()}}, {}, [&](ksl::Frame&, int step) {
            flags += Text("gamepad_lost");
            for (size_t k = 0; k < row.lostAt.size(); ++k)
                if (step == row.lostAt[k]) input::testing::SetHeadlessController(int(k), nullptr);
        });
        EXPECT_EQ(std::count(flags.begin(), flags.end(), '1'), row.stepsRaised) << flags;
        EXPECT_EQ(flags.find("10"), flags.rfind("1") ) << flags << ": one run of raised steps";
    }
}

TEST_F(GamepadVerbsTest, AnyKeyFindsTheLowestPadAndItsFirstControl)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, input::ControllerState>> pads;
        std::vector<std::pair<int, input::ControllerState>> input;  // set one step before asking
        std::string want;  // the pad, then the control
    } cases[] = {
        {"a diagonal down and left", {{0, Pad()}}, {{0, Pad(0, -0.8, 0.8)}}, "0 32783"},
        {"a diagonal up and right", {{0, Pad()}}, {{0, Pad(0, 0.8, -0.8)}}, "0 32784"},
        {"the stick up", {{0, Pad()}}, {{0, Pad(0, 0, -0.8)}}, "0 32781"},
        {"pads 1 and 3", {{1, Pad()}, {3, Pad()}}, {{3, Pad(input::kPadB)}, {1, Pad(input::kPadY)}}, "1 32772"},
        {"A with start", {{2, Pad()}}, {{2, Pad(input::kPadA | input::kPadStart)}}, "2 32769"},
        {"a button held from before", {{0, Pad(input::kPadA)}}, {}, "-1 -1"},
        {"no pad", {}, {}, "-1 -1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::string seen;
        RunWithPads(3, row.pads, {}, [&](ksl::Frame& c, int step) {
            if (step == 1)
                for (const auto& [slot, state] : row.input) SetPad(slot, state);
            if (step == 2) seen = Call(c, "gamepad_anykey").str() + " " + Call(c, "gamepad_anykey", true).str();
        });
        EXPECT_EQ(seen, row.want);
        input::detail::ResetHeadlessDevices();
    }
}

// The stick axis as the any-key scan reads it, given exactly.
TEST_F(GamepadVerbsTest, AnyKeyDeadZoneIsPassedOnlyBeyondTheEpsilon)
{
    const struct {
        double axis;
        std::string want;
    } cases[] = {
        {0.75, "-1 -1"},
        {0.75001, "-1 -1"},
        {0.750015, "-1 -1"},  // past by more than the epsilon, but not by more than twice it
        {0.7501, "0 32784"},
        {-0.7501, "0 32783"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.axis);
        std::string seen;
        gametest::Recorder& axis = ReplaceBuiltin("gamepad_axis_value");
        axis.answer = Value(0);
        RunWithPads(1, {{0, Pad()}}, {}, [&](ksl::Frame& c, int) {
            axis.answer = Value(row.axis);
            seen = Call(c, "gamepad_anykey").str() + " " + Call(c, "gamepad_anykey", true).str();
        });
        EXPECT_EQ(seen, row.want);
        input::detail::ResetHeadlessDevices();
    }
}

}  // namespace
}  // namespace inputtest
