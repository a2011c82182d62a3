/*
 * Reads the global cursor position one axis at a time, and moves it only for an existing, focused
 * window.
 */
#include "runner/Graphics/Graphics_DisplayMouse.h"

#include "platform/window/Window.h"

int Display_GetMouseX()
{
    int x = 0, y = 0;
    window::GetGlobalMouse(&x, &y);
    return x;
}

int Display_GetMouseY()
{
    int x = 0, y = 0;
    window::GetGlobalMouse(&x, &y);
    return y;
}

void Display_SetMouse(int x, int y)
{
    if (window::Exists() && window::HasFocus()) window::SetGlobalMouse(x, y);
}
