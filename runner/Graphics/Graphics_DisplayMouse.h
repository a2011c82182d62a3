#pragma once
// The cursor in screen coordinates, as the display built-ins read and move it.

int Display_GetMouseX();
int Display_GetMouseY();
// Moves the cursor only while the game window has the keyboard focus.
void Display_SetMouse(int x, int y);
