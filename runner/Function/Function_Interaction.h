#pragma once
// Keyboard, mouse, dialog, high-score and gesture built-ins.
#include <cstdint>

// Registers the group in its fixed order.
void Interaction_RegisterBuiltins();
// keyboard_check for compiled code that calls it directly.
bool Keyboard_Check(int32_t key);
// A mouse button test of one device: button 0 none of the five in the state, -1 any, 1..5 that
// button.
bool Mouse_CheckButton(int32_t device, int32_t button, bool (*state)(int32_t button, int32_t device));
// The flag device_mouse_dbclick_enable stores.
bool Interaction_DoubleClickEnabled();
