/*
 * Stands in for real hardware with controllers and joysticks that live only in memory. The testing
 * functions write into the single backend object behind Impl(), and the DeviceBackend methods
 * answer from the same object. When a device appears or goes, a matching window event is injected
 * as well, while new values for a present device change the answers silently. The backend methods
 * take the slot as given, so it must lie in 0 to kControllerSlots - 1; the testing functions check
 * it themselves.
 */
#include <algorithm>
#include <optional>

#include "platform/input/DeviceBackend.h"
#include "platform/input/InputTesting.h"
#include "platform/window/Window.h"

namespace input {
namespace {

// An empty state means that no controller is in the slot. left and right keep the last vibration
// asked for, which HeadlessVibration reads back.
struct Pad {
    std::optional<ControllerState> state;
    std::string name;
    PadMaker maker = PadMaker::Unknown;
    uint16_t left = 0, right = 0;
};

struct Stick {
    JoystickInfo info;
    JoystickState state;
};

class HeadlessDevicesImpl final : public detail::DeviceBackend {
public:
    void Update() override {}

    bool ControllerGetState(int slot, ControllerState* out) override
    {
        if (!pads[slot].state) return false;
        *out = *pads[slot].state;
        return true;
    }

    bool ControllerSetVibration(int slot, uint16_t left, uint16_t right) override
    {
        if (!pads[slot].state) return false;
        pads[slot].left = left;
        pads[slot].right = right;
        return true;
    }

    std::string ControllerName(int slot) override
    {
        return pads[slot].state ? pads[slot].name : std::string();
    }

    PadMaker ControllerMaker(int slot) override { return pads[slot].state ? pads[slot].maker : PadMaker::Unknown; }

    std::vector<JoystickInfo> ListJoysticks() override
    {
        std::vector<JoystickInfo> list;
        for (const Stick& s : sticks) list.push_back(s.info);
        return list;
    }

    bool JoystickRead(int32_t id, JoystickState* out) override
    {
        for (const Stick& s : sticks) {
            if (s.info.id == id) {
                *out = s.state;
                return true;
            }
        }
        return false;
    }

    Pad pads[kControllerSlots];
    std::vector<Stick> sticks;
    // Joystick ids count up from here, apart from the slot numbers that Announce sends as the ids
    // of controllers.
    int32_t nextId = 1000;
};

HeadlessDevicesImpl& Impl()
{
    static HeadlessDevicesImpl devices;
    return devices;
}

void Announce(window::EventType type, int32_t id, bool isController)
{
    window::Event e;
    e.type = type;
    e.deviceId = id;
    e.isController = isController;
    window::InjectEvent(e);
}

}  // namespace

namespace detail {
DeviceBackend& HeadlessDevices() { return Impl(); }

// Swaps in a fresh object without announcing any removal. Ids start at 1000 again, so an id kept
// from before may name a new stick.
void ResetHeadlessDevices()
{
    Impl() = HeadlessDevicesImpl();
}
}  // namespace detail

namespace testing {

// A null state takes the controller out, and does nothing if the slot is already empty. Updating a
// present controller keeps its vibration values and sends no event; removal clears them.
void SetHeadlessController(int slot, const ControllerState* state, const char* name, PadMaker maker)
{
    if (slot < 0 || slot >= kControllerSlots) return;
    Pad& pad = Impl().pads[slot];
    bool was = pad.state.has_value();
    if (state) {
        pad.state = *state;
        pad.name = name ? name : "";
        pad.maker = maker;
        if (!was) Announce(window::EventType::DeviceAdded, slot, true);
    } else if (was) {
        pad = Pad{};
        Announce(window::EventType::DeviceRemoved, slot, true);
    }
}

// The id in info is ignored: the first stick gets 1000, the next 1001.
int32_t AddHeadlessJoystick(const JoystickInfo& info)
{
    Stick s;
    s.info = info;
    s.info.id = Impl().nextId++;
    Impl().sticks.push_back(s);
    Announce(window::EventType::DeviceAdded, s.info.id, false);
    return s.info.id;
}

bool SetHeadlessJoystick(int32_t id, const JoystickState& state)
{
    for (Stick& s : Impl().sticks) {
        if (s.info.id == id) {
            s.state = state;
            return true;
        }
    }
    return false;
}

bool RemoveHeadlessJoystick(int32_t id)
{
    auto& sticks = Impl().sticks;
    auto it = std::find_if(sticks.begin(), sticks.end(), [&](const Stick& s) { return s.info.id == id; });
    if (it == sticks.end()) return false;
    sticks.erase(it);
    Announce(window::EventType::DeviceRemoved, id, false);
    return true;
}

// On false the outputs are left untouched.
bool HeadlessVibration(int slot, uint16_t* left, uint16_t* right)
{
    if (slot < 0 || slot >= kControllerSlots || !Impl().pads[slot].state) return false;
    *left = Impl().pads[slot].left;
    *right = Impl().pads[slot].right;
    return true;
}

}  // namespace testing
}  // namespace input
