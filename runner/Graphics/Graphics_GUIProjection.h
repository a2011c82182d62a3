#pragma once
// The view the GUI passes draw in, put back when the surface stack empties during them.
// For now the whole back buffer in a plain 2-D view; the GUI size and matrix come later.
void Display_ResetToGUIProjection();
