/*
 * Keeps one GUI request and one set of surface switches, shared by reference, and an apply hook
 * that is skipped while null.
 */
#include "runner/IO/GuiRequest.h"

namespace {
GuiRequest s_request;
AppSurfaceSwitches s_switches;
void (*s_apply)() = nullptr;
}  // namespace

GuiRequest& Display_GuiRequest() { return s_request; }
void Display_ResetGuiRequest() { s_request = GuiRequest{}; }
AppSurfaceSwitches& Display_AppSurfaceSwitches() { return s_switches; }
void Display_SetApplyGUISizeHook(void (*apply)()) { s_apply = apply; }
void Display_ApplyGUISize()
{
    if (s_apply) s_apply();
}
