#pragma once
// Drawing, colour, window, display, surface, texture and screen-capture built-ins.

// Registers the group in its fixed order.
void InitGraphicFunctions();
