#pragma once
// One record per window-system happening, in the shape the window procedure consumes.
#include <cstdint>

namespace window {

enum class EventType : uint8_t {
    None,
    KeyDown,        // vk, sidedVk, repeat, extended, system, modifiers
    KeyUp,          // vk, sidedVk, extended, system, modifiers
    Char,           // codePoint: one whole code point; 8, 9, 13, 27 for backspace, tab, enter, escape
    SysKeyMenu,     // codePoint 13: Alt+Enter asks for the window menu's command
    MouseDown,      // button 1 left, 2 right, 3 middle, 4, 5; x, y client pixels; modifiers
    MouseUp,        // as MouseDown; x, y may lie outside the client area while the mouse is captured
    MouseWheel,     // wheelDelta (120 per notch, positive away from the user), flipped, x, y, modifiers
    MouseMove,      // x, y client pixels
    FocusGained,
    FocusLost,
    Minimised,
    Restored,
    Maximised,
    Resized,        // width, height: the new client size, whoever changed it
    Close,          // the close button (or Alt+F4): the window is not destroyed by it
    Quit,           // the process is asked to end
    DeviceAdded,    // deviceId (joystick instance id), isController
    DeviceRemoved,  // deviceId, isController
};

// Modifier bits: the order the window procedure hands to the input module.
enum : int32_t {
    kModShift = 1 << 0,
    kModAlt = 1 << 1,
    kModCtrl = 1 << 2,
    kModLeftButton = 1 << 3,
    kModRightButton = 1 << 4,
    kModMiddleButton = 1 << 5,
};

struct Event {
    EventType type = EventType::None;
    // Keys: vk is the code a key message carries (16, 17, 18 for either Shift, Ctrl, Alt);
    // sidedVk tells the sides apart (160..165). extended is set for the right-hand Ctrl
    // and Alt and the other extended keys; system while Alt (without Ctrl) or F10 is involved.
    int32_t vk = 0;
    int32_t sidedVk = 0;
    bool repeat = false;
    bool extended = false;
    bool system = false;
    uint32_t codePoint = 0;
    int32_t button = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t wheelDelta = 0;
    bool flipped = false;   // the device reported natural scrolling; wheelDelta is already corrected
    int32_t modifiers = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool byUser = false;
    int32_t deviceId = -1;
    bool isController = false;
};

}  // namespace window
