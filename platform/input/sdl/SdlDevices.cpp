/*
 * Serves controllers and raw joysticks through SDL, keeping one list of opened devices that every
 * query searches. StartDevices fills the list from what is plugged in, HandleDeviceEvent adds and
 * removes entries as SDL reports changes, and StopDevices closes them all. A device is opened
 * either as a controller, which is then addressed by slot, or as a raw joystick, addressed by
 * SDL's instance id. Controllers beyond the last slot stay open and wait until one is freed.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/input/DeviceBackend.h"
#include "platform/window/sdl/SdlShell.h"

namespace input {
namespace {

// Holds plain handles with no destructor, so an entry must go through Close before it leaves the
// list. Exactly one of pad and joystick is set while the device is open. last is the state
// ControllerGetState answered most recently and carries the packet count.
struct Device {
    SDL_JoystickID id = -1;
    SDL_GameController* pad = nullptr;
    SDL_Joystick* joystick = nullptr;   // raw joysticks only
    int slot = -1;                      // controllers: 0..3, -1 while waiting for a slot
    ControllerState last;
};

// SDL counts downward as positive, the answer upward. -32768 has no positive counterpart in 16
// bits, so it becomes 32767.
int16_t FlipY(Sint16 v)
{
    return int16_t(v == -32768 ? 32767 : -v);
}

// Scales 0..32767 to 0..255, rounding to nearest by adding half the divisor: 16384 gives 128, 64
// still gives 0 and 65 gives 1. Negative values count as released.
uint8_t TriggerByte(Sint16 v)
{
    return v <= 0 ? 0 : uint8_t((int32_t(v) * 255 + 16383) / 32767);
}

// Maps the full range onto -1000..1000: -32768 gives -1000, 0 gives 0 and 32767 gives 1000. The
// product peaks at 131070000, which fits 32 bits.
int32_t RawAxis(Sint16 v)
{
    return (int32_t(v) + 32768) * 2000 / 65535 - 1000;
}

// Hundredths of a degree clockwise from up. A centred hat, or a mix of bits that is no direction,
// gives 0xFFFFFFFF.
uint32_t PovOfHat(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

class SdlDevicesImpl final : public detail::DeviceBackend {
public:
    void Start()
    {
        // Closing first lets a second start hand out the slots afresh.
        Stop();
        int n = Sdl().NumJoysticks();
        for (int i = 0; i < n; ++i) Add(i);
    }

    void Stop()
    {
        for (Device& d : devices_) Close(d);
        devices_.clear();
    }

    // Answers the device's id, or -1 when it could not be opened.
    SDL_JoystickID Add(int deviceIndex, bool* isController = nullptr)
    {
        // A device index shifts as devices come and go, so the list is keyed by the instance id,
        // which stays with the device while it is connected.
        SDL_JoystickID id = Sdl().JoystickGetDeviceInstanceID(deviceIndex);
        if (id < 0) return -1;
        // An added event can name a device that Start has already opened. It gets the same id back
        // and no second handle.
        if (Device* d = Find(id)) {
            if (isController) *isController = d->pad != nullptr;
            return id;
        }
        Device d;
        d.id = id;
        if (Sdl().IsGameController(deviceIndex)) d.pad = Sdl().GameControllerOpen(deviceIndex);
        // Also reached when SDL knows the device as a controller but cannot open it as one; it
        // then serves as a raw joystick.
        if (!d.pad) d.joystick = Sdl().JoystickOpen(deviceIndex);
        if (!d.pad && !d.joystick) return -1;
        // Must come before push_back, while the new entry is not yet among those FreeSlot looks
        // at.
        if (d.pad) d.slot = FreeSlot();
        if (isController) *isController = d.pad != nullptr;
        devices_.push_back(d);
        return id;
    }

    // Answers whether the device was known and a controller.
    bool Remove(SDL_JoystickID id, bool* known)
    {
        auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.id == id; });
        *known = it != devices_.end();
        if (!*known) return false;
        // Copied out now, because erase invalidates the iterator.
        bool wasController = it->pad != nullptr;
        int slot = it->slot;
        Close(*it);
        devices_.erase(it);
        // The freed slot goes to the controller that has waited longest, as the list is in order
        // of arrival. With five pads and slot 1 unplugged, the fifth moves into slot 1 and the
        // others keep theirs. A raw joystick has slot -1 and frees nothing.
        if (slot >= 0) {
            for (Device& d : devices_) {
                if (d.pad && d.slot < 0) {
                    d.slot = slot;
                    break;
                }
            }
        }
        return wasController;
    }

    // The pointer goes into the vector and holds only until the next Add, Remove or Stop.
    Device* Find(SDL_JoystickID id)
    {
        for (Device& d : devices_)
            if (d.id == id) return &d;
        return nullptr;
    }

    void Update() override
    {
        // SDL's controller update refreshes the joysticks too, so this one call serves
        // JoystickRead as well.
        if (Sdl().WasInit(SDL_INIT_GAMECONTROLLER)) Sdl().GameControllerUpdate();
    }

    bool ControllerGetState(int slot, ControllerState* out) override
    {
        Device* d = InSlot(slot);
        if (!d) return false;
        SDL_GameController* p = d->pad;
        auto button = [p](SDL_GameControllerButton b, uint16_t bit) -> uint16_t {
            return Sdl().GameControllerGetButton(p, b) ? bit : 0;
        };
        ControllerState s;
        s.buttons = button(SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp) |
                    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown) |
                    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft) |
                    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight) |
                    button(SDL_CONTROLLER_BUTTON_START, kPadStart) |
                    button(SDL_CONTROLLER_BUTTON_BACK, kPadBack) |
                    button(SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb) |
                    button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb) |
                    button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder) |
                    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder) |
                    button(SDL_CONTROLLER_BUTTON_A, kPadA) | button(SDL_CONTROLLER_BUTTON_B, kPadB) |
                    button(SDL_CONTROLLER_BUTTON_X, kPadX) | button(SDL_CONTROLLER_BUTTON_Y, kPadY);
        s.leftTrigger = TriggerByte(Sdl().GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        s.rightTrigger = TriggerByte(Sdl().GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        s.thumbLX = Sdl().GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX);
        s.thumbLY = FlipY(Sdl().GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY));
        s.thumbRX = Sdl().GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTX);
        s.thumbRY = FlipY(Sdl().GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTY));
        s.packet = d->last.packet;
        // The packet number rises only when something differs from the previous read. The
        // comparison starts at buttons and spans the whole struct less the packet's size, so
        // packet has to stay the first member of ControllerState.
        if (std::memcmp(&s.buttons, &d->last.buttons, sizeof s - sizeof s.packet) != 0) ++s.packet;
        d->last = s;
        *out = s;
        return true;
    }

    bool ControllerSetVibration(int slot, uint16_t left, uint16_t right) override
    {
        Device* d = InSlot(slot);
        if (!d) return false;
        Sdl().GameControllerRumble(d->pad, left, right, 0xFFFFFFFFu);  // SDL caps the duration
        return true;
    }

    std::string ControllerName(int slot) override
    {
        Device* d = InSlot(slot);
        const char* name = d ? Sdl().GameControllerName(d->pad) : nullptr;
        // SDL may have no name for a device, and a std::string must not be built from null.
        return name ? name : "";
    }

    PadMaker ControllerMaker(int slot) override
    {
        Device* d = InSlot(slot);
        if (!d) return PadMaker::Unknown;
        switch (Sdl().GameControllerGetType(d->pad)) {
        case SDL_CONTROLLER_TYPE_XBOX360:
        case SDL_CONTROLLER_TYPE_XBOXONE: return PadMaker::Microsoft;
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: return PadMaker::Sony;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return PadMaker::Nintendo;
        default: break;
        }
        // A type SDL cannot place (a virtual or unlisted device): its USB vendor.
        switch (Sdl().GameControllerGetVendor(d->pad)) {
        case 0x045E: return PadMaker::Microsoft;
        case 0x054C: return PadMaker::Sony;
        case 0x057E: return PadMaker::Nintendo;
        default: return PadMaker::Unknown;
        }
    }

    std::vector<JoystickInfo> ListJoysticks() override
    {
        std::vector<JoystickInfo> list;
        for (const Device& d : devices_) {
            if (!d.joystick) continue;
            SDL_Joystick* j = d.joystick;
            JoystickInfo info;
            info.id = d.id;
            SDL_JoystickGUID g = Sdl().JoystickGetGUID(j);
            static_assert(sizeof g.data == sizeof info.instanceGuid.bytes);
            // The loop below mixes the id into bytes 12 to 15, lowest byte first: id 258 alters
            // byte 12 by 2 and byte 13 by 1. A stick plugged in again gets a new id from SDL and
            // so another instance GUID, while productGuid depends on vendor and product alone.
            std::memcpy(info.instanceGuid.bytes, g.data, sizeof g.data);
            // Two identical devices share SDL's GUID; the instance GUID must tell them apart.
            for (int i = 0; i < 4; ++i) info.instanceGuid.bytes[12 + i] ^= uint8_t(uint32_t(d.id) >> (8 * i));
            info.productGuid = ProductGuid(Sdl().JoystickGetVendor(j), Sdl().JoystickGetProduct(j));
            const char* name = Sdl().JoystickName(j);
            info.instanceName = info.productName = name ? name : "";
            // SDL answers a negative count on failure, which becomes 0. The upper limits must
            // match those in JoystickRead, or a listed axis, hat or button would never be read.
            info.axisCount = std::min(std::max(Sdl().JoystickNumAxes(j), 0), 8);
            info.buttonCount = std::min(std::max(Sdl().JoystickNumButtons(j), 0), 128);
            info.hatCount = std::min(std::max(Sdl().JoystickNumHats(j), 0), 4);
            list.push_back(std::move(info));
        }
        return list;
    }

    bool JoystickRead(int32_t id, JoystickState* out) override
    {
        Device* d = Find(id);
        // A controller's id is refused here, as is a stick already unplugged whose removal event
        // has not been handled yet.
        if (!d || !d->joystick || !Sdl().JoystickGetAttached(d->joystick)) return false;
        SDL_Joystick* j = d->joystick;
        JoystickState s;
        int axes = std::min(Sdl().JoystickNumAxes(j), 8);
        for (int i = 0; i < axes; ++i) s.axes[i] = RawAxis(Sdl().JoystickGetAxis(j, i));
        int hats = std::min(Sdl().JoystickNumHats(j), 4);
        for (int i = 0; i < hats; ++i) s.pov[i] = PovOfHat(Sdl().JoystickGetHat(j, i));
        int buttons = std::min(Sdl().JoystickNumButtons(j), 128);
        for (int i = 0; i < buttons; ++i) s.buttons[i] = Sdl().JoystickGetButton(j, i) ? 0x80 : 0;
        *out = s;
        return true;
    }

private:
    // Clearing the pointers makes a second Close on the same entry harmless.
    static void Close(Device& d)
    {
        if (d.pad) Sdl().GameControllerClose(d.pad);
        if (d.joystick) Sdl().JoystickClose(d.joystick);
        d.pad = nullptr;
        d.joystick = nullptr;
    }

    // Picks the lowest slot nobody holds, or -1 when all are taken. Raw joysticks carry -1 and
    // never block one.
    int FreeSlot() const
    {
        for (int slot = 0; slot < kControllerSlots; ++slot) {
            bool taken = std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) { return d.slot == slot; });
            if (!taken) return slot;
        }
        return -1;
    }

    // slot must not be negative: -1 marks waiting controllers and would match one of them.
    Device* InSlot(int slot)
    {
        for (Device& d : devices_)
            if (d.pad && d.slot == slot) return &d;
        return nullptr;
    }

    std::vector<Device> devices_;
};

SdlDevicesImpl& Impl()
{
    // Destroying this object closes no handles; StopDevices does that.
    static SdlDevicesImpl devices;
    return devices;
}

}  // namespace

namespace detail {
DeviceBackend& SdlDevices() { return Impl(); }
}  // namespace detail

namespace sdl {

void StartDevices()
{
    if (Sdl().WasInit(SDL_INIT_GAMECONTROLLER)) Impl().Start();
}

void StopDevices()
{
    Impl().Stop();
}

bool HandleDeviceEvent(const SDL_Event& ev, window::Event* out)
{
    // Set first, so that each false answer leaves an event of type None.
    out->type = window::EventType::None;
    switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_JOYDEVICEADDED: {
        // Both arrive for a controller; the controller's own event speaks for it.
        int index = ev.type == SDL_CONTROLLERDEVICEADDED ? ev.cdevice.which : ev.jdevice.which;
        // In added events SDL's which is a device index, in removed events an instance id.
        if (ev.type == SDL_JOYDEVICEADDED && Sdl().IsGameController(index)) return false;
        bool isController = false;
        SDL_JoystickID id = Impl().Add(index, &isController);
        if (id < 0) return false;
        out->type = window::EventType::DeviceAdded;
        // This is the instance id for controllers too, not their slot.
        out->deviceId = id;
        out->isController = isController;
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED: {
        SDL_JoystickID id = ev.type == SDL_CONTROLLERDEVICEREMOVED ? ev.cdevice.which : ev.jdevice.which;
        bool known = false;
        bool wasController = Impl().Remove(id, &known);
        // SDL reports a controller's removal twice, as joystick and as controller. The first
        // report takes it off the list and the second finds nothing, so it is announced once.
        if (!known) return false;
        out->type = window::EventType::DeviceRemoved;
        out->deviceId = id;
        out->isController = wasController;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace sdl
}  // namespace input
