/*
 * Checks controllers and joysticks from their arrival events down to the values a game reads,
 * first with SDL's virtual devices and then with scripted devices of the headless shell. In the
 * SDL tests Attach adds a device, DeviceEvents polls the queue for its arrival, a SetVirtual call
 * changes the raw input, and UpdateDevices runs before the new state is read. Controllers are
 * addressed by slot, 0 to 3, and other joysticks by device id. The window shell is shared by the
 * whole process, so every Init is paired with a Shutdown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/input/Gamepads.h"
#include "platform/input/InputTesting.h"
#include "platform/window/Window.h"

namespace {

using window::Event;
using window::EventType;
namespace it = input::testing;

// Controller layout of the virtual devices.
enum { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger };
// The positions are the raw indices handed to SetVirtualButton, from kA at 0 to kDpadRight at 14,
// so the order is fixed and Controller() asks for 15 buttons.
enum { kA, kB, kX, kY, kBack, kGuide, kStart, kLeftStick, kRightStick, kLeftShoulder, kRightShoulder,
       kDpadUp, kDpadDown, kDpadLeft, kDpadRight };

// Empties the queue; SetUp ignores the result and uses it only to discard what start-up queued.
std::vector<Event> Drain()
{
    std::vector<Event> out;
    Event e;
    while (window::PollEvent(&e)) out.push_back(e);
    return out;
}

// Events of other types are taken off the queue and lost. Some tests ignore the result and call
// this only to poll between attaching or detaching a device and reading its slot.
std::vector<Event> DeviceEvents()
{
    std::vector<Event> out;
    for (const Event& e : Drain())
        if (e.type == EventType::DeviceAdded || e.type == EventType::DeviceRemoved) out.push_back(e);
    return out;
}

// The gameController flag is what sets this device apart from a plain joystick; tests change the
// vendor and product afterwards where those matter.
it::VirtualDevice Controller()
{
    it::VirtualDevice d;
    d.gameController = true;
    d.axes = 6;
    d.buttons = 15;
    d.vendor = 0x045E;
    d.product = 0x028E;
    d.name = "Virtual controller";
    return d;
}

// The SDL shell on the dummy video driver, where SDL's virtual joysticks can be attached.
class SdlGamepads : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
        // Start-up events are thrown away so that the exact event counts in the tests cover only
        // devices the test attached.
        Drain();
    }
    void TearDown() override
    {
        // Runs even after a failed ASSERT, so devices a test left attached are gone before the
        // shell shuts down.
        for (int32_t id : attached_) it::DetachVirtual(id);
        window::Shutdown();
    }

    // A negative id means the attach failed; it is returned for the caller to check but not
    // remembered for TearDown.
    int32_t Attach(const it::VirtualDevice& d)
    {
        int32_t id = it::AttachVirtual(d);
        if (id >= 0) attached_.push_back(id);
        return id;
    }

    void Detach(int32_t id)
    {
        EXPECT_TRUE(it::DetachVirtual(id));
        // Forgets the id so that TearDown does not detach the same device twice.
        std::erase(attached_, id);
    }

    std::vector<int32_t> attached_;
};

TEST_F(SdlGamepads, ControllerArrivesIsReadInTheXInputShapeAndLeaves)
{
    int32_t id = Attach(Controller());
    ASSERT_GE(id, 0);
    std::vector<Event> ev = DeviceEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::DeviceAdded);
    EXPECT_EQ(ev[0].deviceId, id);
    EXPECT_TRUE(ev[0].isController);
    EXPECT_TRUE(input::ListJoysticks().empty());   // the joystick side skips controllers

    input::ControllerState s;
    // The first controller takes slot 0, and an empty slot answers false.
    ASSERT_TRUE(input::ControllerGetState(0, &s));
    EXPECT_FALSE(input::ControllerGetState(1, &s));
    int subtype = 0;
    EXPECT_TRUE(input::ControllerGetSubtype(0, &subtype));
    EXPECT_EQ(subtype, 1);
    EXPECT_EQ(input::ControllerName(0).empty(), false);
    EXPECT_TRUE(input::ControllerSetVibration(0, 65535, 0));

    // The member pointer lets each row name the state field that its raw axis should change.
    struct AxisCase { int axis; int16_t value; int16_t input::ControllerState::*field; int16_t expected; };
    // SDL's vertical axes grow downwards, so their sign is flipped. Negating -32768 would give
    // 32768, which does not fit in int16_t, so 32767 is expected; 32767 becomes -32767 without
    // trouble.
    const AxisCase sticks[] = {
        {kLeftX, 32767, &input::ControllerState::thumbLX, 32767},
        {kLeftX, -32768, &input::ControllerState::thumbLX, -32768},
        {kLeftY, -32768, &input::ControllerState::thumbLY, 32767},    // up is positive
        {kLeftY, 32767, &input::ControllerState::thumbLY, -32767},
        {kLeftY, 1000, &input::ControllerState::thumbLY, -1000},
        {kRightX, -1234, &input::ControllerState::thumbRX, -1234},
        {kRightY, -20000, &input::ControllerState::thumbRY, 20000},
    };
    for (const AxisCase& c : sticks) {
        ASSERT_TRUE(it::SetVirtualAxis(id, c.axis, c.value));
        input::UpdateDevices();
        ASSERT_TRUE(input::ControllerGetState(0, &s));
        EXPECT_EQ(s.*c.field, c.expected) << c.axis << " " << c.value;
    }

    // The virtual device's trigger axis spans the whole raw range, which SDL maps onto 0..32767.
    const struct { int16_t value; uint8_t expected; } triggers[] = {
        {32767, 255}, {-32768, 0}, {0, 127}, {-32510, 1},
    };
    // Raw 0 is the middle of the range rather than a released trigger, so it expects 127. Raw
    // -32510 lies 258 steps above the lowest value, about 129 on the 0..32767 scale, and expects 1
    // of 255.
    for (const auto& c : triggers) {
        ASSERT_TRUE(it::SetVirtualAxis(id, kLeftTrigger, c.value));
        ASSERT_TRUE(it::SetVirtualAxis(id, kRightTrigger, c.value));
        input::UpdateDevices();
        ASSERT_TRUE(input::ControllerGetState(0, &s));
        EXPECT_EQ(s.leftTrigger, c.expected) << c.value;
        EXPECT_EQ(s.rightTrigger, c.expected) << c.value;
    }

    // The guide button has no bit in the state, so pressing it must leave the button word at 0.
    const struct { int button; uint16_t bit; } buttons[] = {
        {kA, input::kPadA}, {kB, input::kPadB}, {kX, input::kPadX}, {kY, input::kPadY},
        {kBack, input::kPadBack}, {kStart, input::kPadStart}, {kLeftStick, input::kPadLeftThumb},
        {kRightStick, input::kPadRightThumb}, {kLeftShoulder, input::kPadLeftShoulder},
        {kRightShoulder, input::kPadRightShoulder}, {kDpadUp, input::kPadDpadUp},
        {kDpadDown, input::kPadDpadDown}, {kDpadLeft, input::kPadDpadLeft}, {kDpadRight, input::kPadDpadRight},
        {kGuide, 0},
    };
    for (const auto& c : buttons) {
        ASSERT_TRUE(it::SetVirtualButton(id, c.button, true));
        input::UpdateDevices();
        ASSERT_TRUE(input::ControllerGetState(0, &s));
        uint32_t before = s.packet;
        // Compares the whole word, so a button must set its own bit and no other, and the button
        // of the previous round must have been released.
        EXPECT_EQ(s.buttons, c.bit) << c.button;
        ASSERT_TRUE(input::ControllerGetState(0, &s));
        EXPECT_EQ(s.packet, before);   // unchanged state, same packet
        ASSERT_TRUE(it::SetVirtualButton(id, c.button, false));
        input::UpdateDevices();
    }

    Detach(id);
    ev = DeviceEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::DeviceRemoved);
    EXPECT_EQ(ev[0].deviceId, id);
    EXPECT_TRUE(ev[0].isController);
    // Once the removal has been polled, the slot is empty and refuses both reading and vibration.
    EXPECT_FALSE(input::ControllerGetState(0, &s));
    EXPECT_FALSE(input::ControllerSetVibration(0, 1, 1));
}

TEST_F(SdlGamepads, AControllersMakerComesFromItsTypeOrVendor)
{
    const struct {
        uint16_t vendor, product;
        input::PadMaker maker;
    } cases[] = {
        {0x045E, 0x028E, input::PadMaker::Microsoft},   // Xbox 360 pad
        {0x054C, 0x09CC, input::PadMaker::Sony},        // DualShock 4
        {0x054C, 0x0CE6, input::PadMaker::Sony},        // DualSense
        {0x057E, 0x2009, input::PadMaker::Nintendo},    // Switch Pro
        {0x1234, 0x5678, input::PadMaker::Unknown},
    };
    // Each controller is detached and its removal polled before the next one arrives, so every
    // case is read from slot 0.
    for (const auto& k : cases) {
        it::VirtualDevice d = Controller();
        d.vendor = k.vendor;
        d.product = k.product;
        const int32_t id = Attach(d);
        ASSERT_GE(id, 0);
        DeviceEvents();
        EXPECT_EQ(input::ControllerMaker(0), k.maker) << std::hex << k.vendor << ":" << k.product;
        Detach(id);
        DeviceEvents();
    }
    EXPECT_EQ(input::ControllerMaker(0), input::PadMaker::Unknown) << "an empty slot";
}

TEST_F(SdlGamepads, AFifthControllerWaitsForAFreeSlot)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(Attach(Controller()));
        ASSERT_GE(ids.back(), 0);
    }
    // All five arrivals are announced, although only four controllers get a slot.
    EXPECT_EQ(DeviceEvents().size(), 5u);
    // With a null state the call only tells whether the slot is filled.
    for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(input::ControllerGetState(slot, nullptr)) << slot;
    EXPECT_FALSE(input::ControllerGetState(4, nullptr));

    // 5000 is set on the fifth device alone, so finding it in a slot shows which controller that
    // slot reads.
    ASSERT_TRUE(it::SetVirtualAxis(ids[4], kLeftX, 5000));
    input::UpdateDevices();
    for (int slot = 0; slot < 4; ++slot) {
        input::ControllerState s;
        input::ControllerGetState(slot, &s);
        EXPECT_NE(s.thumbLX, 5000) << "the fifth controller is read in slot " << slot;
    }

    // Freeing slot 1 lets the waiting controller move in there, and its axis value, set while it
    // had no slot, must show at once.
    Detach(ids[1]);
    DeviceEvents();
    input::ControllerState s;
    ASSERT_TRUE(input::ControllerGetState(1, &s));
    EXPECT_EQ(s.thumbLX, 5000);
}

TEST_F(SdlGamepads, OtherJoysticksReadRawInTheDirectInputShape)
{
    // gameController is left unset, so the device arrives as a plain joystick even with the ids
    // that the maker test treats as a Nintendo controller.
    it::VirtualDevice d;
    d.axes = 3;
    d.buttons = 10;
    d.hats = 1;
    d.vendor = 0x057E;
    d.product = 0x2009;
    d.name = "Virtual stick";
    int32_t id = Attach(d);
    ASSERT_GE(id, 0);
    std::vector<Event> ev = DeviceEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::DeviceAdded);
    EXPECT_FALSE(ev[0].isController);
    EXPECT_FALSE(input::ControllerGetState(0, nullptr));

    std::vector<input::JoystickInfo> list = input::ListJoysticks();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(list[0].axisCount, 3);
    EXPECT_EQ(list[0].buttonCount, 10);
    EXPECT_EQ(list[0].hatCount, 1);
    EXPECT_EQ(list[0].productName, "Virtual stick");
    // Vendor and product are stored low byte first, 0x057E as 7E 05 and 0x2009 as 09 20, followed
    // by six zero bytes and the letters PIDVID.
    const uint8_t product[16] = {0x7E, 0x05, 0x09, 0x20, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    EXPECT_EQ(std::vector<uint8_t>(list[0].productGuid.bytes, list[0].productGuid.bytes + 16),
              std::vector<uint8_t>(product, product + 16));

    // The raw range is scaled to -1000..1000: both ends reach the full value although the negative
    // side is one step longer, and 16384, half way up, gives 500.
    const struct { int16_t value; int32_t expected; } axes[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {16384, 500}};
    for (const auto& c : axes) {
        ASSERT_TRUE(it::SetVirtualAxis(id, 2, c.value));
        input::UpdateDevices();
        input::JoystickState s;
        ASSERT_TRUE(input::JoystickRead(id, &s));
        EXPECT_EQ(s.axes[2], c.expected) << c.value;
    }

    // Bits 1, 2, 4 and 8 are up, right, down and left. The angle runs clockwise from up in
    // hundredths of a degree, so up with right (3) is 4500 and left with up (9) is 31500; a
    // centred hat is all ones.
    const struct { uint8_t bits; uint32_t pov; } hats[] = {
        {0, 0xFFFFFFFFu}, {1, 0}, {3, 4500}, {2, 9000}, {6, 13500}, {4, 18000}, {12, 22500}, {8, 27000}, {9, 31500},
    };
    for (const auto& c : hats) {
        ASSERT_TRUE(it::SetVirtualHat(id, 0, c.bits));
        input::UpdateDevices();
        input::JoystickState s;
        ASSERT_TRUE(input::JoystickRead(id, &s));
        EXPECT_EQ(s.pov[0], c.pov) << int(c.bits);
        // The device has one hat, so the second entry must read as centred rather than 0, which
        // would mean up.
        EXPECT_EQ(s.pov[1], 0xFFFFFFFFu);
    }

    ASSERT_TRUE(it::SetVirtualButton(id, 9, true));
    input::UpdateDevices();
    input::JoystickState s;
    ASSERT_TRUE(input::JoystickRead(id, &s));
    // A pressed button is 0x80, as in DirectInput, not 1.
    EXPECT_EQ(s.buttons[9], 0x80);
    EXPECT_EQ(s.buttons[0], 0);

    Detach(id);
    ev = DeviceEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::DeviceRemoved);
    EXPECT_FALSE(ev[0].isController);
    EXPECT_FALSE(input::JoystickRead(id, &s));
    EXPECT_TRUE(input::ListJoysticks().empty());
}

TEST(HeadlessGamepads, ScriptedDevicesAnnounceThemselves)
{
    ASSERT_TRUE(window::Init(window::ShellKind::Headless));
    input::ControllerState pad;
    pad.buttons = input::kPadA;
    pad.thumbLY = 32767;
    // The script names the slot itself, so slot 2 is filled while slot 0 stays empty.
    it::SetHeadlessController(2, &pad);
    input::JoystickInfo info;
    info.productGuid = input::ProductGuid(1, 2);
    info.buttonCount = 4;
    int32_t stick = it::AddHeadlessJoystick(info);

    std::vector<Event> ev = DeviceEvents();
    // The events come in the order the devices were added, controller first, and the checks below
    // depend on it.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_TRUE(ev[0].isController);
    EXPECT_FALSE(ev[1].isController);
    EXPECT_EQ(ev[1].deviceId, stick);

    input::ControllerState s;
    ASSERT_TRUE(input::ControllerGetState(2, &s));
    EXPECT_EQ(s.buttons, input::kPadA);
    EXPECT_FALSE(input::ControllerGetState(0, &s));
    EXPECT_TRUE(input::ControllerSetVibration(2, 100, 200));
    uint16_t l = 0, r = 0;
    // Reads back the two motor strengths last set, in the order they were passed.
    ASSERT_TRUE(it::HeadlessVibration(2, &l, &r));
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 200);

    input::JoystickState js;
    js.buttons[3] = 0x80;
    ASSERT_TRUE(it::SetHeadlessJoystick(stick, js));
    input::JoystickState read;
    ASSERT_TRUE(input::JoystickRead(stick, &read));
    EXPECT_EQ(read.buttons[3], 0x80);
    ASSERT_EQ(input::ListJoysticks().size(), 1u);

    // A null state takes the controller out of its slot, which must raise a removal event just as
    // removing the joystick does.
    it::SetHeadlessController(2, nullptr);
    EXPECT_TRUE(it::RemoveHeadlessJoystick(stick));
    ev = DeviceEvents();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, EventType::DeviceRemoved);
    EXPECT_FALSE(input::ControllerGetState(2, &s));
    EXPECT_FALSE(input::JoystickRead(stick, &read));
    window::Shutdown();

    // A new shell starts without the old devices.
    ASSERT_TRUE(window::Init(window::ShellKind::Headless));
    // The controller is still in place when the shell shuts down, so the next Init has to find
    // slot 0 empty without an explicit removal.
    it::SetHeadlessController(0, &pad);
    window::Shutdown();
    ASSERT_TRUE(window::Init(window::ShellKind::Headless));
    EXPECT_FALSE(input::ControllerGetState(0, nullptr));
    window::Shutdown();
}

}  // namespace
