// The legacy joystick events of a writer-built game, fed by scripted headless joysticks.
#include <gtest/gtest.h>

#include "platform/input/DeviceBackend.h"
#include "platform/input/InputTesting.h"
#include "platform/window/Window.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/IO_Events.h"
#include "runner/IO/WindowProc.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Each watcher event leaves its own code in g_seen, so the list Pass returns shows which events
// fired.
enum : int32_t { kLeft = 1, kRight, kButton3, kSecondUp };
constexpr int32_t kWatcherId = 100001;

class JoystickEvents : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        ASSERT_TRUE(window::Init(window::ShellKind::Headless));
        input::detail::ResetHeadlessDevices();
    }
    void TearDown() override
    {
        // The devices and the window outlive a test, so they are put back here along with
        // noDirectInput, which one test turns on.
        Gamepad_Shutdown();
        input::detail::ResetHeadlessDevices();
        window::Shutdown();
        g_RunnerOptions.noDirectInput = false;
        RoomGame::TearDown();
    }
    // Sticks must be added, and noDirectInput set, before this call, because it ends by creating
    // the joystick slots and initialising them. A failed Load leaves only this helper, not the
    // calling test.
    void Start(std::vector<EventDesc> events)
    {
        GameDesc g;
        g.header.roomOrder = {0};
        g.header.lastInstanceId = 200000;
        g.objects = {Obj("obj_watcher", std::move(events))};
        RoomDesc room;
        room.name = "rm";
        room.instances = {At(0, kWatcherId)};
        g.rooms = {room};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        DInput_CreateSlots();
        DInput_Init();
    }
    int32_t AddStick()
    {
        input::JoystickInfo info;
        info.axisCount = 2;
        info.buttonCount = 8;
        return input::testing::AddHeadlessJoystick(info);
    }
    static void Set(int32_t id, int32_t x, int32_t y, int button = -1)
    {
        input::JoystickState s;
        s.axes[0] = x;
        s.axes[1] = y;
        if (button >= 0) s.buttons[button] = 0x80;
        input::testing::SetHeadlessJoystick(id, s);
    }
    // The list is cleared first, so the answer holds just this pass's events. Messages are pumped
    // before the joystick pass, in case a state set since the last call arrives that way.
    std::vector<int32_t> Pass()
    {
        g_seen.clear();
        Window_PumpMessages();
        Joystick_HandleEvents();
        std::vector<int32_t> codes;
        for (const Seen& s : g_seen) codes.push_back(s.code);
        return codes;
    }
};

TEST_F(JoystickEvents, TheFirstTwoJoysticksFireMouseEvents)
{
    const int32_t first = AddStick();
    const int32_t second = AddStick();
    // Button index 2 of the first stick is event 23, while up on the second stick is event 33. The
    // right event is defined too, but must stay quiet while the stick is left.
    Start({{EVENT_MOUSE, 16, kLeft}, {EVENT_MOUSE, 17, kRight}, {EVENT_MOUSE, 23, kButton3}, {EVENT_MOUSE, 33, kSecondUp}});
    Set(first, -1000, 0, 2);   // x 0 of 65535, button 3 held
    Set(second, 0, -1000);
    EXPECT_EQ(Pass(), (std::vector<int32_t>{kLeft, kButton3, kSecondUp}));
    // Set builds a new state without a button, so this also lets go of button 3.
    Set(first, -380, 0);       // x 20315: no longer left
    Set(second, 0, 0);
    EXPECT_EQ(Pass(), (std::vector<int32_t>{}));
    // 400 maps to 1400/2000 of 65535, about 45874, far enough to count as right.
    Set(first, 400, 0);
    EXPECT_EQ(Pass(), (std::vector<int32_t>{kRight}));
}

TEST_F(JoystickEvents, WithoutAJoystickEventThePassNeverRunsAgain)
{
    const int32_t first = AddStick();
    // Event number 0 is not one of the joystick events, so even a full push left must fire
    // nothing, on the first pass or the second.
    Start({{EVENT_MOUSE, 0, kLeft}});
    Set(first, -1000, 0);
    EXPECT_EQ(Pass(), (std::vector<int32_t>{}));
    EXPECT_EQ(Pass(), (std::vector<int32_t>{}));
}

TEST_F(JoystickEvents, WithoutDirectInputThereAreNoJoystickEvents)
{
    // This has to come before Start. The same push fires kLeft in the first test, so the empty
    // list is due to this flag.
    g_RunnerOptions.noDirectInput = true;
    const int32_t first = AddStick();
    Start({{EVENT_MOUSE, 16, kLeft}});
    Set(first, -1000, 0);
    EXPECT_EQ(Pass(), (std::vector<int32_t>{}));
}

}  // namespace
