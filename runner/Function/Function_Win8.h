#pragma once
// Windows 8 and UWP built-ins: this platform has neither, so each answers 0 and logs that.

// Registers the group in its fixed order.
void OS_RegisterWin8Functions();
