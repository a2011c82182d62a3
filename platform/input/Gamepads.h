#pragma once
// Gamepads in two shapes. Game controllers take slots 0..3 and read in the XInput layout
// (a fifth controller waits for a free slot); every other joystick reads raw in the
// DirectInput layout. Arrivals and departures come out of the window's event pump.
#include <cstdint>
#include <string>
#include <vector>

namespace input {

constexpr int kControllerSlots = 4;

// Button bits of the XInput layout.
enum : uint16_t {
    kPadDpadUp = 0x0001, kPadDpadDown = 0x0002, kPadDpadLeft = 0x0004, kPadDpadRight = 0x0008,
    kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftThumb = 0x0040, kPadRightThumb = 0x0080,
    kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200,
    kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000,
};

struct ControllerState {
    uint32_t packet = 0;       // changes whenever the state changed
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;   // 0..255
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;       // -32768..32767; Y grows upwards
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

// Brings every device's values up to date (the event pump does it too); call once per frame
// before reading.
void UpdateDevices();

// False when the slot holds no controller.
bool ControllerGetState(int slot, ControllerState* out);
// Device subtype in XInput numbering (1 for a gamepad).
bool ControllerGetSubtype(int slot, int* subtype);
// Rumble, 0..65535 per motor; it lasts until changed.
bool ControllerSetVibration(int slot, uint16_t leftMotor, uint16_t rightMotor);
// The device's own name ("" without one).
std::string ControllerName(int slot);
// Whose pad it is, as the shell tells from the device's type and maker; Unknown without one.
enum class PadMaker { Unknown, Microsoft, Sony, Nintendo };
PadMaker ControllerMaker(int slot);

struct Guid { uint8_t bytes[16] = {}; };

struct JoystickInfo {
    int32_t id = -1;            // stays the same while the device is attached
    Guid instanceGuid;
    Guid productGuid;           // {PPPPVVVV-0000-0000-0000-504944564944}: product, vendor, "PIDVID"
    std::string instanceName;
    std::string productName;
    int axisCount = 0;          // at most 8
    int buttonCount = 0;        // at most 128
    int hatCount = 0;           // at most 4
};

// Raw state in the DirectInput layout: axes X, Y, Z, Rx, Ry, Rz and two sliders in
// -1000..1000; points of view in hundredths of a degree clockwise from up, 0xFFFFFFFF
// centred; buttons 0x80 while pressed.
struct JoystickState {
    int32_t axes[8] = {};
    uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t buttons[128] = {};
};

// Attached joysticks that are not game controllers, oldest first.
std::vector<JoystickInfo> ListJoysticks();
// False when the device is gone.
bool JoystickRead(int32_t id, JoystickState* out);

// Product GUID of a USB device.
Guid ProductGuid(uint16_t vendor, uint16_t product);

}  // namespace input
