#pragma once
// The projection the GUI passes draw in: the back buffer seen through the GUI matrix, which
// maps the GUI size (display_set_gui_size, or the application surface's) onto the window area
// the application surface covers, or onto the maximised layout of display_set_gui_maximise.

// Both matrices 4 × 4; inverse maps window pixels to GUI coordinates.
void Display_BuildGUIMatrix(float* view, float* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY);
// The GUI pass set-up, also when the surface stack empties during it: viewport = back buffer,
// the GUI projection and view, the visible region.
void Display_ResetToGUIProjection();
// After a change of the GUI size while the GUI pass runs: the view and region rebuilt at once.
void Display_RebuildGUIView();
