#pragma once
// Gamepad built-ins.

// Registers the group in its fixed order.
void Gamepad_RegisterBuiltins();
