/*
 * Presents game controllers as a row of numbered slots, XInput pads first and DirectInput
 * joysticks after them. DInput_CreateSlots must build the slots before anything can connect; scans
 * then detect devices, and Gamepad_Update reads them into their GamepadDevice through TakeValues.
 * A device keeps the current and the previous reading, from which presses and releases are worked
 * out. Joysticks with a mapping are first rearranged into the standard button order. Changes of
 * connection go through SetConnected, which posts an asynchronous system event.
 */
#include "runner/IO/Gamepad.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/input/Gamepads.h"
#include "runner/IO/IO_Events.h"
#include "runner/IO/WindowProc.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Base/RunnerOptions.h"
#include "runner/Support/DS_Direct.h"

namespace {

constexpr int32_t kXInputButtons = 16, kXInputAxes = 4;
constexpr int32_t kDInputButtons = 128, kDInputAxes = 40;
constexpr int32_t kMappedButtons = 17;   // 16 standard buttons and "back"
constexpr int32_t kMappedAxes = 4;

struct DInputDevice {
    input::JoystickInfo info;
    int32_t slot = -1;
};

struct State {
    std::vector<std::unique_ptr<GamepadDevice>> slots;
    bool directInput = false;
    bool xinput = false;
    std::vector<DInputDevice> devices;   // newest first
    std::vector<int32_t> freeSlots;      // top at the back
};

State& S()
{
    static State s;
    return s;
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Raw references keep their index below these bits.
int32_t IndexOf(int32_t reference) { return reference & ~(0x1000 | 0x2000 | 0x4000 | 0x8000); }

const char* XInputDescription(int subtype)
{
    switch (subtype) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6: case 7: case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
    }
}

// A Microsoft pad, or one the shell cannot place, as XInput describes it; another maker's pad by
// that maker and its name, which is what tells a game which button icons the pad carries.
std::string ControllerDescription(int slot, int subtype)
{
    const char* maker = nullptr;
    switch (input::ControllerMaker(slot)) {
    case input::PadMaker::Sony: maker = "Sony"; break;
    case input::PadMaker::Nintendo: maker = "Nintendo"; break;
    default: return XInputDescription(subtype);
    }
    const std::string name = input::ControllerName(slot);
    auto lower = [](std::string s) {
        // tolower is undefined for negative char values, so bytes above 127 go through unsigned
        // char.
        for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    // Prefixes the maker only when the name does not already contain it in some mix of case; an
    // empty name leaves the maker alone.
    if (lower(name).find(lower(maker)) != std::string::npos) return name;
    return name.empty() ? std::string(maker) : std::string(maker) + " " + name;
}

// Product GUIDs that are never DirectInput devices of ours: {11FF28DE-...}, {02A1045E-...},
// {028E045E-...}, each ending in "PIDVID".
bool SkippedProduct(const input::Guid& g)
{
    static const uint16_t kIds[3][2] = {{0x28DE, 0x11FF}, {0x045E, 0x02A1}, {0x045E, 0x028E}};
    for (const auto& id : kIds) {
        const input::Guid skip = input::ProductGuid(id[0], id[1]);
        if (std::memcmp(skip.bytes, g.bytes, 16) == 0) return true;
    }
    return false;
}

// Hundredths of a degree clockwise from up to hat bits.
int32_t HatBits(uint32_t pov)
{
    static const int32_t kBits[8] = {1, 3, 2, 6, 4, 12, 8, 9};
    if ((pov & 0xFFFFu) == 0xFFFFu) return 0;
    // Adding half of a 45-degree sector rounds to the nearest direction: 9000 gives index 2, right
    // (2), and 34000 wraps to index 0, up (1).
    return kBits[((pov + 2250u) % 36000u) / 4500u];
}

void Assign(DInputDevice& d)
{
    State& s = S();
    // With no free slot the device stays listed at -1 and gets another chance on a later scan.
    if (d.slot >= 0 || s.freeSlots.empty()) return;
    d.slot = s.freeSlots.back();
    s.freeSlots.pop_back();
    s.slots[d.slot]->SetHardwareId(d.info.productGuid.bytes, d.info.productName);
}

void Release(DInputDevice& d)
{
    if (d.slot < 0) return;
    // Disconnect while the slot is still known; the slot then goes on top of the free list and is
    // the next one handed out.
    S().slots[d.slot]->SetConnected(false);
    S().freeSlots.push_back(d.slot);
    d.slot = -1;
}

// Current joysticks, the last enumerated first, as new devices join the list.
std::vector<input::JoystickInfo> Enumerate()
{
    std::vector<input::JoystickInfo> list;
    for (const input::JoystickInfo& info : input::ListJoysticks())
        if (!SkippedProduct(info.productGuid)) list.insert(list.begin(), info);
    return list;
}

// Builds a standard layout from raw values: 17 mapped buttons and 4 mapped axes come first, then
// the raw inputs not marked as used. Ten raw buttons, eight of them bound, give 17 + 2 = 19
// buttons.
void UpdateMapped(GamepadDevice& pad, const GamepadMapping& map, const std::vector<float>& buttons,
                  const std::vector<float>& axes, const std::vector<int32_t>& hats)
{
    std::vector<bool> buttonUsed(buttons.size()), axisUsed(axes.size());
    auto read = [&](const GamepadBinding& b, bool asAxis) -> float {
        if (b.kind == GAMEPAD_BIND_AXIS) {
            if (b.index < 0 || size_t(b.index) >= axes.size()) return 0.0f;
            if (asAxis) {
                axisUsed[b.index] = true;
                return axes[b.index];
            }
            // An axis bound to a button goes from -1..1 to 0..1, so -1 reads 0 and the middle
            // reads 0.5. It is not marked as used, so it still shows up among the extra axes
            // unless an axis binding claims it too.
            return (axes[b.index] + 1.0f) / 2.0f;
        }
        if (b.kind == GAMEPAD_BIND_BUTTON) {
            if (b.index < 0 || size_t(b.index) >= buttons.size()) return 0.0f;
            buttonUsed[b.index] = true;
            return buttons[b.index];
        }
        if (b.kind == GAMEPAD_BIND_HAT) {
            if (b.index < 0 || size_t(b.index) >= hats.size()) return 0.0f;
            // One matching bit is enough, so a diagonal hat such as 3 presses both up (1) and
            // right (2).
            return (hats[b.index] & b.hatMask) ? 1.0f : 0.0f;
        }
        return 0.0f;
    };
    std::vector<float> outButtons(kMappedButtons), outAxes(kMappedAxes);
    for (int32_t e = 0; e < GAMEPAD_ELEMENT_LEFTX; ++e) outButtons[e] = read(map.bindings[e], false);
    outButtons[16] = read(map.bindings[GAMEPAD_ELEMENT_BACK], false);
    for (int32_t e = 0; e < kMappedAxes; ++e) outAxes[e] = read(map.bindings[GAMEPAD_ELEMENT_LEFTX + e], true);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (!buttonUsed[i]) outButtons.push_back(buttons[i]);
    for (size_t i = 0; i < axes.size(); ++i)
        if (!axisUsed[i]) outAxes.push_back(axes[i]);
    pad.TakeValues(outButtons.data(), int32_t(outButtons.size()), outAxes.data(), int32_t(outAxes.size()),
                   hats.data(), int32_t(hats.size()));
}

// False when the device is gone.
bool PollDevice(const DInputDevice& d)
{
    input::JoystickState raw;
    if (!input::JoystickRead(d.info.id, &raw)) return false;
    // Caps the counts and turns negative ones into 0, which keeps the vector sizes valid.
    const int32_t nb = std::clamp(d.info.buttonCount, 0, 128);
    const int32_t na = std::clamp(d.info.axisCount, 0, 8);
    const int32_t nh = std::clamp(d.info.hatCount, 0, 4);
    std::vector<float> buttons(nb), axes(na);
    std::vector<int32_t> hats(nh);
    for (int32_t i = 0; i < nb; ++i) buttons[i] = raw.buttons[i] ? 1.0f : 0.0f;
    // The low 16 bits are read as signed thousandths: 500 becomes 0.5 and 0xFFFF becomes -0.001.
    for (int32_t i = 0; i < na; ++i) axes[i] = float(int16_t(raw.axes[i] & 0xFFFF)) / 1000.0f;
    for (int32_t i = 0; i < nh; ++i) hats[i] = HatBits(raw.pov[i]);
    GamepadDevice& pad = *S().slots[d.slot];
    if (const GamepadMapping* map = pad.Mapping()) UpdateMapped(pad, *map, buttons, axes, hats);
    else pad.TakeValues(buttons.data(), nb, axes.data(), na, hats.data(), nh);
    // A joystick counts as connected only after a successful read; Assign does not change that
    // state.
    pad.SetConnected(true);
    return true;
}

void PollDirectInput()
{
    for (auto it = S().devices.begin(); it != S().devices.end();) {
        // The slot test must come first, as PollDevice uses the slot as an index. A waiting device
        // is kept without being read.
        if (it->slot < 0 || PollDevice(*it)) {
            ++it;
            continue;
        }
        // Release needs the record's slot, so it runs before the erase.
        Release(*it);
        it = S().devices.erase(it);
    }
}

void ReadXInput()
{
    State& s = S();
    // Without focus the pads keep their last values, and no vibration is sent from here.
    if (!s.xinput || !Window_HasFocus()) return;
    for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS && slot < int32_t(s.slots.size()); ++slot) {
        GamepadDevice& pad = *s.slots[slot];
        // New pads are picked up by Gamepad_CheckXInputConnections, not here.
        if (!pad.IsConnected()) continue;
        input::ControllerState c;
        if (!input::ControllerGetState(slot, &c)) {
            pad.description.clear();
            pad.SetConnected(false);
            continue;
        }
        float buttons[kXInputButtons];
        for (int32_t b = 0; b < kXInputButtons; ++b) buttons[b] = (c.buttons >> b) & 1 ? 1.0f : 0.0f;
        // Indexes 10 and 11 carry the analogue triggers instead of bits: 128 reads 0.5, and the
        // full 255 stays just below 1.
        buttons[10] = float(c.leftTrigger) / 256.0f;
        buttons[11] = float(c.rightTrigger) / 256.0f;
        const float axes[kXInputAxes] = {c.thumbLX / 32768.0f, c.thumbLY / 32768.0f, c.thumbRX / 32768.0f,
                                         c.thumbRY / 32768.0f};
        pad.TakeValues(buttons, kXInputButtons, axes, kXInputAxes, nullptr, 0);
        // Vibration is sent with each successful reading; a strength of 0.5 becomes 32767 after
        // truncation.
        input::ControllerSetVibration(slot, uint16_t(pad.VibrationLeft() * 65535.0f),
                                      uint16_t(pad.VibrationRight() * 65535.0f));
    }
}

void PostConnection(bool connected, int32_t slot)
{
    const int32_t map = DsMap_CreateWithPairs(
        {{"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"}, {"pad_index", double(slot), nullptr}});
    Async_PostMapEvent(map, ASYNC_EVENT_SYSTEM);
}

}  // namespace

GamepadDevice::GamepadDevice(int32_t buttons, int32_t axes, int32_t hats)
    : m_buttons(buttons), m_previousButtons(buttons), m_axes(axes), m_previousAxes(axes), m_hats(hats),
      m_previousHats(hats)
{
}

void GamepadDevice::SetConnected(bool connected)
{
    // Repeated calls with the same state post no second event, so PollDevice can call this after
    // every read.
    if (connected == m_connected) return;
    m_connected = connected;
    // Both readings are zeroed together, so a button held when the pad was lost does not show up
    // as released.
    if (!connected) {
        for (auto* v : {&m_buttons, &m_previousButtons, &m_axes, &m_previousAxes}) std::fill(v->begin(), v->end(), 0.0f);
        for (auto* v : {&m_hats, &m_previousHats}) std::fill(v->begin(), v->end(), 0);
    }
    PostConnection(connected, m_slot);
}

float GamepadDevice::AxisValue(int32_t reference) const
{
    if (reference < 0) return 0.0f;
    // A cross reference reads a button as an axis, without a deadzone.
    if (reference & GAMEPAD_REF_CROSS) {
        const int32_t i = IndexOf(reference);
        return size_t(i) < m_buttons.size() ? m_buttons[i] : 0.0f;
    }
    const int32_t i = reference & ~GAMEPAD_REF_INVERT;
    if (size_t(i) >= m_axes.size()) return 0.0f;
    float v = m_axes[i];
    // Outside the deadzone the rest is stretched to the full range: with 0.2, an input of 0.6
    // gives (0.6 - 0.2) / 0.8 = 0.5. A deadzone of 1 or more leaves just -1, 0 or 1.
    const float d = deadzone;
    if (d > 0.0f && std::fabs(v) < d) v = 0.0f;
    else if (d >= 1.0f) v = Sign(v);
    else if (d > 0.0f) v = Sign(v) * (std::fabs(v) - d) / (1.0f - d);
    return (reference & GAMEPAD_REF_INVERT) ? -v : v;
}

float GamepadDevice::ButtonFrom(bool previous, int32_t reference) const
{
    if (reference < 0) return 0.0f;
    const std::vector<float>& values = previous ? m_previousButtons : m_buttons;
    if (!(reference & GAMEPAD_REF_CROSS)) return size_t(reference) < values.size() ? values[reference] : 0.0f;
    const std::vector<float>& axes = previous ? m_previousAxes : m_axes;
    const int32_t i = IndexOf(reference);
    if (size_t(i) >= axes.size()) return 0.0f;
    const float v = axes[i];
    // One half of the axis acts as the button. With a deadzone of 0.2, -0.7 reads 0.7 for a
    // negative reference and 0 otherwise; the value is not rescaled as it is in AxisValue.
    if (reference & GAMEPAD_REF_NEGATIVE) return v < -deadzone ? std::fabs(v) : 0.0f;
    return v > deadzone ? v : 0.0f;
}

float GamepadDevice::ButtonValue(int32_t reference) const { return ButtonFrom(false, reference); }
bool GamepadDevice::ButtonCheck(int32_t reference) const
{
    // ButtonFrom answers 0 for a negative reference, which would pass a threshold of 0, so it is
    // ruled out here.
    return reference >= 0 && ButtonFrom(false, reference) >= threshold;
}
bool GamepadDevice::ButtonPressed(int32_t reference) const
{
    return reference >= 0 && ButtonFrom(false, reference) >= threshold &&
           ButtonFrom(true, reference) < threshold;
}
bool GamepadDevice::ButtonReleased(int32_t reference) const
{
    return reference >= 0 && ButtonFrom(false, reference) < threshold &&
           ButtonFrom(true, reference) >= threshold;
}

int32_t GamepadDevice::GetHat(int32_t index) const
{
    return index >= 0 && size_t(index) < m_hats.size() ? m_hats[index] : 0;
}

void GamepadDevice::TakeValues(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount,
                               const int32_t* hats, int32_t hatCount)
{
    auto take = [](auto& current, auto& previous, const auto* values, int32_t count) {
        // Resizing before the copy gives both readings the same length; added entries start at 0.
        // Call this once per reading, since a second call replaces the previous values that
        // presses and releases are measured against.
        if (current.size() != size_t(count)) current.resize(count);
        previous = current;
        if (count > 0) std::copy(values, values + count, current.begin());
    };
    take(m_buttons, m_previousButtons, buttons, buttonCount);
    take(m_axes, m_previousAxes, axes, axisCount);
    // A null pointer leaves the stored hats untouched, as for XInput pads, whose directions arrive
    // as buttons.
    if (hats) take(m_hats, m_previousHats, hats, hatCount);
}

void GamepadDevice::SetVibration(float left, float right)
{
    m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void GamepadDevice::SetHardwareId(const uint8_t productGuid[16], const std::string& productName)
{
    m_guid = GamepadMapping_GuidText(productGuid);
    // The mapping follows the hardware, so a test mapping set for an earlier device is dropped as
    // well.
    m_mapping = GamepadMapping_Find(productGuid);
    m_testMapping.reset();
    description = m_mapping ? m_mapping->name : productName;
}

void GamepadDevice::SetTestMapping(const char* text)
{
    m_testMapping = GamepadMapping_Parse(text);
    // Text that does not parse clears the found mapping too, leaving the pad without one.
    if (!m_testMapping) m_mapping = nullptr;
}

void GamepadDevice::RemoveMapping()
{
    m_testMapping.reset();
    m_mapping = nullptr;
}

std::string GamepadDevice::GetMappingString() const
{
    const GamepadMapping* map = Mapping();
    return map ? GamepadMapping_ToString(*map) : "no mapping";
}

int32_t Gamepad_Count() { return int32_t(S().slots.size()); }

GamepadDevice* Gamepad_Get(int32_t slot)
{
    return slot >= 0 && slot < Gamepad_Count() ? S().slots[slot].get() : nullptr;
}

bool Gamepad_IsXInputSlot(int32_t slot) { return slot >= 0 && slot < GAMEPAD_XINPUT_SLOTS; }

int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t value)
{
    // Indexes into the reading made by ReadXInput: offset 0 gives bit 12, and offsets 6 and 7 give
    // 10 and 11, the triggers.
    static const int32_t kXInput[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    // Smaller values are taken as raw indexes or references and pass through.
    if (value < GAMEPAD_BUTTON_FIRST - 1) return value;
    const int32_t n = value - GAMEPAD_BUTTON_FIRST;
    // Constants outside the sixteen are returned unchanged here, but fall back to index 0 on
    // XInput slots.
    if (!Gamepad_IsXInputSlot(slot)) return n >= 0 && n < 16 ? n : value;
    return n >= 0 && n < 16 ? kXInput[n] : 0;
}

int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t value)
{
    if (value < GAMEPAD_BUTTON_FIRST - 1) return value;
    const int32_t n = value - GAMEPAD_AXIS_FIRST;
    if (!Gamepad_IsXInputSlot(slot)) return n >= 0 && n < 4 ? n : value;
    if (n < 0 || n >= 4) return 0;
    // Axes 1 and 3 are the vertical ones. XInput counts up as positive, so the flag makes
    // AxisValue negate them and up reads negative.
    return (n & 1) ? (n | GAMEPAD_REF_INVERT) : n;
}

void Gamepad_LoadXInput() { S().xinput = true; }
bool Gamepad_XInputLoaded() { return S().xinput; }
bool Gamepad_DirectInputOn() { return S().directInput && !S().slots.empty(); }

void DInput_CreateSlots()
{
    State& s = S();
    s.slots.clear();
    s.devices.clear();
    s.freeSlots.clear();
    s.directInput = !g_RunnerOptions.noDirectInput;
    for (int32_t i = 0; i < GAMEPAD_XINPUT_SLOTS; ++i)
        s.slots.push_back(std::make_unique<GamepadDevice>(kXInputButtons, kXInputAxes, 0));
    if (s.directInput) {
        for (int32_t i = 0; i < GAMEPAD_DINPUT_SLOTS; ++i) {
            s.slots.push_back(std::make_unique<GamepadDevice>(kDInputButtons, kDInputAxes, 0));
            // Inserting at the front leaves the lowest slot at the back, where Assign takes from
            // first.
            s.freeSlots.insert(s.freeSlots.begin(), GAMEPAD_XINPUT_SLOTS + i);
        }
    }
    // Connection events carry this number, so it is set before a scan can connect a pad.
    for (int32_t i = 0; i < Gamepad_Count(); ++i) s.slots[i]->SetSlot(i);
}

void DInput_Init()
{
    if (S().directInput) DInput_Rescan();
    Gamepad_CheckXInputConnections();
}

void Gamepad_Shutdown()
{
    State& s = S();
    // With no slots, Gamepad_Update and DInput_Rescan return early until DInput_CreateSlots runs
    // again.
    s.slots.clear();
    s.devices.clear();
    s.freeSlots.clear();
    Joystick_Reset();
}

void Gamepad_CheckXInputConnections()
{
    State& s = S();
    if (!s.xinput) return;
    for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS && slot < Gamepad_Count(); ++slot) {
        GamepadDevice& pad = *s.slots[slot];
        const bool present = input::ControllerGetState(slot, nullptr);
        if (!present && pad.IsConnected()) {
            pad.description.clear();
            pad.SetConnected(false);
        } else if (present && !pad.IsConnected()) {
            pad.SetConnected(true);
            int subtype = 0;
            if (input::ControllerGetSubtype(slot, &subtype)) pad.description = ControllerDescription(slot, subtype);
        }
    }
}

void DInput_Rescan()
{
    State& s = S();
    if (!s.directInput || s.slots.empty()) return;
    const std::vector<input::JoystickInfo> now = Enumerate();
    auto present = [&](int32_t id) {
        return std::any_of(now.begin(), now.end(), [&](const input::JoystickInfo& i) { return i.id == id; });
    };
    for (auto it = s.devices.begin(); it != s.devices.end();) {
        if (present(it->info.id)) {
            ++it;
            continue;
        }
        // A slot freed here can go to a waiting or new device in the Assign pass below.
        Release(*it);
        it = s.devices.erase(it);
    }
    std::vector<DInputDevice> added;
    for (const input::JoystickInfo& info : now) {
        const bool known = std::any_of(s.devices.begin(), s.devices.end(),
                                       [&](const DInputDevice& d) { return d.info.id == info.id; });
        if (!known) added.push_back(DInputDevice{info, -1});
    }
    s.devices.insert(s.devices.begin(), added.begin(), added.end());
    // The list is walked from the newest, so of two joysticks found by the same scan the one
    // enumerated last takes a slot first. Assign skips devices that already have one.
    for (DInputDevice& d : s.devices) Assign(d);
}

void Gamepad_DeviceChanged()
{
    Joystick_Detect();
    Gamepad_CheckXInputConnections();
    DInput_Rescan();
}

void Gamepad_Update()
{
    State& s = S();
    if (s.slots.empty()) return;
    input::UpdateDevices();
    if (s.directInput) PollDirectInput();
    ReadXInput();
}

void Gamepad_AnnounceConnected()
{
    // Posts directly, since SetConnected ignores pads whose state does not change.
    for (int32_t slot = 0; slot < Gamepad_Count(); ++slot)
        if (S().slots[slot]->IsConnected()) PostConnection(true, slot);
}
