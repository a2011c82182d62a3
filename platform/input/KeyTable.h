#pragma once
// SDL scancodes (USB HID usage numbers) to the engine's key space, the Windows virtual-key
// numbering. Letters and the punctuation keys follow the keyboard layout, as virtual keys do;
// every other key is positional. Keys that have no virtual key of their own get a free code
// from the unassigned and OEM-specific ranges, so that every key can be bound.
#include <cstdint>

namespace input {

enum : int {
    kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05, kVkXButton2 = 0x06,
    kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D,
    kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
    kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
    kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
    kVkSnapshot = 0x2C, kVkInsert = 0x2D, kVkDelete = 0x2E,
    kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSeparator = 0x6C, kVkSubtract = 0x6D,
    kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF4 = 0x73, kVkF10 = 0x79,
    kVkNumLock = 0x90, kVkScroll = 0x91,
    kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4, kVkRMenu = 0xA5,
};

constexpr int kScancodeCount = 512;   // SDL_NUM_SCANCODES

// The virtual key of a scancode under the current layout, and under the Num Lock state given:
// with Num Lock off the keypad's digit and point keys are the navigation keys, as on Windows.
// 0 for a scancode that is no key.
int VirtualKeyFromScancode(int scancode, bool numLock);
// A scancode that produces the virtual key (the first in scancode order), or -1.
int ScancodeFromVirtualKey(int vk);
// Keys that Windows reports with the extended-key bit.
bool IsExtendedScancode(int scancode);

// The layout-independent table (a US keyboard).
int PositionalVirtualKey(int scancode);
// Rebuilds the current table from the layout: keycodeOfScancode[sc] is the key symbol the
// layout gives each scancode (a Unicode code point for printable keys, else anything).
void ApplyKeyboardLayout(const int32_t* keycodeOfScancode, int count);
void ResetKeyboardLayout();

// 16, 17, 18 for the sided Shift, Ctrl and Alt codes; any other code unchanged.
int GenericVirtualKey(int vk);
// The left-hand code for 16, 17, 18; any other code unchanged.
int SidedVirtualKey(int vk);

}  // namespace input
