#pragma once
// Audio built-ins.

// Registers the group in its fixed order.
void InitSoundFunctions();
