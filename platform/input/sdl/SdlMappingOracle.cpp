/*
 * Finds out how SDL itself reads a controller mapping. SdlMappingBindings attaches a virtual
 * joystick, registers the mapping under that joystick's GUID, opens it as a controller and asks
 * SDL for the binding of each named element. The remaining functions start and stop SDL's
 * controller subsystem and load mapping text in bulk.
 */
#include <cstring>

#include "platform/input/InputTesting.h"
#include "platform/window/sdl/SdlShell.h"

namespace input::testing {
namespace {

SdlBinding FromSdl(const SDL_GameControllerButtonBind& b)
{
    SdlBinding out;
    switch (b.bindType) {
    case SDL_CONTROLLER_BINDTYPE_BUTTON: out.kind = SdlBindKind::Button; out.index = b.value.button; break;
    case SDL_CONTROLLER_BINDTYPE_AXIS: out.kind = SdlBindKind::Axis; out.index = b.value.axis; break;
    case SDL_CONTROLLER_BINDTYPE_HAT:
        out.kind = SdlBindKind::Hat;
        out.index = b.value.hat.hat;
        out.hatMask = b.value.hat.hat_mask;
        break;
    // An unbound element keeps the default SdlBinding.
    default: break;
    }
    return out;
}

}  // namespace

// SDL counts starts and stops, so the pair inside SdlMappingBindings leaves a caller's own start
// in force.
bool SdlControllersStart() { return Sdl().InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

void SdlControllersStop() { Sdl().QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

int SdlAddMappings(const char* text, size_t length)
{
    // The last argument makes SDL free the stream wrapper, even on failure; the text stays the
    // caller's.
    return Sdl().GameControllerAddMappingsFromRW(Sdl().RWFromConstMem(text, int(length)), 1);
}

bool SdlMappingBindings(const std::string& fieldsAfterGuid, const std::vector<std::string>& elements,
                        std::vector<SdlBinding>* out)
{
    // One entry per element, in the same order. All of them keep their defaults when the answer is
    // false.
    out->assign(elements.size(), SdlBinding{});
    if (!SdlControllersStart()) return false;
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    d.naxes = 8;
    d.nbuttons = 32;
    d.nhats = 2;
    d.vendor_id = 0x5150;
    d.product_id = 0x0721;
    d.name = "Mapping oracle";
    const int index = Sdl().JoystickAttachVirtualEx(&d);
    bool read = false;
    if (index >= 0) {
        // 32 hex digits and the terminator.
        char guid[33];
        Sdl().JoystickGetGUIDString(Sdl().JoystickGetDeviceGUID(index), guid, sizeof guid);
        const std::string row = std::string(guid) + "," + fieldsAfterGuid;
        // 0 means that a mapping already known for this GUID was replaced, which is as good as a
        // new one.
        if (Sdl().GameControllerAddMapping(row.c_str()) >= 0) {
            if (SDL_GameController* pad = Sdl().GameControllerOpen(index)) {
                for (size_t i = 0; i < elements.size(); ++i) {
                    const char* name = elements[i].c_str();
                    // A name is tried as a button first, then as an axis. One that is neither ends
                    // up unbound.
                    const SDL_GameControllerButton button = Sdl().GameControllerGetButtonFromString(name);
                    if (button != SDL_CONTROLLER_BUTTON_INVALID)
                        (*out)[i] = FromSdl(Sdl().GameControllerGetBindForButton(pad, button));
                    else
                        (*out)[i] = FromSdl(Sdl().GameControllerGetBindForAxis(pad, Sdl().GameControllerGetAxisFromString(name)));
                }
                Sdl().GameControllerClose(pad);
                read = true;
            }
        }
        Sdl().JoystickDetachVirtual(index);
    }
    SdlControllersStop();
    return read;
}

}  // namespace input::testing
