/*
 * Points the viewport and a matching unrotated 2-D view at the whole back buffer, one unit per
 * pixel.
 */
#include "runner/Graphics/Graphics_GUIProjection.h"

#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_View.h"

void Display_ResetToGUIProjection()
{
    const int w = GR_D3D_BackBufferWidth, h = GR_D3D_BackBufferHeight;
    Graphics_SetViewport(0, 0, w, h);
    Graphics_SetView2D(0, 0, float(w), float(h), 0);
}
