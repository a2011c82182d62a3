#pragma once
// Devices made to order: SDL's virtual joysticks under the SDL shell, scripted devices under
// the headless shell. Both announce themselves through the event pump like real ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/Gamepads.h"

namespace input::testing {

struct VirtualDevice {
    // A game controller has SDL's controller layout: axes left x, left y (down positive),
    // right x, right y, left trigger, right trigger; buttons A, B, X, Y, back, guide, start,
    // left stick, right stick, left shoulder, right shoulder, d-pad up, down, left, right.
    bool gameController = false;
    int axes = 0;
    int buttons = 0;
    int hats = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    const char* name = "Virtual device";
};

// SDL shell. Answers the device's id, or -1. New values show after UpdateDevices().
int32_t AttachVirtual(const VirtualDevice& desc);
bool SetVirtualAxis(int32_t id, int axis, int16_t value);
bool SetVirtualButton(int32_t id, int button, bool down);
bool SetVirtualHat(int32_t id, int hat, uint8_t bits);   // 1 up, 2 right, 4 down, 8 left
bool DetachVirtual(int32_t id);

// Headless shell. A null state unplugs the controller.
void SetHeadlessController(int slot, const ControllerState* state, const char* name = "Headless controller",
                           PadMaker maker = PadMaker::Unknown);
int32_t AddHeadlessJoystick(const JoystickInfo& info);   // the id given is replaced by a new one
bool SetHeadlessJoystick(int32_t id, const JoystickState& state);
bool RemoveHeadlessJoystick(int32_t id);
// Rumble last sent to a headless controller.
bool HeadlessVibration(int slot, uint16_t* left, uint16_t* right);

// SDL's own reading of controller mapping rows, the oracle for ours. SdlMappingBindings adds
// the row's fields after its GUID for a virtual joystick (32 buttons, 8 axes, 2 hats), opens it as
// a game controller and answers the binding SDL made for each element name; false when SDL
// refuses the row or opens no controller. It starts and stops SDL's controller service itself.
enum class SdlBindKind { None, Button, Axis, Hat };
struct SdlBinding {
    SdlBindKind kind = SdlBindKind::None;
    int index = -1;
    int hatMask = -1;
};
bool SdlMappingBindings(const std::string& fieldsAfterGuid, const std::vector<std::string>& elements,
                        std::vector<SdlBinding>* out);
// SDL's controller service for bulk loading: started, given rows of text as a file would give
// them (answers the rows SDL added, or -1), stopped again, which forgets them.
bool SdlControllersStart();
int SdlAddMappings(const char* text, size_t length);
void SdlControllersStop();

// SDL's scancode for one of its key names ("A", "Left Shift", "Keypad 0", ...), or -1.
int ScancodeFromName(const char* name);
// SDL's name of a scancode; empty for numbers that are no key.
const char* ScancodeName(int scancode);

}  // namespace input::testing
