#pragma once
// The keyboard and mouse event passes of the frame step, over the frame's input state.

void HandleKeyboard();
void HandleMouse();

// The legacy joystick events (Mouse 16-19 and 21-28 for the first joystick, 31-34 and 36-43 for
// the second): the step's pass, which decides once whether any object wants them; the device
// check that also runs on every device change; and the reset of both at shutdown.
void Joystick_HandleEvents();
void Joystick_Detect();
void Joystick_Reset();
