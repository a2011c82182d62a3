#pragma once
// Steam built-ins.

// Registers the group in its fixed order.
void InitSteamFunctions();
