#pragma once
// Keyboard, mouse, dialog, high-score and gesture built-ins.
#include <cstdint>

// Registers the group in its fixed order.
void Interaction_RegisterBuiltins();
// keyboard_check for compiled code that calls it directly.
bool Keyboard_Check(int32_t key);
// The flag device_mouse_dbclick_enable stores.
bool Interaction_DoubleClickEnabled();
