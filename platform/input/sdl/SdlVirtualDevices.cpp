/*
 * Creates SDL virtual joysticks and drives their axes, buttons and hats, so that the real SDL path
 * can be exercised without hardware. AttachVirtual opens each device and files the handle under
 * its instance id; the setters and DetachVirtual look it up there and answer false for an unknown
 * id. Two helpers translate between scancodes and their names.
 */
#include <cstring>
#include <map>

#include "platform/input/InputTesting.h"
#include "platform/window/sdl/SdlShell.h"

namespace input::testing {
namespace {

// Our own handle on each virtual device, so values can be set before the pump opens it.
std::map<int32_t, SDL_Joystick*>& Handles()
{
    static std::map<int32_t, SDL_Joystick*> handles;
    return handles;
}

SDL_Joystick* Handle(int32_t id)
{
    auto it = Handles().find(id);
    return it == Handles().end() ? nullptr : it->second;
}

}  // namespace

int32_t AttachVirtual(const VirtualDevice& desc)
{
    if (!Sdl().WasInit(SDL_INIT_JOYSTICK)) return -1;
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(desc.gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
    d.naxes = Uint16(desc.axes);
    d.nbuttons = Uint16(desc.buttons);
    d.nhats = Uint16(desc.hats);
    d.vendor_id = desc.vendor;
    d.product_id = desc.product;
    d.name = desc.name;
    if (desc.gameController) {
        // Declares the first buttons and axes present, one bit each: 15 buttons give 0x7FFF, 6
        // axes give 0x3F. Shifting a 32-bit value by 32 is undefined, hence the separate case.
        d.button_mask = desc.buttons >= 32 ? 0xFFFFFFFFu : (1u << desc.buttons) - 1;
        d.axis_mask = desc.axes >= 32 ? 0xFFFFFFFFu : (1u << desc.axes) - 1;
    }
    int index = Sdl().JoystickAttachVirtualEx(&d);
    if (index < 0) return -1;
    SDL_Joystick* j = Sdl().JoystickOpen(index);
    if (!j) {
        // Without a handle the device could not be driven or found again, so it is taken back.
        Sdl().JoystickDetachVirtual(index);
        return -1;
    }
    int32_t id = Sdl().JoystickInstanceID(j);
    Handles()[id] = j;
    return id;
}

// SDL passes a set value on to the joystick's readers at its next update, not at once.
bool SetVirtualAxis(int32_t id, int axis, int16_t value)
{
    SDL_Joystick* j = Handle(id);
    return j && Sdl().JoystickSetVirtualAxis(j, axis, value) == 0;
}

bool SetVirtualButton(int32_t id, int button, bool down)
{
    SDL_Joystick* j = Handle(id);
    return j && Sdl().JoystickSetVirtualButton(j, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool SetVirtualHat(int32_t id, int hat, uint8_t bits)
{
    SDL_Joystick* j = Handle(id);
    return j && Sdl().JoystickSetVirtualHat(j, hat, bits) == 0;
}

bool DetachVirtual(int32_t id)
{
    SDL_Joystick* j = Handle(id);
    if (!j) return false;
    // Forgotten before it is closed, so that Handle never gives out a closed joystick.
    Handles().erase(id);
    Sdl().JoystickClose(j);
    int n = Sdl().NumJoysticks();
    // Detaching needs the device index, which may have moved since the attach, so it is searched
    // for by id.
    for (int i = 0; i < n; ++i) {
        if (Sdl().JoystickGetDeviceInstanceID(i) == id) return Sdl().JoystickDetachVirtual(i) == 0;
    }
    return false;
}

int ScancodeFromName(const char* name)
{
    SDL_Scancode sc = Sdl().GetScancodeFromName(name);
    return sc == SDL_SCANCODE_UNKNOWN ? -1 : int(sc);
}

const char* ScancodeName(int scancode)
{
    // 0 is SDL_SCANCODE_UNKNOWN.
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "";
    return Sdl().GetScancodeName(SDL_Scancode(scancode));
}

}  // namespace input::testing
