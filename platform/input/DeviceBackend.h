#pragma once
// What a shell backend provides behind platform/input/Gamepads.h (platform use only).
#include "platform/input/Gamepads.h"

namespace input::detail {

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual void Update() = 0;
    virtual bool ControllerGetState(int slot, ControllerState* out) = 0;
    virtual bool ControllerSetVibration(int slot, uint16_t left, uint16_t right) = 0;
    virtual std::string ControllerName(int slot) = 0;
    virtual PadMaker ControllerMaker(int slot) = 0;
    virtual std::vector<JoystickInfo> ListJoysticks() = 0;
    virtual bool JoystickRead(int32_t id, JoystickState* out) = 0;
};

DeviceBackend& SdlDevices();
DeviceBackend& HeadlessDevices();
// Unplugs every scripted device (a new headless shell starts empty).
void ResetHeadlessDevices();

}  // namespace input::detail
