/*
 * Follows key and button events in one shared table of what is down and toggled, and answers key
 * queries from it. TrackEvent settles an event's sided and generic codes, updates the table and
 * fills in the repeat, system and modifier fields, so events must pass through it in order.
 * InjectKey hands made-up keys to the window backend, or to window::InjectEvent when none is
 * active.
 */
#include "platform/input/Keyboard.h"

#include <cstring>

#include "platform/input/KeyTable.h"
#include "platform/input/KeyboardState.h"
#include "platform/window/WindowBackend.h"

namespace input {
namespace {

struct Shadow {
    bool down[256] = {};
    bool toggled[256] = {};
    bool buttons[6] = {};   // engine button numbers 1..5
};

Shadow& S()
{
    static Shadow shadow;
    return shadow;
}

bool InRange(int vk) { return vk > 0 && vk < 256; }

int ButtonOfVirtualKey(int vk)
{
    switch (vk) {
    case kVkLButton: return 1;
    case kVkRButton: return 2;
    case kVkMButton: return 3;
    case kVkXButton1: return 4;
    case kVkXButton2: return 5;
    default: return 0;
    }
}

// Key presses are kept by side, so generic Shift, Ctrl and Alt are the two sides joined; mouse
// buttons come from their own array.
bool Down(int vk)
{
    const Shadow& s = S();
    switch (vk) {
    case kVkShift: return s.down[kVkLShift] || s.down[kVkRShift];
    case kVkControl: return s.down[kVkLControl] || s.down[kVkRControl];
    case kVkMenu: return s.down[kVkLMenu] || s.down[kVkRMenu];
    default:
        if (int b = ButtonOfVirtualKey(vk)) return s.buttons[b];
        return InRange(vk) && s.down[vk];
    }
}

int32_t Modifiers()
{
    const Shadow& s = S();
    int32_t m = 0;
    if (Down(kVkShift)) m |= window::kModShift;
    if (Down(kVkMenu)) m |= window::kModAlt;
    if (Down(kVkControl)) m |= window::kModCtrl;
    if (s.buttons[1]) m |= window::kModLeftButton;
    if (s.buttons[2]) m |= window::kModRightButton;
    if (s.buttons[3]) m |= window::kModMiddleButton;
    return m;
}

// Key messages become system key messages while Alt is held without Ctrl, and for F10.
bool IsSystemKey(int vk)
{
    return vk == kVkF10 || (Down(kVkMenu) && !Down(kVkControl));
}

void SetKey(int sided, bool down)
{
    Shadow& s = S();
    int generic = GenericVirtualKey(sided);
    // Read before the change below, or a first press would look like a second. With left Shift
    // held, pressing right Shift flips the right key's toggle but not the generic one.
    bool genericWasDown = Down(generic);
    if (down && !s.down[sided]) s.toggled[sided] = !s.toggled[sided];
    s.down[sided] = down;
    if (generic != sided && down && !genericWasDown) s.toggled[generic] = !s.toggled[generic];
}

}  // namespace

namespace detail {

void TrackEvent(window::Event& e)
{
    using window::EventType;
    Shadow& s = S();
    switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp: {
        // Without a usable sided code the left side is assumed: 0x10 becomes 0xA0.
        int sided = InRange(e.sidedVk) ? e.sidedVk : SidedVirtualKey(e.vk);
        if (!InRange(sided)) return;
        e.sidedVk = sided;
        e.vk = GenericVirtualKey(sided);
        if (e.type == EventType::KeyDown) {
            // Must come before SetKey, which marks the key down and would make a first press look
            // like a repeat.
            e.repeat = e.repeat || s.down[sided];
            SetKey(sided, true);
            e.system = IsSystemKey(e.vk);
        } else {
            e.repeat = false;
            // Judged before the key is cleared, so releasing Alt alone still counts as a system
            // key; a press is judged after it is set for the same reason.
            e.system = IsSystemKey(e.vk);
            SetKey(sided, false);
        }
        e.modifiers = Modifiers();
        break;
    }
    case EventType::MouseDown:
    case EventType::MouseUp:
        if (e.button >= 1 && e.button <= 5) s.buttons[e.button] = e.type == EventType::MouseDown;
        e.modifiers = Modifiers();
        break;
    case EventType::MouseWheel:
        e.modifiers = Modifiers();
        break;
    default:
        break;
    }
}

void SyncLocks(bool numLock, bool capsLock, bool scrollLock)
{
    Shadow& s = S();
    s.toggled[kVkNumLock] = numLock;
    s.toggled[kVkCapital] = capsLock;
    s.toggled[kVkScroll] = scrollLock;
}

}  // namespace detail

bool KeyIsDownNow(int vk)
{
    return Down(vk);
}

int16_t KeyState(int vk)
{
    if (!InRange(vk)) return 0;
    // Bit 15 is down and bit 0 is toggled, so a held key with its toggle on gives 0x8001.
    uint16_t word = Down(vk) ? 0x8000 : 0;
    if (S().toggled[vk]) word |= 1;
    return int16_t(word);
}

bool NumLockOn()
{
    return S().toggled[kVkNumLock];
}

void SetNumLock(bool on)
{
    // A press and release flips the lock, so the pair is sent only when the state differs.
    if (NumLockOn() == on) return;
    InjectKey(kVkNumLock, true);
    InjectKey(kVkNumLock, false);
}

void InjectKey(int vk, bool down)
{
    int sided = SidedVirtualKey(vk);
    if (!InRange(sided)) return;
    if (window::detail::Backend* b = window::detail::Active()) {
        b->InjectKey(sided, down);
        return;
    }
    window::Event e;
    e.type = down ? window::EventType::KeyDown : window::EventType::KeyUp;
    e.sidedVk = sided;
    e.vk = GenericVirtualKey(sided);
    window::InjectEvent(e);
}

void ResetKeyState()
{
    Shadow& s = S();
    // Toggles are left alone, so the lock states survive the reset.
    std::memset(s.down, 0, sizeof s.down);
    std::memset(s.buttons, 0, sizeof s.buttons);
}

}  // namespace input
