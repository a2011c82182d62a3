#pragma once
// Key state as the direct checks read it, kept from the records the event pump hands out:
// real and injected presses alike change it only when they come out of the pump.
#include <cstdint>

namespace input {

// The physical state now. 16, 17 and 18 answer for either side; 1, 2, 4, 5, 6 are the
// mouse buttons.
bool KeyIsDownNow(int vk);
// Windows key-state word: 0x8000 while held, bit 0 toggled by each press (Num Lock, Caps Lock
// and Scroll Lock start from the system's lock state).
int16_t KeyState(int vk);
bool NumLockOn();
// Sends a Num Lock press and release when the lock differs from the wish.
void SetNumLock(bool on);
// A synthetic key press or release; it reaches the key state through the event pump.
void InjectKey(int vk, bool down);
// Forget every held key and mouse button (the lock states stay).
void ResetKeyState();

}  // namespace input
