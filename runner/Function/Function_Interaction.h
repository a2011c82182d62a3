#pragma once
// Keyboard, mouse, dialog, high-score and gesture built-ins.

// Registers the group in its fixed order.
void Interaction_RegisterBuiltins();
