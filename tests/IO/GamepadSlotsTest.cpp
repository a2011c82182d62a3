/*
 * Drives scripted controllers and joysticks through the gamepad slots and checks what a game sees
 * of them: the answers of the gamepad built-ins and the connection events on the asynchronous
 * queue. Controllers sit in slots 0 to 3, joysticks in 4 to 11, which exist only with DirectInput
 * on. A test creates the slots, changes a device, pumps messages so that the change reaches them,
 * updates, then reads. Taking the events empties the queue, so a check covers what was posted
 * since the last one. The last test runs the same path over SDL's virtual devices.
 */
#include "tests/IO/GamepadTestUtil.h"

#include <cmath>

namespace {

namespace it = input::testing;
using Ev = std::pair<std::string, int>;

// The count is fixed by the DirectInput switch alone: 4 slots without it, 4 + 8 = 12 with it,
// whether or not a stick is plugged in.
TEST_F(GamepadFixture, SlotCountFollowsDirectInputWithOrWithoutDevices)
{
    struct Case {
        bool directInput;
        bool devices;
        int slots;
    } cases[] = {{false, false, 4}, {false, true, 4}, {true, false, 12}, {true, true, 12}};
    for (const Case& c : cases) {
        if (c.devices) AddStick(1, 2);
        CreateSlots(c.directInput);
        EXPECT_EQ(Number("gamepad_get_device_count"), c.slots) << c.directInput << c.devices;
        Gamepad_Shutdown();
        EXPECT_EQ(Gamepad_Count(), 0);
        // Take the stick away, deliver that change and drop whatever was queued, so that the next
        // case starts with no device and no event.
        input::detail::ResetHeadlessDevices();
        Pump();
        Events();
    }
}

// Eight slots serve the joysticks. A departure frees its slot, and the next arrival takes the
// lowest free one, not the one after the last used.
TEST_F(GamepadFixture, JoysticksTakeFreedSlotsFirstAndANinthIsNotRead)
{
    const int32_t first = AddStick(1, 1);
    const int32_t second = AddStick(1, 2);
    // Both arrivals are pumped before any slot exists, so the slots have to be filled from the
    // list of attached devices when they are created.
    Pump();
    CreateSlots();
    Gamepad_Update();
    // The device enumerated last takes slot 4.
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad discovered", 4}, {"gamepad discovered", 5}}));
    EXPECT_EQ(Text("gamepad_get_description", {Num(4)}), "Stick 2");
    EXPECT_EQ(Text("gamepad_get_description", {Num(5)}), "Stick 1");

    ASSERT_TRUE(it::RemoveHeadlessJoystick(second));
    Frame();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad lost", 4}}));
    EXPECT_FALSE(Call("gamepad_is_connected", {Num(4)}).v.val);

    AddStick(1, 3);
    Frame();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad discovered", 4}}));
    EXPECT_EQ(Text("gamepad_get_description", {Num(4)}), "Stick 3");

    // Two sticks are connected already, so seven more make nine devices for eight slots: six find
    // a place.
    for (int i = 0; i < 7; ++i) AddStick(2, uint16_t(i));
    Frame();
    EXPECT_EQ(Events().size(), 6u);   // slots 6..11; the ninth device waits
    for (int slot = 4; slot < 12; ++slot) EXPECT_TRUE(Call("gamepad_is_connected", {Num(slot)}).v.val) << slot;
    (void)first;
}

// A controller keeps the slot of its own index, here 1. After it leaves, the slot still answers,
// with an empty description and no buttons.
TEST_F(GamepadFixture, ControllersComeAndGoAndAreAnnouncedAgain)
{
    CreateSlots();
    input::ControllerState pad;
    it::SetHeadlessController(1, &pad);
    Frame();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad discovered", 1}}));
    EXPECT_EQ(Text("gamepad_get_description", {Num(1)}), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Text("gamepad_get_guid", {Num(1)}), "none");

    // Announcing posts the discovery again for a slot that is already connected; the device itself
    // has not changed.
    Gamepad_AnnounceConnected();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad discovered", 1}}));

    it::SetHeadlessController(1, nullptr);
    Frame();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad lost", 1}}));
    EXPECT_EQ(Text("gamepad_get_description", {Num(1)}), "");
    EXPECT_EQ(Number("gamepad_button_count", {Num(1)}), 0);
}

// Unknown and Microsoft pads share one fixed description whatever their name. For Sony and
// Nintendo the maker is put before the name, unless the name already starts with it; an empty name
// leaves the maker alone.
TEST_F(GamepadFixture, AControllerIsDescribedByItsMakerSoThatGamesPickItsIcons)
{
    CreateSlots();
    const struct {
        const char* name;
        input::PadMaker maker;
        const char* description;
    } cases[] = {
        {"Headless controller", input::PadMaker::Unknown, "XInput STANDARD GAMEPAD"},
        {"Xbox Series X Controller", input::PadMaker::Microsoft, "XInput STANDARD GAMEPAD"},
        {"PS4 Controller", input::PadMaker::Sony, "Sony PS4 Controller"},
        {"Sony Interactive Entertainment DualSense", input::PadMaker::Sony, "Sony Interactive Entertainment DualSense"},
        {"", input::PadMaker::Sony, "Sony"},
        {"Pro Controller", input::PadMaker::Nintendo, "Nintendo Pro Controller"},
    };
    input::ControllerState pad;
    for (const auto& k : cases) {
        it::SetHeadlessController(0, &pad, k.name, k.maker);
        Frame();
        EXPECT_EQ(Text("gamepad_get_description", {Num(0)}), k.description) << k.name;
        // Unplug between cases, so that the next pad arrives as a new device and its description
        // is made afresh.
        it::SetHeadlessController(0, nullptr);
        Frame();
        Events();
    }
}

// Built-in constants.
constexpr int kFace1 = 32769, kLeftTrigger = 32775, kLeftH = 32785, kLeftV = 32786;

TEST_F(GamepadFixture, ControllerValuesThroughTheBuiltins)
{
    CreateSlots();
    input::ControllerState pad;
    pad.leftTrigger = 255;
    // Stored as 19660, which reads back as about 0.59998; hence the tolerance in the dead zone
    // check below.
    pad.thumbLX = int16_t(0.6 * 32768);
    pad.thumbLY = -16384;   // the stick pushed down
    pad.buttons = input::kPadA;
    it::SetHeadlessController(0, &pad);
    Frame();
    // The second update makes the button one that is held: it still checks as down, but no longer
    // as just pressed.
    Gamepad_Update();

    // The trigger is divided by 256, so a full pull answers 0.99609375 and not 1.
    EXPECT_EQ(Number("gamepad_button_value", {Num(0), Num(kLeftTrigger)}), 255.0 / 256.0);
    EXPECT_GT(Number("gamepad_axis_value", {Num(0), Num(kLeftV)}), 0.0);
    EXPECT_TRUE(Call("gamepad_button_check", {Num(0), Num(kFace1)}).v.val);
    EXPECT_FALSE(Call("gamepad_button_check_pressed", {Num(0), Num(kFace1)}).v.val);

    // What lies beyond the dead zone is stretched back over the full range: (0.6 - 0.2) / 0.8 =
    // 0.5. A value inside it, such as 0.1, reads 0.
    Call("gamepad_set_axis_deadzone", {Num(0), Num(0.2)});
    EXPECT_NEAR(Number("gamepad_axis_value", {Num(0), Num(kLeftH)}), 0.5, 1e-4);
    pad.thumbLX = int16_t(0.1 * 32768);
    it::SetHeadlessController(0, &pad);
    Gamepad_Update();
    EXPECT_EQ(Number("gamepad_axis_value", {Num(0), Num(kLeftH)}), 0.0);

    // Strengths are clamped to 0..1 before they are scaled to 16 bits: 1.5 gives 65535 and -1
    // gives 0.
    Call("gamepad_set_vibration", {Num(0), Num(1.5), Num(-1)});
    Gamepad_Update();
    // Both start at 1, so the expected 0 on the right has to be written by the call.
    uint16_t left = 1, right = 1;
    ASSERT_TRUE(it::HeadlessVibration(0, &left, &right));
    EXPECT_EQ(left, 65535);
    EXPECT_EQ(right, 0);

    // A slot equal to the count answers false without a word.
    log.text.clear();
    EXPECT_FALSE(Call("gamepad_button_check", {Num(12), Num(kFace1)}).v.val);
    EXPECT_EQ(log.text, "");
}

// The pad connects with nothing pressed, then A goes down after the focus is lost. The update must
// keep the old state, so neither the press nor the held button shows.
TEST_F(GamepadFixture, WithoutFocusControllerValuesFreeze)
{
    CreateSlots();
    ASSERT_TRUE(window::Create(window::CreateDesc{}));
    input::ControllerState pad;
    it::SetHeadlessController(0, &pad);
    Frame();
    window::Event lost;
    lost.type = window::EventType::FocusLost;
    Window_Proc(lost);
    pad.buttons = input::kPadA;
    it::SetHeadlessController(0, &pad);
    Gamepad_Update();
    EXPECT_FALSE(Call("gamepad_button_check_pressed", {Num(0), Num(kFace1)}).v.val);
    EXPECT_FALSE(Call("gamepad_button_check", {Num(0), Num(kFace1)}).v.val);
    window::Destroy();
}

// With a mapping, button numbers 0 to 16 are the mapped elements, and the raw buttons that no
// element claims follow from 17 on.
TEST_F(GamepadFixture, AKnownDirectInputDeviceReadsThroughItsMapping)
{
    CreateSlots();
    AddStick(0x046d, 0xc216, 20, 4, 1);
    Frame();
    // The GUID text opens with vendor and product, low byte first: 0x046d and 0xc216 give
    // 6d0416c2.
    EXPECT_EQ(Text("gamepad_get_guid", {Num(4)}), "6d0416c2000000000000504944564944");
    EXPECT_EQ(Text("gamepad_get_description", {Num(4)}), "Generic DirectInput Controller");

    const int32_t id = input::ListJoysticks().at(0).id;
    input::JoystickState js;
    js.buttons[1] = 0x80;    // "a"
    js.buttons[12] = 0x80;   // claimed by no element: the first after button 16
    js.pov[0] = 9000;        // right
    ASSERT_TRUE(it::SetHeadlessJoystick(id, js));
    Gamepad_Update();
    EXPECT_TRUE(Call("gamepad_button_check", {Num(4), Num(kFace1)}).v.val);
    EXPECT_FALSE(Call("gamepad_button_check", {Num(4), Num(32770)}).v.val);
    EXPECT_EQ(Number("gamepad_button_value", {Num(4), Num(17)}), 1.0);
    EXPECT_EQ(Number("gamepad_button_value", {Num(4), Num(15)}), 1.0);   // dpright from the hat
    EXPECT_EQ(Number("gamepad_hat_value", {Num(4), Num(0)}), 2);
    EXPECT_EQ(Number("gamepad_button_count", {Num(4)}), 17 + 8);   // raw 12..19 unclaimed

    // Bindings to raw inputs the device lacks read 0, and claim nothing.
    Call("gamepad_test_mapping", {Num(4), Value("x,Odd,a:b50,b:b1,leftx:a7,dpup:h3.1,")});
    // Only b:b1 names an input this stick has, and raw button 1 is still held, so element 1 reads
    // 1. One of 20 buttons is claimed, which leaves 19 after the 17 elements.
    Gamepad_Update();
    EXPECT_EQ(Number("gamepad_button_value", {Num(4), Num(0)}), 0.0);
    EXPECT_EQ(Number("gamepad_button_value", {Num(4), Num(1)}), 1.0);
    EXPECT_EQ(Number("gamepad_axis_value", {Num(4), Num(0)}), 0.0);
    EXPECT_EQ(Number("gamepad_button_value", {Num(4), Num(12)}), 0.0);
    EXPECT_EQ(Number("gamepad_button_count", {Num(4)}), 17 + 19);
}

// A refused setting raises an error and leaves the default in place: 0 for the dead zone, 0.5 for
// the threshold. Unknown options and slots out of range raise nothing; they answer false,
// undefined, 0 or a message text.
TEST_F(GamepadFixture, SettingsAndOptions)
{
    CreateSlots();
    EXPECT_EQ(Raised("gamepad_set_axis_deadzone", {Num(0), Num(1.5)}), "Axis dead zone is outside the accepted range");
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {Num(0)}), 0.0);
    EXPECT_EQ(Raised("gamepad_set_button_threshold", {Num(0), Num(-0.1)}),
              "Button threshold is outside the accepted range");
    EXPECT_EQ(Number("gamepad_get_button_threshold", {Num(0)}), 0.5);
    EXPECT_EQ(Number("gamepad_get_button_threshold", {Num(12)}), 0.0);

    EXPECT_FALSE(Call("gamepad_set_option", {Num(0), Value("rumble"), Num(1)}).v.val);
    EXPECT_EQ(log.text, "Failed to set option 'rumble' for gamepad 0.\n");
    log.text.clear();
    Value option = Call("gamepad_get_option", {Num(0), Value("rumble")});
    EXPECT_EQ(RValue_GetKind(&option.v), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(log.text, "Could not get option 'rumble' for gamepad 0.\n");

    EXPECT_EQ(Text("gamepad_get_mapping", {Num(12)}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_guid", {Num(-1)}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_mapping", {Num(0)}), "no mapping");
    // Colour and colour are one routine.
    const BuiltinFunctionEntry* e = Function_Entries();
    EXPECT_EQ(e[BuiltinIndexByName("gamepad_set_color")].routine, e[BuiltinIndexByName("gamepad_set_colour")].routine);
}

}  // namespace

namespace {

// The same slots fed by SDL's virtual joysticks under the dummy video driver.
class SdlGamepadSlots : public GamepadFixture {
protected:
    // The driver and the shell kind are set in the constructor because the base SetUp already
    // starts the window layer with them.
    SdlGamepadSlots()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        shell = window::ShellKind::Sdl;
    }
    // Devices still attached are detached and their departure pumped while the window layer is up;
    // the base TearDown shuts it down.
    void TearDown() override
    {
        for (int32_t id : attached) input::testing::DetachVirtual(id);
        Pump();
        GamepadFixture::TearDown();
    }
    // Attaches a controller with 6 axes and 15 buttons or a plain joystick with 2 and 4. A
    // negative id means failure and is not kept for TearDown.
    int32_t Attach(bool controller, uint16_t product)
    {
        input::testing::VirtualDevice d;
        d.gameController = controller;
        d.axes = controller ? 6 : 2;
        d.buttons = controller ? 15 : 4;
        d.vendor = 0x1234;
        d.product = product;
        const int32_t id = input::testing::AttachVirtual(d);
        if (id >= 0) attached.push_back(id);
        return id;
    }
    // Ids TearDown still has to detach. A test that detaches one itself must erase it here.
    std::vector<int32_t> attached;
};

// Of the two joysticks the later one takes slot 4, so its GUID carries product 2 (0200) after
// vendor 0x1234 (3412). The controller goes to slot 0, though joysticks came first.
TEST_F(SdlGamepadSlots, VirtualDevicesTakeSlotsAndPostEvents)
{
    ASSERT_GE(Attach(false, 1), 0);
    ASSERT_GE(Attach(false, 2), 0);
    Pump();
    CreateSlots();
    Gamepad_Update();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad discovered", 4}, {"gamepad discovered", 5}}));
    EXPECT_EQ(Text("gamepad_get_guid", {Num(4)}), "34120200000000000000504944564944");

    const int32_t pad = Attach(true, 3);
    ASSERT_GE(pad, 0);
    Frame();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad discovered", 0}}));
    ASSERT_TRUE(input::testing::SetVirtualButton(pad, 0, true));   // A
    Gamepad_Update();
    EXPECT_TRUE(Call("gamepad_button_check_pressed", {Num(0), Num(kFace1)}).v.val);

    ASSERT_TRUE(input::testing::DetachVirtual(pad));
    std::erase(attached, pad);
    Frame();
    EXPECT_EQ(Events(), (std::vector<Ev>{{"gamepad lost", 0}}));
}

}  // namespace
