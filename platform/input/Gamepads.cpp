/*
 * Forwards controller and joystick calls to the device backend of the running shell, which is
 * looked up again on every call. Slots are checked here, so a backend is asked only about 0..3.
 * With no backend the calls answer false, an empty result or Unknown.
 */
#include "platform/input/Gamepads.h"

#include "platform/input/DeviceBackend.h"
#include "platform/window/Window.h"

namespace input {
namespace {

detail::DeviceBackend* Devices()
{
    switch (window::Kind()) {
    case window::ShellKind::Sdl: return &detail::SdlDevices();
    case window::ShellKind::Headless: return &detail::HeadlessDevices();
    default: return nullptr;
    }
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kControllerSlots; }

}  // namespace

void UpdateDevices()
{
    if (auto* d = Devices()) d->Update();
}

bool ControllerGetState(int slot, ControllerState* out)
{
    ControllerState s;
    auto* d = Devices();
    // The backend fills a local, so a failed read hands the caller a default state, never old or
    // partial values.
    bool ok = ValidSlot(slot) && d && d->ControllerGetState(slot, &s);
    if (out) *out = ok ? s : ControllerState{};
    return ok;
}

bool ControllerGetSubtype(int slot, int* subtype)
{
    // A null out only asks whether the slot is occupied.
    bool ok = ControllerGetState(slot, nullptr);
    if (subtype) *subtype = ok ? 1 : 0;
    return ok;
}

bool ControllerSetVibration(int slot, uint16_t leftMotor, uint16_t rightMotor)
{
    auto* d = Devices();
    return ValidSlot(slot) && d && d->ControllerSetVibration(slot, leftMotor, rightMotor);
}

std::string ControllerName(int slot)
{
    auto* d = Devices();
    return ValidSlot(slot) && d ? d->ControllerName(slot) : std::string();
}

PadMaker ControllerMaker(int slot)
{
    auto* d = Devices();
    return ValidSlot(slot) && d ? d->ControllerMaker(slot) : PadMaker::Unknown;
}

std::vector<JoystickInfo> ListJoysticks()
{
    auto* d = Devices();
    return d ? d->ListJoysticks() : std::vector<JoystickInfo>{};
}

bool JoystickRead(int32_t id, JoystickState* out)
{
    JoystickState s;
    auto* d = Devices();
    bool ok = d && d->JoystickRead(id, &s);
    if (out) *out = ok ? s : JoystickState{};
    return ok;
}

// Low bytes come first: vendor 0x1234 and product 0x5678 give 34 12 78 56, and bytes 4 to 9 stay
// zero.
Guid ProductGuid(uint16_t vendor, uint16_t product)
{
    Guid g;
    g.bytes[0] = uint8_t(vendor);
    g.bytes[1] = uint8_t(vendor >> 8);
    g.bytes[2] = uint8_t(product);
    g.bytes[3] = uint8_t(product >> 8);
    // The array has seven chars; the loop leaves out the terminator.
    const char tail[] = "PIDVID";
    for (int i = 0; i < 6; ++i) g.bytes[10 + i] = uint8_t(tail[i]);
    return g;
}

}  // namespace input
