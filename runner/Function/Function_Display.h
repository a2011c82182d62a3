#pragma once
// The display built-ins, in the two runs the graphics group registers in their places: the
// output's size and rate, the cursor in screen coordinates and a display reset; then the frame
// pacing's method and sleep margin.
void Display_AddRows();
void Display_AddPacingRows();
