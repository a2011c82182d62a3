#pragma once
// The keyboard and mouse event passes of the frame step, over the frame's input state.

void HandleKeyboard();
void HandleMouse();
// The room position of the mouse the last mouse pass read.
void IO_RoomMouse(float* x, float* y);
