// Gamepads in a running game: the Step code reads a headless controller through the built-ins,
// and a game restart announces the connected pad again.
#include <cmath>
#include <string>
#include <vector>

#include "platform/input/DeviceBackend.h"
#include "platform/input/InputTesting.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace maingame {
namespace {

constexpr double kFace1 = 32769, kLeftTrigger = 32775, kLeftH = 32785, kLeftV = 32786;

// Calls a built-in with real arguments and returns its number or boolean. Any other kind gives
// NAN, which equals nothing, so a missing result cannot pass for 0 or 1.
double Number(const char* name, std::vector<double> args)
{
    std::vector<RValue> values;
    for (double a : args) {
        RValue v = RValue_Undefined();
        RValue_SetReal(&v, a);
        values.push_back(v);
    }
    RValue r = RValue_Undefined();
    CallBuiltinByName(name, &r, nullptr, nullptr, int(values.size()), values.empty() ? nullptr : values.data());
    const uint32_t kind = r.kind & KIND_MASK;
    // Read before RValue_Free, which ends the use of the result.
    const double out = kind == KIND_NUMBER || kind == KIND_BOOL ? r.val : NAN;
    RValue_Free(&r);
    return out;
}

std::string MapText(int32_t map, const char* key)
{
    Value k(key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k.v) : nullptr;
    return e && RValue_GetKind(&e->value) == KIND_STRING ? RValue_GetStringOrEmpty(&e->value) : "";
}

// Gives NAN when the map, the key or a numeric value is missing, where MapText gives an empty
// string.
double MapNumber(int32_t map, const char* key)
{
    Value k(key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k.v) : nullptr;
    return e && RValue_GetKind(&e->value) == KIND_NUMBER ? e->value.val : NAN;
}

class GamepadGameTest : public MainGameTest {
protected:
    void TearDown() override
    {
        // Headless pads are global; left connected, this one would turn up in the next test's
        // game.
        input::detail::ResetHeadlessDevices();
        MainGameTest::TearDown();
    }
};

TEST_F(GamepadGameTest, StepCodeReadsThePadAndARestartAnnouncesItAgain)
{
    systemEvent = true;
    const std::string path = WriteGame("game.win");
    // Lives outside the hook because a later frame changes the stick and hands the same state over
    // again.
    input::ControllerState pad;
    pad.leftTrigger = 255;
    pad.thumbLX = int16_t(0.6 * 32768);
    pad.thumbLY = -16384;  // the stick pushed down
    pad.buttons = input::kPadA;

    std::vector<std::string> announced;
    std::vector<double> read;
    // Both motors start at 1, a value neither is expected to have, so the checks show that they
    // were really written.
    uint16_t left = 1, right = 1;
    bool vibrated = false;
    int restartFrame = 0, connectedFrame = 0;
    // Runs for the events of the game. On the frame the pad shows it sets the dead zone, reads the
    // inputs and starts the vibration; one frame later it reads the results and restarts the game;
    // the frames after that leave time for the second announcement.
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        const int frame = g_game->frame;
        // Plugged in once the game has started its devices, before its first frame.
        if (frame == 0 && event == "Create") input::testing::SetHeadlessController(0, &pad);
        if (event == "SystemEvent") {
            if (MapText(async_load, "event_type").rfind("gamepad", 0) != 0) return;
            announced.push_back(std::to_string(frame) + ":" + MapText(async_load, "event_type") + ":" +
                                std::to_string(int(MapNumber(async_load, "pad_index"))));
            return;
        }
        if (event != "Step") return;
        // The pad shows once the window messages after a frame have told of it.
        if (!connectedFrame && Number("gamepad_is_connected", {0}) == 1) connectedFrame = frame;
        if (!connectedFrame || frame > connectedFrame + 4) {
            // Ends the game even if the pad never shows: connectedFrame is then 0, and the first
            // Step past frame 4 stops it.
            if (frame > 20 || frame > connectedFrame + 4) GameEnd(c);
            return;
        }
        if (frame == connectedFrame) {
            // Set before the axis is read, since it changes the value: a stick at 0.6 with a dead
            // zone of 0.2 gives (0.6 - 0.2) / (1 - 0.2) = 0.5.
            Number("gamepad_set_axis_deadzone", {0, 0.2});
            read = {Number("gamepad_axis_value", {0, kLeftH}), Number("gamepad_button_value", {0, kLeftTrigger}),
                    double(Number("gamepad_axis_value", {0, kLeftV}) > 0), Number("gamepad_button_check", {0, kFace1}),
                    Number("gamepad_button_check", {12, kFace1})};
            Number("gamepad_set_vibration", {0, 1.5, -1});
            // 0.1 lies inside the dead zone of 0.2, so the next frame must read exactly 0.
            pad.thumbLX = int16_t(0.1 * 32768);
            input::testing::SetHeadlessController(0, &pad);
        } else if (frame == connectedFrame + 1) {
            vibrated = input::testing::HeadlessVibration(0, &left, &right);
            read.push_back(Number("gamepad_axis_value", {0, kLeftH}));
            restartFrame = frame;
            GameRestart(c);
        }
    };
    EXPECT_EQ(0, Run({"-game", path}));

    ASSERT_EQ(6u, read.size());
    EXPECT_NEAR(0.5, read[0], 1e-4);
    // A fully pressed trigger of 255 is divided by 256, so it stays just below 1.
    EXPECT_EQ(255.0 / 256.0, read[1]);
    // In order: the stick pushed down reads positive, the face button is held, device 12 has no
    // pad, and the small stick movement reads 0.
    EXPECT_EQ((std::vector<double>{1, 1, 0, 0}), std::vector<double>(read.begin() + 2, read.end()));
    EXPECT_TRUE(vibrated);
    // The strengths 1.5 and -1 are clamped to 1 and 0, which are 65535 and 0 for the motors.
    EXPECT_EQ(65535, left);
    EXPECT_EQ(0, right);
    ASSERT_EQ(2u, announced.size()) << ::testing::PrintToString(announced);
    EXPECT_EQ(std::to_string(connectedFrame) + ":gamepad discovered:0", announced[0]);
    // Compared without its frame number, which the check below only requires to be later than the
    // restart.
    EXPECT_EQ(":gamepad discovered:0", announced[1].substr(announced[1].find(':')));
    EXPECT_GT(std::stoi(announced[1]), restartFrame);
}

}  // namespace
}  // namespace maingame
